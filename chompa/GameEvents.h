#pragma once
// What the game's rules ask of the scene that runs them: sounds, the screen point of a
// world point, and the end of a round. The defaults do nothing, for a headless run.
#include "platform/d3dx/d3dx9math.h"

enum class GameSound {
    GameOver,
    Bite,      // variant 0 the crunch, 1 the gulp
    FrenzyOn,
    FrenzyOff,
    Ocean,     // looped
    Wave,
    Start,
    School,
    Bubble,    // variant 0..3
    Away,
    LevelUp,
    Combo,     // variant 0..3
    Prize,
};

class GameEvents {
public:
    virtual ~GameEvents() = default;

    virtual void PlaySound(GameSound /*sound*/, int /*variant*/, bool /*loop*/) {}
    // The pixel point of a world point, y measured upward from the bottom edge, and its depth.
    virtual D3DXVECTOR3 ProjectToScreen(const D3DXVECTOR3& world) { return world; }
    // The player was eaten: the rules have stopped the round, counted it and burst the
    // bubbles; the scene shows the menu, offers the upload and records the score.
    virtual void OnGameOver() {}
};
