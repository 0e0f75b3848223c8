#pragma once
// What one update of the game reads of the engine's timer: the millisecond clock, the step
// in seconds and the frame rate of the last full second. The scene fills it from the timer;
// tests drive it by hand.
#include "platform/win32/winTypes.h"
#include "vey/core/veyTimer.h"

struct GameClock {
    DWORD now = 1;
    double step = 0.02;
    double framesPerSecond = 60.0;

    static GameClock FromTimer(const VEY::veyTimer& timer);

    double Scale(float perSecond) const { return perSecond * step; }
    // Moves the value towards 0 by rate x step without crossing it.
    void ApproachZero(float& value, float rate) const;
    template <class Vector>
    void AddScaled(Vector& position, const Vector& velocity) const
    {
        position.x += (float)(velocity.x * step);
        position.y += (float)(velocity.y * step);
        position.z += (float)(velocity.z * step);
    }
};
