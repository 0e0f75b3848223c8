/*
 * Generates MT19937 random numbers from a block of 624 words. Seeding fills the block and twists
 * it once through Reload; each draw then tempers the word at next, and a used-up block is twisted
 * again. The public methods take the lock and the private ones expect it to be held, since
 * std::mutex cannot be locked twice by one thread. The floating-point draws are scalings of these
 * 32-bit words, and the state can be written out and read back to resume a sequence at the same
 * point.
 */
#include "vey/core/veyRandom.h"

#include "platform/win32/windows.h"

#include "platform/win32/winFiles.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <locale>

namespace VEY {

namespace {

constexpr int kN = veyRandom::kStateSize;
constexpr int kM = 397;
constexpr DWORD kArraySeed = 19650218u;

// Scrambles a copy of the word for output; the stored word stays as it is, because the next Reload
// needs it untempered.
DWORD Temper(DWORD y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// Numbers in the state text are plain digits whatever locale the stream carries.
class ClassicLocale {
public:
    explicit ClassicLocale(std::ios& stream)
        : stream(stream), previous(stream.imbue(std::locale::classic()))
    {
    }
    // Restores the caller's locale on early returns too.
    ~ClassicLocale() { stream.imbue(previous); }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

private:
    std::ios& stream;
    std::locale previous;
};

} // namespace

veyRandom::veyRandom()
    : seed(0), state(kN), next(0), left(0)
{
    Seed(GetTickCount());
}

veyRandom::veyRandom(const DWORD& seedValue)
    : seed(0), state(kN), next(0), left(0)
{
    Seed(seedValue);
}

veyRandom::veyRandom(const DWORD* words, DWORD length)
    : seed(0), state(kN), next(0), left(0)
{
    SeedArray(words, length);
}

void veyRandom::Seed(DWORD value)
{
    std::lock_guard<std::mutex> hold(lock);
    SeedLocked(value);
}

void veyRandom::SeedLocked(DWORD value)
{
    seed = value;
    SeedValue(value);
    Reload();
}

void veyRandom::Seed()
{
    // The words are read before the lock is taken, so file access does not hold up other threads'
    // draws. A short read drops them all and falls back to the clocks.
    std::vector<DWORD> words(kN);
    if (FILE* device = OpenFile("/dev/urandom", "rb")) {
        int got = 0;
        while (got < kN && std::fread(&words[static_cast<size_t>(got)], sizeof(DWORD), 1, device) == 1)
            ++got;
        std::fclose(device);
        if (got == kN) {
            std::lock_guard<std::mutex> hold(lock);
            SeedArrayLocked(words.data(), kN);
            return;
        }
    }
    DWORD value = HashTimeAndClock(static_cast<DWORD>(std::time(nullptr)), static_cast<DWORD>(std::clock()));
    std::lock_guard<std::mutex> hold(lock);
    SeedLocked(value);
}

void veyRandom::SeedValue(DWORD value)
{
    state[0] = value;
    for (int i = 1; i < kN; ++i) {
        DWORD previous = state[static_cast<size_t>(i - 1)];
        // Each word depends on the one before it and on its index, so even a seed of 0 gives a
        // varied state.
        state[static_cast<size_t>(i)] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<DWORD>(i);
    }
}

void veyRandom::SeedArray(const DWORD* words, DWORD length)
{
    std::lock_guard<std::mutex> hold(lock);
    SeedArrayLocked(words, length);
}

void veyRandom::SeedArrayLocked(const DWORD* words, DWORD length)
{
    // An empty key would be read at its first word all the same; it counts as one zero word.
    static const DWORD zero = 0;
    if (!words || length == 0) {
        words = &zero;
        length = 1;
    }
    SeedValue(kArraySeed);
    seed = kArraySeed;
    size_t i = 1, j = 0;
    // Runs for the longer of key and state, so each key word is used and the whole state is
    // stirred: 2 words are cycled through 624 rounds, 1000 words take 1000 rounds.
    for (DWORD k = (length > DWORD(kN) ? length : DWORD(kN)); k; --k) {
        DWORD previous = state[i - 1];
        state[i] = (state[i] ^ ((previous ^ (previous >> 30)) * 1664525u)) + words[j] + static_cast<DWORD>(j);
        if (++i >= size_t(kN)) {
            // Index 1 reads state[0] as its predecessor, so the last word is copied there on
            // wrapping round.
            state[0] = state[kN - 1];
            i = 1;
        }
        if (++j >= length)
            j = 0;
    }
    for (DWORD k = kN - 1; k; --k) {
        DWORD previous = state[i - 1];
        state[i] = (state[i] ^ ((previous ^ (previous >> 30)) * 1566083941u)) - static_cast<DWORD>(i);
        if (++i >= size_t(kN)) {
            state[0] = state[kN - 1];
            i = 1;
        }
    }
    // The set top bit guarantees a state that is not all zero, whatever the key.
    state[0] = 0x80000000u;
    Reload();
}

DWORD veyRandom::Twist(DWORD m, DWORD s0, DWORD s1)
{
    // Joins the top bit of s0 to the low 31 bits of s1, shifts right by one and folds in m; the
    // bit of s1 that is shifted out decides whether the constant is applied.
    return m ^ (((s0 & 0x80000000u) | (s1 & 0x7FFFFFFEu)) >> 1) ^ ((s1 & 1u) ? 0x9908B0DFu : 0u);
}

DWORD veyRandom::MixBits(DWORD a, DWORD b)
{
    return (a & 0x80000000u) | (b & 0x7FFFFFFFu);
}

DWORD veyRandom::HashTimeAndClock(DWORD timeValue, DWORD clockValue)
{
    // Counts calls, so equal time and clock values still give different results on successive
    // calls.
    static std::atomic<DWORD> differ{0};
    DWORD h1 = 0, h2 = 0;
    for (int i = 0; i < 4; ++i) {
        // Reads the bytes as base-257 digits, lowest byte first: a timeValue of 1 gives 257 * 257
        // * 257 = 16974593.
        h1 = h1 * 257u + ((timeValue >> (8 * i)) & 0xFFu);
        h2 = h2 * 257u + ((clockValue >> (8 * i)) & 0xFFu);
    }
    return (h1 + differ.fetch_add(1)) ^ h2;
}

void veyRandom::Reload()
{
    // Works in place, and the order matters: from k = 227 on, (k + 397) % 624 points at words
    // already renewed in this pass, as the recurrence requires.
    for (int k = 0; k < kN; ++k)
        state[static_cast<size_t>(k)] =
            Twist(state[static_cast<size_t>((k + kM) % kN)], state[static_cast<size_t>(k)],
                  state[static_cast<size_t>((k + 1) % kN)]);
    next = 0;
    left = kN;
}

void veyRandom::SaveState(DWORD words[kStateSize + 1]) const
{
    std::lock_guard<std::mutex> hold(lock);
    for (int i = 0; i < kN; ++i)
        words[i] = state[static_cast<size_t>(i)];
    words[kN] = static_cast<DWORD>(left);
}

bool veyRandom::LoadState(const DWORD words[kStateSize + 1])
{
    INT count = static_cast<INT>(words[kN]);
    if (count < 0 || count > kN)
        return false;
    DWORD any = 0;
    for (int i = 0; i < kN; ++i)
        any |= words[i];
    if (any == 0)
        return false;
    std::lock_guard<std::mutex> hold(lock);
    state.assign(words, words + kN);
    left = count;
    // The position follows from the count: 600 words left resume at index 24, while 0 left gives
    // 624 and makes the next draw reload.
    next = kN - count;
    return true;
}

void veyRandom::SaveState(std::ostream& out) const
{
    ClassicLocale plain(out);
    std::lock_guard<std::mutex> hold(lock);
    for (DWORD word : state)
        out << word << '\t';
    out << left;
}

bool veyRandom::LoadState(std::istream& in)
{
    // Parsed into a local array first, so a failure halfway leaves the generator alone; the array
    // overload then makes the all-zero check.
    DWORD words[kN + 1];
    {
        ClassicLocale plain(in);
        for (int i = 0; i < kN; ++i) {
            // Wider than a state word, so that 4294967296 is read and refused by the range check.
            unsigned long long value = 0;
            if (!(in >> value) || value > 0xFFFFFFFFull)
                return false;
            words[i] = static_cast<DWORD>(value);
        }
        long long count = -1;
        if (!(in >> count) || count < 0 || count > kN)
            return false;
        words[kN] = static_cast<DWORD>(count);
    }
    return LoadState(words);
}

DWORD veyRandom::NextLocked()
{
    // Never trusts the count to land exactly on zero.
    if (left <= 0 || next < 0 || next >= kN)
        Reload();
    --left;
    return Temper(state[static_cast<size_t>(next++)]);
}

DWORD veyRandom::Next()
{
    std::lock_guard<std::mutex> hold(lock);
    return NextLocked();
}

DWORD veyRandom::RandInt(DWORD n)
{
    // Fills in all bits below the highest one set: n = 9 gives mask 15. Draws of 10 to 15 are then
    // thrown away and repeated, which keeps 0 to 9 equally likely where a modulo would favour some
    // values. One call may therefore use several words.
    DWORD mask = n;
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    std::lock_guard<std::mutex> hold(lock);
    DWORD value;
    do
        value = NextLocked() & mask;
    while (value > n);
    return value;
}

DWORD veyRandom::RandIntBelow(INT n)
{
    // Widened so that the smallest INT minus 1 does not overflow. A negative bound is used by its
    // magnitude.
    long long bound = static_cast<long long>(n) - 1;
    return RandInt(static_cast<DWORD>(bound < 0 ? -bound : bound));
}

double veyRandom::Rand()
{
    // Dividing by 2^32 - 1 lets the largest word give exactly 1.0.
    return double(Next()) / 4294967295.0;
}

double veyRandom::Rand(double x)
{
    return double(Next()) * x / 4294967295.0;
}

double veyRandom::RandExc()
{
    // Dividing by 2^32 keeps the result below 1.0, with 0.0 still possible.
    return double(Next()) / 4294967296.0;
}

double veyRandom::RandExc(double x)
{
    return double(Next()) * x / 4294967296.0;
}

double veyRandom::RandDblExc()
{
    // The added half keeps the result off both 0.0 and 1.0.
    return (double(Next()) + 0.5) / 4294967296.0;
}

double veyRandom::RandDblExc(double x)
{
    return (double(Next()) + 0.5) * x / 4294967296.0;
}

double veyRandom::Rand53()
{
    std::lock_guard<std::mutex> hold(lock);
    // Takes 27 bits here and 26 below, joined as (a * 2^26 + b) / 2^53 to fill a double's
    // precision. One lock spans both draws so that they stay consecutive.
    DWORD a = NextLocked() >> 5;
    DWORD b = NextLocked() >> 6;
    return (double(a) * 67108864.0 + double(b)) / 9007199254740992.0;
}

double veyRandom::RandNorm(double mean, double spread)
{
    DWORD w1, w2;
    {
        std::lock_guard<std::mutex> hold(lock);
        w1 = NextLocked();
        w2 = NextLocked();
    }
    // Box-Muller: w1 gives the radius and w2 the angle. The half keeps the logarithm's argument
    // strictly between 0 and 1, so the radius is finite.
    double r = std::sqrt(-2.0 * std::log(1.0 - (double(w1) + 0.5) / 4294967296.0)) * spread;
    double phi = 2.0 * 3.14159265358979323846 * double(w2) / 4294967296.0;
    return mean + r * std::cos(phi);
}

} // namespace VEY
