/*
 * Snapshots the engine's timer into plain values and eases numbers towards zero.
 */
#include "chompa/GameClock.h"

GameClock GameClock::FromTimer(const VEY::veyTimer& timer)
{
    GameClock clock;
    clock.now = timer.GetMilliseconds();
    clock.step = timer.GetStep();
    clock.framesPerSecond = timer.GetFPS();
    return clock;
}

void GameClock::ApproachZero(float& value, float rate) const
{
    if (value == 0.0f)
        return;
    // At rate 9 and step 0.02 this is 0.18, so 0.1 stops at 0.
    float d = (float)(rate * step);
    if (value > 0.0f) {
        value -= d;
        if (value < 0.0f)
            value = 0.0f;
    } else {
        value += d;
        if (value > 0.0f)
            value = 0.0f;
    }
}
