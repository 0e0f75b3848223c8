/*
 * Checks a Mersenne Twister generator word for word against std::mt19937. Draw takes words from
 * the generator under test and Reference produces the sequence expected for the same seed,
 * optionally from a later position. The tests compare the two after seeding, saving and loading,
 * and sharing between threads. The range tests also depend on how many words each call consumes,
 * since one word too many shifts everything after it.
 */
#include "vey/core/veyRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <locale>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using VEY::veyRandom;

namespace {

// The generator is taken by reference so that its position advances for the caller, and successive
// calls continue one sequence.
std::vector<DWORD> Draw(veyRandom& random, size_t count)
{
    std::vector<DWORD> words(count);
    for (DWORD& w : words)
        w = random.Next();
    return words;
}

std::vector<DWORD> Reference(DWORD seed, size_t count, size_t skip = 0)
{
    std::mt19937 reference(seed);
    reference.discard(skip);
    std::vector<DWORD> words(count);
    for (DWORD& w : words)
        w = DWORD(reference());
    return words;
}

// Digits grouped in threes with ',' between them, as some locales print numbers.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // This is one character with the value 3, the group size, not the digit '3'.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(Random, FollowsTheReferenceGenerator)
{
    for (DWORD seed : {5489u, 0u, 1u, 12345u, 0xFFFFFFFFu}) {
        veyRandom random(seed);
        // Past three regenerations of the state.
        EXPECT_EQ(Draw(random, 2000), Reference(seed, 2000)) << seed;
    }
    veyRandom standard(5489u);
    EXPECT_EQ(standard.Next(), 3499211612u);

    veyRandom reseeded(1u);
    reseeded.Next();
    // Reseeding must also discard the words left over from the old state, or the next draw would
    // still belong to seed 1.
    reseeded.Seed(5489u);
    EXPECT_EQ(reseeded.Next(), 3499211612u);
}

TEST(Random, SeedsFromAnArrayAsTheReferenceDoes)
{
    // The reference implementation's own test key and outputs.
    const DWORD key[] = {0x123, 0x234, 0x345, 0x456};
    veyRandom random(key, 4);
    EXPECT_EQ(Draw(random, 5), (std::vector<DWORD>{1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u}));
    // With the five words above this makes 1000 draws, so the next three are words 1001 to 1003,
    // beyond the first regeneration at 624.
    Draw(random, 995);
    EXPECT_EQ(Draw(random, 3), (std::vector<DWORD>{3276005344u, 4252045284u, 4237864172u}));

    // Its 53-bit doubles, from a separate implementation of the same generator.
    veyRandom doubles(key, 4);
    // Each double uses two words, the high 27 bits of the first and the high 26 of the second. The
    // first word above, 1067595299, over 2^32 already gives 0.248569.
    EXPECT_DOUBLE_EQ(doubles.Rand53(), 0.24856890158782508);
    EXPECT_DOUBLE_EQ(doubles.Rand53(), 0.11112762955044497);

    // An empty key reads nothing from the array.
    const DWORD zero = 0;
    veyRandom empty(nullptr, 0), single(&zero, 1);
    // An empty key must seed exactly as a key holding a single zero does.
    EXPECT_EQ(Draw(empty, 10), Draw(single, 10));
}

TEST(Random, ShapesWordsIntoRanges)
{
    const std::vector<DWORD> words = Reference(5489u, 200);
    veyRandom random(5489u);

    // RandInt(0) draws one word and gives 0.
    EXPECT_EQ(random.RandInt(0), 0u);
    EXPECT_EQ(random.Next(), words[1]);

    // RandInt(5) masks with 7 and draws again above 5.
    size_t at = 2;
    // Masking and redrawing keeps the values 0 to 5 equally likely. A word ending in binary 110
    // gives 6 and is dropped, one ending in 101 gives 5 and is kept; the index at must pass over
    // dropped words too.
    for (int i = 0; i < 20; ++i) {
        DWORD expected;
        do
            expected = words[at++] & 7u;
        while (expected > 5);
        EXPECT_EQ(random.RandInt(5), expected);
    }

    veyRandom unit(5489u);
    // The divisors set the ends of each range. Rand divides by 2^32 - 1 and can reach 1; RandExc
    // divides by 2^32 and stays below its bound; RandDblExc adds a half first and so avoids 0 as
    // well.
    EXPECT_DOUBLE_EQ(unit.Rand(), double(words[0]) / 4294967295.0);
    EXPECT_DOUBLE_EQ(unit.RandExc(10.0), double(words[1]) * 10.0 / 4294967296.0);
    EXPECT_DOUBLE_EQ(unit.RandDblExc(), (double(words[2]) + 0.5) / 4294967296.0);
    EXPECT_DOUBLE_EQ(unit.Rand53(), (double(words[3] >> 5) * 67108864.0 + double(words[4] >> 6)) / 9007199254740992.0);
    EXPECT_DOUBLE_EQ(unit.RandNorm(3.0, 0.0), 3.0);
    // Words 0 to 4 went to the four calls before RandNorm, which takes two more even with a
    // deviation of 0. That leaves word 7 next.
    EXPECT_EQ(unit.Next(), words[7]);

    veyRandom bounded(99u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_LT(bounded.RandIntBelow(10), 10u);
        EXPECT_EQ(bounded.RandIntBelow(1), 0u);
        EXPECT_LE(bounded.RandIntBelow(INT_MIN), 0x80000000u);
        double r = bounded.Rand();
        EXPECT_TRUE(r >= 0.0 && r <= 1.0);
        double e = bounded.RandExc();
        EXPECT_TRUE(e >= 0.0 && e < 1.0);
        double d = bounded.RandDblExc();
        EXPECT_TRUE(d > 0.0 && d < 1.0);
    }
}

TEST(Random, ContinuesFromASavedState)
{
    // 0 draws, a few, and exactly a whole state (nothing left: the next draw regenerates).
    for (size_t drawn : {size_t(0), size_t(5), size_t(624), size_t(1000)}) {
        veyRandom source(2024u);
        Draw(source, drawn);
        // The extra last word holds how many words of the state are still unread.
        DWORD words[veyRandom::kStateSize + 1];
        source.SaveState(words);
        veyRandom copy(1u);
        ASSERT_TRUE(copy.LoadState(words));
        // Drawing 700 words crosses a regeneration, so the whole saved state has to be right, not
        // only its unread part.
        EXPECT_EQ(Draw(copy, 700), Reference(2024u, 700, drawn)) << drawn;

        std::stringstream text;
        // The locale owns the facet and deletes it. With this locale a plain stream insertion
        // would write 1234 as 1,234, so saving must not follow the stream's grouping.
        text.imbue(std::locale(std::locale::classic(), new Grouping));
        source.SaveState(text);
        EXPECT_EQ(text.str().find(','), std::string::npos);
        veyRandom fromText(1u);
        ASSERT_TRUE(fromText.LoadState(text));
        EXPECT_EQ(Draw(fromText, 700), Reference(2024u, 700, drawn)) << drawn;
    }
}

TEST(Random, RefusesADamagedState)
{
    veyRandom source(77u);
    DWORD good[veyRandom::kStateSize + 1];
    source.SaveState(good);

    std::vector<std::vector<DWORD>> bad;
    // The three bad states have 625 words left out of 624, a count of all ones, and a state of
    // nothing but zeros, from which the generator could only produce zeros.
    bad.emplace_back(good, good + veyRandom::kStateSize + 1);
    bad.back()[veyRandom::kStateSize] = 625;
    bad.emplace_back(good, good + veyRandom::kStateSize + 1);
    bad.back()[veyRandom::kStateSize] = DWORD(-1);
    bad.emplace_back(veyRandom::kStateSize + 1, 0u);
    for (const std::vector<DWORD>& words : bad) {
        veyRandom target(5489u);
        EXPECT_FALSE(target.LoadState(words.data()));
        // A refused load must leave the target untouched: it still gives the first word of seed
        // 5489.
        EXPECT_EQ(target.Next(), 3499211612u);
    }

    std::ostringstream saved;
    source.SaveState(saved);
    const std::string text = saved.str();
    // The text form separates words with tabs and puts the count last, so the first tab ends a
    // state word and the last one precedes the count.
    const std::string texts[] = {
        text.substr(0, text.size() / 2),                // cut short
        "4294967296\t" + text.substr(text.find('\t') + 1), // a word beyond 32 bits
        "-1\t" + text.substr(text.find('\t') + 1),
        text.substr(0, text.rfind('\t') + 1) + "625",   // too many words left
        text.substr(0, text.rfind('\t') + 1) + "x",
    };
    for (const std::string& damaged : texts) {
        std::istringstream in(damaged);
        veyRandom target(5489u);
        EXPECT_FALSE(target.LoadState(in));
        EXPECT_EQ(target.Next(), 3499211612u);
    }
}

TEST(Random, SharedBetweenThreadsGivesEachWordOnce)
{
    // Both threads drawing at once must neither repeat nor skip a word, nor read past
    // the state when they meet at its end (the sanitizer watches that).
    constexpr size_t perThread = 30000;
    veyRandom shared(5489u);
    std::vector<DWORD> a, b;
    std::thread first([&] { a = Draw(shared, perThread); });
    std::thread second([&] {
        // RandInt with an all-ones bound keeps every word it draws.
        for (size_t i = 0; i < perThread; ++i)
            b.push_back(i % 2 ? shared.Next() : shared.RandInt(0xFFFFFFFFu));
    });
    first.join();
    second.join();

    // How the threads interleave is unpredictable, so the words are compared as sorted
    // collections. A repeated or skipped word still makes them differ.
    std::vector<DWORD> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    std::vector<DWORD> expected = Reference(5489u, 2 * perThread);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(shared.Next(), Reference(5489u, 1, 2 * perThread)[0]);
}

TEST(Random, SeedsDifferEachTime)
{
    // Both start from the same seed, so any difference must come from Seed() itself, even when the
    // calls fall within one clock tick.
    veyRandom a(1u), b(1u);
    a.Seed();
    b.Seed();
    EXPECT_NE(Draw(a, 4), Draw(b, 4));

    // The bytes 4, 3, 2, 1 of 0x01020304, lowest first: ((4 * 257 + 3) * 257 + 2) * 257 + 1.
    const DWORD hashed = 68097034u;
    DWORD first = veyRandom::HashTimeAndClock(0x01020304u, 0);
    // The function adds a running call count to the hash of its first argument, then XORs in the
    // hash of the second. Earlier calls make that count unknown, so it is recovered from the first
    // result and must rise by one per call.
    DWORD calls = first - hashed;
    EXPECT_EQ(veyRandom::HashTimeAndClock(0x01020304u, 0), hashed + calls + 1);
    EXPECT_EQ(veyRandom::HashTimeAndClock(0, 0x01020304u), (calls + 2) ^ hashed);
}

TEST(Random, TwistAndMixBitsAsDefined)
{
    // The top bit comes from the first argument and the low 31 bits from the second.
    EXPECT_EQ(veyRandom::MixBits(0x80000000u, 0x7FFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(veyRandom::MixBits(0x7FFFFFFFu, 0x80000000u), 0u);
    // Twist XORs its first argument with the mixed word shifted right by one, and with the
    // constant 0x9908B0DF when the third argument is odd. In the last case the mixed word is 2, so
    // 0xFFFFFFFF XOR 1 gives 0xFFFFFFFE.
    EXPECT_EQ(veyRandom::Twist(0, 0x80000000u, 0), 0x40000000u);
    EXPECT_EQ(veyRandom::Twist(0, 0, 1), 0x9908B0DFu);
    EXPECT_EQ(veyRandom::Twist(0xFFFFFFFFu, 0, 2), 0xFFFFFFFEu);
}
