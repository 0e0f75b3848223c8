#include "chompa/Game.h"

#include "chompa/GameScene.h"

HRESULT Game::Initialize()
{
    camera.LookAt(D3DXVECTOR3(0.0f, 10.0f, -10.0f), D3DXVECTOR3(0.0f, 5.0f, 40.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    return S_OK;
}

void Game::OnSuspend(bool /*suspended*/)
{
    // A scene still loading belongs to the loader thread; it starts unpaused anyway.
    if (!IsSceneLoaded())
        return;
    if (auto* game = dynamic_cast<GameScene*>(GetScene()))
        game->SetPaused(true);
}
