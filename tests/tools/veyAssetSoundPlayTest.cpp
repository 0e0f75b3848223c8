// The generated sound effects registered with the engine's sound system as the game and the
// GUI register them, and played on OpenAL Soft's wave output: what reaches the output
// sounds. Each plays only until just past where its file turns loud.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/platform/soundOutput.h"
#include "tests/support/veyTestSupport.h"
#include "tests/tools/assetTestFiles.h"
#include "vey/interaction/veySound.h"

using namespace AssetTest;
using namespace SoundTest;
using namespace VEY;

namespace {

struct SoundCase {
    const char* file;
    int32_t priority;
};

// In the order the game registers them, then the GUI's hover and click sounds.
const SoundCase kSounds[] = {
    {"gameover.sfx", 2}, {"bite1.sfx", 2},   {"bite2.sfx", 2},   {"on.sfx", 2},       {"off.sfx", 2},
    {"ocean.sfx", 4},    {"wave.sfx", 4},    {"start.sfx", 4},   {"school.sfx", 2},   {"bubble1.sfx", 0},
    {"bubble2.sfx", 0},  {"bubble3.sfx", 0}, {"bubble4.sfx", 0}, {"away.sfx", 4},     {"levelup.sfx", 4},
    {"combo1.sfx", 2},   {"combo2.sfx", 2},  {"combo3.sfx", 2},  {"combo4.sfx", 2},   {"prize.sfx", 2},
    {"guiover.sfx", 2},  {"guidown.sfx", 2},
};

// How long past its onset each effect is heard.
constexpr double kListenSeconds = 0.05;

struct FileSound {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples;
};

// The canonical 44-byte header the generator writes, read on its own.
FileSound ReadSound(const std::string& path)
{
    FileSound out;
    std::vector<unsigned char> b = VEY::Test::ReadFileBytes(path);
    if (b.size() < 44)
        return out;
    out.channels = ReadLE16(b, 22);
    out.rate = ReadLE32(b, 24);
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        out.samples.push_back(static_cast<int16_t>(ReadLE16(b, i)));
    return out;
}

// Seconds from the start to the first sample above a tenth of the file's peak.
double OnsetSeconds(const FileSound& s)
{
    int peak = 0;
    for (int16_t v : s.samples)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    for (size_t i = 0; i < s.samples.size(); ++i)
        if (std::abs(static_cast<int>(s.samples[i])) * 10 > peak)
            return static_cast<double>(i / s.channels) / s.rate;
    return 0.0;
}

// The file's peak over its first `seconds`, on the -1..1 scale the output writes.
float FilePeak(const FileSound& s, double seconds)
{
    size_t end = std::min(s.samples.size(), static_cast<size_t>(seconds * s.rate) * s.channels);
    int peak = 0;
    for (size_t i = 0; i < end; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(s.samples[i])));
    return peak / 32768.0f;
}

HWND TestWindow()
{
    static HWND__* window = reinterpret_cast<HWND__*>(0x1000);
    return window;
}

bool Sounding(const veySound& sound, int voice)
{
    const veySoundVoice* v = sound.GetVoice(voice);
    DWORD status = 0;
    return v && v->buffer && SUCCEEDED(v->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

} // namespace

TEST(AssetSoundPlay, EveryEffectRegistersAsTheGameDoes)
{
    veySound sound;
    std::vector<std::string> checked;
    for (size_t i = 0; i < std::size(kSounds); ++i) {
        SCOPED_TRACE(kSounds[i].file);
        checked.push_back(kSounds[i].file);
        ASSERT_EQ(sound.AddSound(AssetPath(kSounds[i].file).c_str(), false, kSounds[i].priority), (int)i);
        const veySoundEffect* effect = sound.GetEffect((int)i);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->priority, kSounds[i].priority);
        EXPECT_FALSE(effect->is3D);
    }
    // A sound the generator adds must be added here as well.
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(FilesEndingIn(".sfx"), checked);
}

TEST(AssetSoundPlay, EveryEffectIsHeardOnTheOutput)
{
    CapturePath();
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.file);
        const std::string path = AssetPath(c.file);
        FileSound file = ReadSound(path);
        ASSERT_GT(file.rate, 0u);
        const double length = static_cast<double>(file.samples.size() / file.channels) / file.rate;
        const double listen = std::min(length, OnsetSeconds(file) + kListenSeconds);

        // A device of its own per effect, so that the output file holds this effect alone.
        veySound sound;
        veySoundHost host;
        host.window = TestWindow();
        ASSERT_EQ(sound.Initialize(host, 16, false, false), S_OK);
        int effect = sound.AddSound(path.c_str(), false, c.priority);
        ASSERT_GE(effect, 0);
        int voice = sound.Play(effect, false);
        ASSERT_GE(voice, 0);
        // The mixer's position, not the clock, says how much has been heard.
        const DWORD target = static_cast<DWORD>(listen * file.rate) * file.channels * 2;
        EXPECT_TRUE(WaitFor(
            [&] {
                DWORD played = 0;
                const veySoundVoice* v = sound.GetVoice(voice);
                return !Sounding(sound, voice) ||
                       (SUCCEEDED(v->buffer->GetCurrentPosition(&played, nullptr)) && played >= target);
            },
            listen + 3.0));
        sound.StopVoice(voice);
        sound.Shutdown();

        Capture capture;
        ASSERT_TRUE(ReadCapture(capture));
        const float heard = std::max(Peak(capture.left, 0, capture.left.size()),
                                     Peak(capture.right, 0, capture.right.size()));
        const float expected = FilePeak(file, listen);
        // Centred mono loses at most half its level to the pan; the rest must arrive.
        EXPECT_GT(heard, 0.25f * expected);
        EXPECT_GT(heard, 0.01f);
    }
}
