#pragma once
// The game's application object: the engine with the camera placed for the underwater
// scene and a pause whenever the window is suspended.
#include "vey/core/veyEngine.h"

class Game : public VEY::veyEngine {
public:
    HRESULT Initialize() override;
    void OnSuspend(bool suspended) override;
};
