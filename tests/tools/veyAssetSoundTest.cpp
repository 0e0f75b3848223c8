// Sound effects: the canonical 44-byte WAV header that the sound system reads at fixed
// offsets, a data length that matches the file, and sound that is really there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/veyTestSupport.h"
#include "tests/tools/assetTestFiles.h"

using namespace AssetTest;
using VEY::Test::ReadFileBytes;

namespace {

std::vector<int16_t> Samples(const std::vector<unsigned char>& wav)
{
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(static_cast<int16_t>(ReadLE16(wav, i)));
    return out;
}

} // namespace

TEST(AssetSounds, EveryEffectHasTheCanonicalHeader)
{
    std::vector<std::string> names = FilesEndingIn(".sfx");
    ASSERT_EQ(names.size(), 22u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> wav = ReadFileBytes(AssetPath(name));
        ASSERT_GE(wav.size(), 46u);
        EXPECT_EQ(std::memcmp(&wav[0], "RIFF", 4), 0);
        EXPECT_EQ(ReadLE32(wav, 4), wav.size() - 8);
        EXPECT_EQ(std::memcmp(&wav[8], "WAVE", 4), 0);
        EXPECT_EQ(std::memcmp(&wav[12], "fmt ", 4), 0);
        EXPECT_EQ(ReadLE32(wav, 16), 16u);
        EXPECT_EQ(ReadLE16(wav, 20), 1u);  // PCM
        uint16_t channels = ReadLE16(wav, 22);
        uint32_t rate = ReadLE32(wav, 24);
        uint16_t blockAlign = ReadLE16(wav, 32);
        uint16_t bits = ReadLE16(wav, 34);
        EXPECT_TRUE(channels == 1 || channels == 2);
        EXPECT_TRUE(rate == 11025 || rate == 22050 || rate == 44100);
        EXPECT_EQ(bits, 16u);
        EXPECT_EQ(blockAlign, channels * bits / 8);
        EXPECT_EQ(ReadLE32(wav, 28), rate * blockAlign);
        EXPECT_EQ(std::memcmp(&wav[36], "data", 4), 0);
        EXPECT_EQ(ReadLE32(wav, 40), wav.size() - 44);
        EXPECT_EQ(ReadLE32(wav, 40) % blockAlign, 0u);
    }
}

TEST(AssetSounds, EffectsAreAudibleAndUnclipped)
{
    for (const std::string& name : FilesEndingIn(".sfx")) {
        SCOPED_TRACE(name);
        std::vector<int16_t> s = Samples(ReadFileBytes(AssetPath(name)));
        ASSERT_FALSE(s.empty());
        int peak = 0;
        for (int16_t v : s)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 3000);
        EXPECT_LT(peak, 32767);
        // A short effect starts and ends near silence, or it clicks.
        if (name != "ocean.sfx") {
            EXPECT_LT(std::abs(s.front()), 200);
            EXPECT_LT(std::abs(s.back()), 200);
        }
    }
}

// The ambience is played looped: the step from its last sample to its first must be no
// bigger than the steps inside it.
TEST(AssetSounds, AmbienceLoopsWithoutASeam)
{
    std::vector<int16_t> s = Samples(ReadFileBytes(AssetPath("ocean.sfx")));
    ASSERT_GT(s.size(), 22050u);
    int largestStep = 0;
    for (size_t i = 1; i < s.size(); ++i)
        largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(std::abs(s.front() - s.back()), largestStep);
}

// Each combo sound rises above the one before: the strongest frequency goes up.
TEST(AssetSounds, ComboSoundsRise)
{
    auto pitch = [](const std::vector<int16_t>& s) {
        // Zero crossings of the first 0.1 s, a plain measure of the main pitch.
        size_t n = std::min<size_t>(s.size(), 2205);
        int crossings = 0;
        for (size_t i = 1; i < n; ++i)
            if ((s[i - 1] < 0) != (s[i] < 0))
                ++crossings;
        return crossings;
    };
    int previous = 0;
    for (int k = 1; k <= 4; ++k) {
        int p = pitch(Samples(ReadFileBytes(AssetPath("combo" + std::to_string(k) + ".sfx"))));
        EXPECT_GT(p, previous) << k;
        previous = p;
    }
}
