#pragma once
// The game's draws from the engine's generator, with the engine's inclusive bounds, so the
// rules can run on a generator of their own (a seeded one in the tests) without a device.
#include "platform/win32/winTypes.h"
#include "vey/core/veyRandom.h"

class GameRandom {
public:
    explicit GameRandom(VEY::veyRandom& generator) : generator(generator) {}

    // a..b, both included; a when they are equal.
    float RandomFloat(float a, float b);
    int RandomInt(unsigned a, unsigned b);
    bool RandomBool();
    // True with `percent` percent.
    bool RandomChance(int percent);

private:
    VEY::veyRandom& generator;
};
