/*
 * Packs a round's counters, score, level and special charge into fifteen words and compares them
 * with a masked copy. Gather feeds both Seal and Check, so the two agree on the order of the
 * words. Reset comes first in a round, then Check before a change and Seal after it.
 */
#include "chompa/TamperGuard.h"

#include <cstring>
#include <random>

TamperGuard::TamperGuard()
{
    // Not from the game's generator, so the guard leaves the game's draws as they are.
    std::random_device device;
    // The low bit keeps the mask odd, and odd times odd stays odd in 32 bits, so no word is ever
    // stored as it is.
    mask = device() | 1u;
}

TamperGuard::Words TamperGuard::Gather(const RoundCounters& c, DWORD score, DWORD level, DWORD specialCharge)
{
    DWORD sizeSum[2];
    static_assert(sizeof(sizeSum) == sizeof(c.eatenSizeSum), "a double is two words");
    std::memcpy(sizeSum, &c.eatenSizeSum, sizeof(sizeSum));
    DWORD smallest, largest;
    std::memcpy(&smallest, &c.smallestEaten, sizeof(smallest));
    std::memcpy(&largest, &c.largestEaten, sizeof(largest));
    // Three values share the last word. As 3 and 5 are odd, a change to just one of the three
    // always changes it.
    return Words{score,         level,         specialCharge,         c.fishEaten, c.specialUses,
                 c.frenzyCount, sizeSum[0],    sizeSum[1],            c.schoolPoints, c.comboFish,
                 c.longestCombo, c.combos,     c.comboBonusSum,       c.comboTrianglePoints,
                 c.jellyPickups ^ (smallest * 3u) ^ (largest * 5u)};
}

// Two combos with five combo fish fail, for example, since 3 * 2 exceeds 5.
bool TamperGuard::Consistent(const RoundCounters& c, DWORD score)
{
    // Every combo has at least three fish, all of them eaten; the bonuses are in the score.
    return c.longestCombo <= c.comboFish && c.comboFish <= c.fishEaten && (DWORD)3 * c.combos <= c.comboFish &&
           c.comboTrianglePoints <= c.comboBonusSum && c.comboBonusSum <= score && c.schoolPoints <= score &&
           c.smallestEaten <= c.largestEaten;
}

void TamperGuard::Reset(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge)
{
    flagged = false;
    Seal(counters, score, level, specialCharge);
}

void TamperGuard::Seal(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge)
{
    Words words = Gather(counters, score, level, specialCharge);
    for (size_t i = 0; i < kWords; ++i)
        sealed[i] = words[i] ^ (mask * (DWORD)(2 * i + 1));
}

// The flag outlives the mismatch: putting the old values back does not make this true again before
// Reset.
bool TamperGuard::Check(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge)
{
    Words words = Gather(counters, score, level, specialCharge);
    bool same = true;
    for (size_t i = 0; i < kWords; ++i)
        same = same && (sealed[i] ^ (mask * (DWORD)(2 * i + 1))) == words[i];
    if (!same || !Consistent(counters, score))
        flagged = true;
    return !flagged;
}
