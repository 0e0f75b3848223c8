/*
 * Shapes the generator's raw draws into ranges, coin flips and percentages.
 */
#include "chompa/GameRandom.h"

// The same draws as veyEngine::RandomFloat, RandomInt, RandomBool and RandomChance.

float GameRandom::RandomFloat(float a, float b)
{
    if (a == b)
        return a;
    return (float)(generator.Rand() * (b - a) + a);
}

int GameRandom::RandomInt(unsigned a, unsigned b)
{
    if (a == b)
        return (int)a;
    return (int)(a + generator.RandInt(b - a));
}

bool GameRandom::RandomBool()
{
    return generator.RandInt(1) == 0;
}

bool GameRandom::RandomChance(int percent)
{
    // The draw is 1 to 100, so 0 percent never succeeds and 100 always does.
    return (int)(generator.RandInt(99) + 1) <= percent;
}
