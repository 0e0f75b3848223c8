#pragma once
// The Mersenne Twister MT19937 with the reference tempering and seeding. One generator
// may be shared between threads: every draw and every change of the state takes its lock.
#include "platform/win32/winTypes.h"

#include <istream>
#include <mutex>
#include <ostream>
#include <vector>

namespace VEY {

class veyRandom {
public:
    static constexpr int kStateSize = 624;

    // Seeded from the millisecond tick count.
    veyRandom();
    explicit veyRandom(const DWORD& seedValue);
    veyRandom(const DWORD* words, DWORD length);
    veyRandom(const veyRandom&) = delete;
    veyRandom& operator=(const veyRandom&) = delete;

    void Seed(DWORD value);
    // From /dev/urandom, or from the time and the processor clock when that cannot be read.
    void Seed();
    void SeedArray(const DWORD* words, DWORD length);

    static DWORD Twist(DWORD m, DWORD s0, DWORD s1);
    static DWORD MixBits(DWORD a, DWORD b);
    // Two calls never give the same value, even within one second and clock tick.
    static DWORD HashTimeAndClock(DWORD timeValue, DWORD clockValue);

    // 624 state words, then the count of words left.
    void SaveState(DWORD words[kStateSize + 1]) const;
    // False, with the generator unchanged, when the count is outside 0..624 or the state
    // is all zero (from which the generator would give zeros for ever).
    bool LoadState(const DWORD words[kStateSize + 1]);
    void SaveState(std::ostream& out) const;
    // False, with the generator unchanged, when the text is short or a value out of range.
    bool LoadState(std::istream& in);

    DWORD Next();
    // Uniform in 0..n inclusive.
    DWORD RandInt(DWORD n);
    // Uniform in 0..n-1 for n of at least 1.
    DWORD RandIntBelow(INT n);
    double Rand();
    double Rand(double x);
    double RandExc();
    double RandExc(double x);
    double RandDblExc();
    double RandDblExc(double x);
    double Rand53();
    double RandNorm(double mean, double spread);

private:
    void SeedLocked(DWORD value);
    void SeedValue(DWORD value);
    void SeedArrayLocked(const DWORD* words, DWORD length);
    void Reload();
    DWORD NextLocked();

    mutable std::mutex lock;
    DWORD seed;
    // On the heap, so that a read past its end cannot pass unnoticed into the next member.
    std::vector<DWORD> state;
    INT next; // index into state of the next word to temper
    INT left;
};

} // namespace VEY
