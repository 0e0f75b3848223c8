/*
 * Plays generated tones through veySound and judges the result both from its voice list and from
 * the sound that came out. A test registers a file to get an effect index, and playing that effect
 * gives a voice index, or -1 when nothing started. Finished voices keep their records until Update
 * sweeps them, so indices and counts depend on when it is called. The output is captured to a wave
 * file that can be read only after Shutdown, so a test first waits for its voices, then closes the
 * device and measures bursts and peaks.
 */
#include "vey/interaction/veySound.h"
#include "tests/platform/soundOutput.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VEY;
using namespace SoundTest;
using VEY::Test::ScopedTempDir;

namespace {

// Any non-null window will do: the device only refuses a missing one.
HWND TestWindow()
{
    static HWND__* window = reinterpret_cast<HWND__*>(0x1000);
    return window;
}

bool Sounding(const veySound& sound, int voice)
{
    const veySoundVoice* v = sound.GetVoice(voice);
    DWORD status = 0;
    // A voice that does not exist, has lost its buffer or cannot give its status counts as silent,
    // so the callers need no checks of their own.
    return v && v->buffer && SUCCEEDED(v->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A sound system with its own scratch folder, log and console lines.
class SoundSystem : public ::testing::Test {
protected:
    SoundSystem() { CapturePath(); }

    veySoundHost Host()
    {
        veySoundHost host;
        host.log = &log;
        host.window = TestWindow();
        host.console = [this](const char* text, DWORD color) { console.emplace_back(text, color); };
        return host;
    }

    HRESULT Start(UINT channels = 16, bool hardware = false, bool music = false)
    {
        return sound.Initialize(Host(), channels, hardware, music);
    }

    // Plays every voice out, sweeps them and closes the device, whose mix is then complete.
    bool Finish(Capture& capture)
    {
        // A looping voice would use up the whole three seconds here and then be cut by Shutdown,
        // so tests stop such voices first if they want a quick finish.
        for (size_t i = 0; i < sound.GetVoiceCount(); ++i)
            WaitFor([&] { return !Sounding(sound, (int)i); }, 3.0);
        sound.Shutdown();
        return ReadCapture(capture);
    }

    bool Logged(const std::string& text) const { return log.GetBody().find(text) != std::string::npos; }

    ScopedTempDir dir;
    veyHtmlLog log;
    std::vector<std::pair<std::string, DWORD>> console;
    // Declared last and so destroyed first, while the log and the console list that its host
    // refers to still exist.
    veySound sound;
};

void WriteTone(const std::string& name, double seconds, double hz = 441.0)
{
    WriteWave16(name, 1, Tone16(hz, seconds, 0.5));
}

} // namespace

TEST_F(SoundSystem, PlayedEffectReachesTheOutput)
{
    ASSERT_EQ(Start(), S_OK);
    WriteTone("tone.sfx", 0.1);
    int effect = sound.AddSound("tone.sfx", false, 1);
    ASSERT_EQ(effect, 0);
    ASSERT_EQ(sound.Play(effect, false), 0);
    EXPECT_TRUE(Sounding(sound, 0));
    ASSERT_TRUE(WaitFor([&] { return !Sounding(sound, 0); }, 3.0));
    // Playing out does not remove the record; this call does.
    sound.Update();
    EXPECT_EQ(sound.GetVoiceCount(), 0u);
    EXPECT_TRUE(console.empty());

    Capture c;
    ASSERT_TRUE(Finish(c));
    std::vector<Burst> left = FindBursts(c.left);
    ASSERT_EQ(left.size(), 1u);
    // 100 ms of 441 Hz: 4410 frames and 88 sign changes.
    EXPECT_NEAR((double)left[0].Length(), 4410.0, 60.0);
    EXPECT_NEAR(ZeroCrossings(c.left, left[0].begin, left[0].end), 88, 2);
    // An effect that is not placed in space comes out equally loud on both sides.
    EXPECT_NEAR(left[0].peak, Peak(c.right, left[0].begin, left[0].end), 0.01f);
    EXPECT_GT(left[0].peak, 0.2f);
}

TEST_F(SoundSystem, RegisteringFindsNamesInAnyCaseAndRefusesBadFiles)
{
    // No device is needed to register.
    WriteTone("tone.sfx", 0.02);
    WriteWave16("wide.sfx", 2, std::vector<int16_t>(64, 100));
    WriteTone("Placed.sfx", 0.02);
    ASSERT_EQ(sound.AddSound("Tone.sfx", false, 1), 0);
    // With the file gone, the next call can succeed only from the record already held.
    std::filesystem::remove("tone.sfx");
    // The registered record answers; the file is not read again and its settings stay.
    EXPECT_EQ(sound.AddSound("TONE.SFX", true, 9), 0);
    EXPECT_EQ(sound.GetEffect(0)->priority, 1);
    EXPECT_FALSE(sound.GetEffect(0)->is3D);

    ASSERT_EQ(sound.AddSound("wide.sfx", true, 2), 1);
    EXPECT_FALSE(sound.GetEffect(1)->is3D);
    ASSERT_EQ(sound.AddSound("placed.sfx", true, 2), 2);
    const veySoundEffect* placed = sound.GetEffect(2);
    EXPECT_TRUE(placed->is3D);
    EXPECT_EQ(placed->volume, 0);
    EXPECT_EQ(placed->params3D.dwSize, 64u);
    // Both cones cover the full circle, so by default a source sounds the same from whichever side
    // it is heard.
    EXPECT_EQ(placed->params3D.dwInsideConeAngle, 360u);
    EXPECT_EQ(placed->params3D.dwOutsideConeAngle, 360u);
    EXPECT_EQ(placed->params3D.vConeOrientation.y, 1.0f);
    EXPECT_EQ(placed->params3D.flMinDistance, 1.0f);
    EXPECT_EQ(placed->params3D.flMaxDistance, 1e9f);
    EXPECT_EQ(placed->params3D.dwMode, DS3DMODE_NORMAL);

    // A header that claims more samples than the file holds.
    std::vector<BYTE> bytes = VEY::Test::ReadFileBytes("Placed.sfx");
    // The header still states the old length, which is now 10 bytes more than what follows it.
    bytes.resize(bytes.size() - 10);
    VEY::Test::WriteFileText("cut.sfx", std::string(bytes.begin(), bytes.end()));
    VEY::Test::WriteFileText("tiny.sfx", "RIFF");
    // Refusals are logged once the log is known.
    ASSERT_EQ(Start(), S_OK);
    for (const char* name : std::initializer_list<const char*>{"missing.sfx", "cut.sfx", "tiny.sfx", nullptr})
        EXPECT_EQ(sound.AddSound(name, false, 1), -1) << (name ? name : "null");
    // The four refused names leave no records behind.
    EXPECT_EQ(sound.GetEffectCount(), 3u);
    EXPECT_TRUE(Logged("cut.sfx"));
}

TEST_F(SoundSystem, EffectsSwitchedOffPlayNothing)
{
    ASSERT_EQ(Start(), S_OK);
    WriteTone("tone.sfx", 0.02);
    int effect = sound.AddSound("tone.sfx", false, 1);
    sound.SetEffectsEnabled(false);
    // A refused play gives -1 and, as the count below shows, makes no voice.
    EXPECT_EQ(sound.Play(effect, false), -1);
    EXPECT_EQ(sound.GetVoiceCount(), 0u);
    sound.SetEffectsEnabled(true);
    EXPECT_EQ(sound.Play(effect, false), 0);
}

TEST_F(SoundSystem, VoiceLimitTakesOnlyTheOldestLowerPriority)
{
    ASSERT_EQ(Start(3), S_OK);
    EXPECT_EQ(sound.GetVoiceLimit(), 3u);
    // Effect i gets priority i of this list. The first three fill the limit as voices of priority
    // 4, 2, 2, and the last two try to get in.
    const int priorities[] = {4, 2, 2, 3, 0};
    int effects[5];
    for (int i = 0; i < 5; ++i) {
        std::string name = "e" + std::to_string(i) + ".sfx";
        WriteTone(name, 0.05, 300.0 + 100.0 * i);
        effects[i] = sound.AddSound(name.c_str(), false, priorities[i]);
        ASSERT_EQ(effects[i], i);
    }
    ASSERT_EQ(sound.Play(effects[0], true), 0);
    ASSERT_EQ(sound.Play(effects[1], true), 1);
    ASSERT_EQ(sound.Play(effects[2], true), 2);
    // Buffers are remembered because voice indices shift when a record is taken out of the middle.
    IDirectSoundBuffer8* first = sound.GetVoice(0)->buffer;
    IDirectSoundBuffer8* third = sound.GetVoice(2)->buffer;

    // Priority 3 takes the first priority-2 voice; the others keep their order.
    ASSERT_EQ(sound.Play(effects[3], true), 2);
    ASSERT_EQ(sound.GetVoiceCount(), 3u);
    EXPECT_EQ(sound.GetVoice(0)->buffer, first);
    EXPECT_EQ(sound.GetVoice(1)->buffer, third);
    EXPECT_EQ(sound.GetVoice(2)->priority, 3);

    // Equal priority never takes a voice, nor does priority 0.
    EXPECT_EQ(sound.Play(effects[1], true), -1);
    EXPECT_EQ(sound.Play(effects[4], true), -1);
    EXPECT_EQ(sound.GetVoiceCount(), 3u);

    // The list was 4, 2, 3 and becomes 4, 3, 3: the remaining 2 is taken and the new voice goes to
    // the end. The next try with priority 3 finds nothing lower and is refused.
    ASSERT_EQ(sound.Play(effects[3], true), 2);
    EXPECT_EQ(sound.GetVoice(1)->priority, 3);
    EXPECT_EQ(sound.Play(effects[3], true), -1);
    // The voices left in the list are looping and must not have been disturbed by the refusals.
    for (int v = 0; v < 3; ++v)
        EXPECT_TRUE(Sounding(sound, v)) << v;
}

TEST_F(SoundSystem, LimitCountsRecordsNotSoundingVoices)
{
    // Two records are the limit, and both are filled by the short effect.
    ASSERT_EQ(Start(2), S_OK);
    WriteTone("short.sfx", 0.02);
    WriteTone("zero.sfx", 0.02, 600.0);
    WriteTone("high.sfx", 0.02, 800.0);
    int shortOne = sound.AddSound("short.sfx", false, 1);
    int zero = sound.AddSound("zero.sfx", false, 0);
    int high = sound.AddSound("high.sfx", false, 5);
    ASSERT_EQ(sound.Play(shortOne, false), 0);
    ASSERT_EQ(sound.Play(shortOne, false), 1);
    ASSERT_TRUE(WaitFor([&] { return !Sounding(sound, 0) && !Sounding(sound, 1); }, 3.0));
    // Both have finished but are not swept yet.
    EXPECT_EQ(sound.Play(zero, false), -1);
    // Priority 5 beats 1, so the older record is removed, the other moves to index 0 and the new
    // voice gets index 1.
    EXPECT_EQ(sound.Play(high, false), 1);
    EXPECT_EQ(sound.GetVoiceCount(), 2u);
}

TEST_F(SoundSystem, UpdateFreesOneFinishedVoicePerCall)
{
    ASSERT_EQ(Start(), S_OK);
    WriteTone("loop.sfx", 0.05);
    WriteTone("short.sfx", 0.02, 600.0);
    int loop = sound.AddSound("loop.sfx", false, 1);
    int shortOne = sound.AddSound("short.sfx", false, 1);
    ASSERT_EQ(sound.Play(loop, true), 0);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(sound.Play(shortOne, false), i);
    ASSERT_TRUE(WaitFor([&] { return !Sounding(sound, 1) && !Sounding(sound, 2) && !Sounding(sound, 3); }, 3.0));
    // Four records at first. Three calls remove one finished voice each, and the fourth finds only
    // the loop, which stays.
    const size_t after[] = {3, 2, 1, 1};
    for (size_t expected : after) {
        sound.Update();
        EXPECT_EQ(sound.GetVoiceCount(), expected);
    }
    EXPECT_TRUE(Sounding(sound, 0));

    // Voices a scene switch killed are dead records: one pass erases them all.
    ASSERT_EQ(sound.Play(shortOne, false), 1);
    // The records outlive the call with null buffers, so indices handed out earlier do not shift
    // yet.
    sound.ReleaseAll();
    EXPECT_EQ(sound.GetVoiceCount(), 2u);
    EXPECT_EQ(sound.GetVoice(0)->buffer, nullptr);
    sound.Update();
    EXPECT_EQ(sound.GetVoiceCount(), 0u);
}

TEST_F(SoundSystem, SceneSwitchReadsTheFileAgainAtTheNextPlay)
{
    ASSERT_EQ(Start(), S_OK);
    WriteTone("tone.sfx", 0.1);
    int effect = sound.AddSound("tone.sfx", false, 1);
    // 0.1 s at 44100 frames a second and 2 bytes a frame is 8820 bytes.
    EXPECT_EQ(sound.GetEffect(effect)->sampleBytes, 8820u);
    sound.ReleaseAll();
    // The samples are dropped but the record stays, so the effect's index is still good for the
    // play below.
    EXPECT_EQ(sound.GetEffect(effect)->samples, nullptr);

    // Half the length, so the size of 4410 bytes below proves that the new file was read and not
    // an old copy.
    WriteTone("tone.sfx", 0.05);
    EXPECT_EQ(sound.Play(effect, false), 0);
    EXPECT_EQ(sound.GetEffect(effect)->sampleBytes, 4410u);
    EXPECT_NE(sound.GetEffect(effect)->samples, nullptr);

    struct Case {
        const char* what;
        const char* content; // null: the file is removed
    } cases[] = {{"file gone", nullptr}, {"file damaged", "RIFF and nothing more"}};
    for (const Case& c : cases) {
        sound.ReleaseAll();
        // Clears the records left by ReleaseAll, so a count of 0 below means that the failed play
        // added none.
        sound.Update();
        std::filesystem::remove("tone.sfx");
        if (c.content)
            VEY::Test::WriteFileText("tone.sfx", c.content);
        EXPECT_EQ(sound.Play(effect, false), -1) << c.what;
        EXPECT_EQ(sound.GetVoiceCount(), 0u) << c.what;
        // The effect stays registered although its file cannot be loaded.
        EXPECT_EQ(sound.GetEffectCount(), 1u) << c.what;
    }
}

TEST_F(SoundSystem, EffectVolumeSetsTheLaterVoices)
{
    // 10^(v/2000) by hand: -600 is 0.5012, -2000 is 0.1.
    struct Case {
        LONG volume;
        double gain;
    } cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}};
    ASSERT_EQ(Start(), S_OK);
    WriteTone("tone.sfx", 0.05);
    int effect = sound.AddSound("tone.sfx", false, 1);
    for (const Case& c : cases) {
        // Takes effect for the voice started next. Each voice plays out before the next case, so
        // the bursts in the capture stand in the order of the cases.
        sound.SetEffectVolume(effect, c.volume);
        int voice = sound.Play(effect, false);
        ASSERT_EQ(voice, 0);
        ASSERT_TRUE(WaitFor([&] { return !Sounding(sound, voice); }, 3.0));
        sound.Update();
    }
    // A playing voice's own volume.
    ASSERT_EQ(sound.Play(effect, true), 0);
    // Works on the running voice alone; the effect still has the -2000 of the last case.
    sound.SetVoiceVolume(0, -1234);
    LONG volume = 0;
    ASSERT_EQ(sound.GetVoice(0)->buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -1234);
    sound.StopVoice(0);
    EXPECT_FALSE(Sounding(sound, 0));
    // Stopping silences the voice but does not remove its record.
    EXPECT_EQ(sound.GetVoiceCount(), 1u);

    Capture c;
    ASSERT_TRUE(Finish(c));
    std::vector<Burst> bursts = FindBursts(c.left, 0.005f);
    // The looping voice at the end can add bursts of its own, so there may be more than the three
    // cases.
    ASSERT_GE(bursts.size(), std::size(cases));
    // Gains are measured against the first burst, played at full volume, so the overall output
    // level does not matter. Each may be off by 2 percent of its expected value.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(bursts[i].peak / bursts[0].peak, cases[i].gain, 0.02 * cases[i].gain) << i;
}

// Direct3D's axes: x right, y up, z forward.
TEST_F(SoundSystem, PlacedEffectsComeFromTheirSide)
{
    struct Case {
        const char* what;
        D3DVECTOR source;
        D3DVECTOR front;
        // Turning the listener round swaps the sides: facing -z with y up, its right hand points
        // to -x, so a source at +x is on the left.
        int louder; // -1 left, 1 right
    } cases[] = {
        {"facing +z, source at +x", {5, 0, 0}, {0, 0, 1}, 1},
        {"facing +z, source at -x", {-5, 0, 0}, {0, 0, 1}, -1},
        {"facing -z, source at +x", {5, 0, 0}, {0, 0, -1}, -1},
    };
    WriteTone("tone.sfx", 0.05);
    for (const Case& c : cases) {
        // Each case opens and closes its own device, so the capture it reads holds a single
        // placement.
        veySound placed;
        ASSERT_EQ(placed.Initialize(Host(), 8, false, false), S_OK) << c.what;
        int effect = placed.AddSound("tone.sfx", true, 1);
        placed.SetEffectPosition(effect, c.source);
        placed.SetEffectDistances(effect, 10.0f, 1e9f); // inside the minimum: no loss by distance
        IDirectSound3DListener* listener = placed.GetListener();
        ASSERT_NE(listener, nullptr);
        listener->SetPosition(0, 0, 0, DS3D_DEFERRED);
        listener->SetOrientation(c.front.x, c.front.y, c.front.z, 0, 1, 0, DS3D_DEFERRED);
        // The two deferred settings above take hold together here, before the sound starts.
        listener->CommitDeferredSettings();
        int voice = placed.Play(effect, false);
        ASSERT_EQ(voice, 0) << c.what;
        EXPECT_NE(placed.GetVoice(voice)->buffer3D, nullptr);
        ASSERT_TRUE(WaitFor([&] { return !Sounding(placed, voice); }, 3.0));
        placed.Shutdown();

        Capture capture;
        ASSERT_TRUE(ReadCapture(capture));
        float l = Peak(capture.left, 0, capture.left.size());
        float r = Peak(capture.right, 0, capture.right.size());
        // Rules out near silence, where the ratio of the two sides would mean nothing.
        ASSERT_GT(l + r, 0.1f) << c.what;
        if (c.louder < 0)
            EXPECT_GT(l, 1.5f * r) << c.what;
        else
            EXPECT_GT(r, 1.5f * l) << c.what;
    }
}

TEST_F(SoundSystem, VoicePositionMovesAtTheListenersCommit)
{
    struct Case {
        const char* what;
        bool commit;
        int endsLouder; // -1 left, 1 right
    } cases[] = {{"committed", true, 1}, {"deferred and never committed", false, -1}};
    WriteTone("tone.sfx", 0.05);
    for (const Case& c : cases) {
        veySound placed;
        ASSERT_EQ(placed.Initialize(Host(), 8, false, false), S_OK) << c.what;
        int effect = placed.AddSound("tone.sfx", true, 1);
        // The sound starts on the left in both cases; only a committed move can bring it to the
        // right.
        placed.SetEffectPosition(effect, D3DVECTOR{-5, 0, 0});
        placed.SetEffectDistances(effect, 10.0f, 1e9f);
        // Looped, because the tone lasts 50 ms and has to sound through both 100 ms pauses.
        int voice = placed.Play(effect, true);
        ASSERT_EQ(voice, 0) << c.what;
        Pause(100);
        // Waits for the listener's commit, so without one the voice stays where it is.
        placed.SetVoicePosition(voice, D3DVECTOR{5, 0, 0});
        placed.SetVoiceVelocity(voice, D3DVECTOR{0, 0, 0});
        if (c.commit)
            placed.GetListener()->CommitDeferredSettings();
        Pause(100);
        placed.StopVoice(voice);
        placed.Shutdown();

        Capture capture;
        ASSERT_TRUE(ReadCapture(capture));
        std::vector<float> both(capture.left.size());
        // The two sides are added up because the sound may change sides, and its full extent could
        // be missed in one channel.
        for (size_t i = 0; i < both.size(); ++i)
            both[i] = std::fabs(capture.left[i]) + std::fabs(capture.right[i]);
        // Hides the fixture's sound, which this test never starts.
        std::vector<Burst> sound = FindBursts(both);
        ASSERT_FALSE(sound.empty()) << c.what;
        // From the first burst to the last, so a short dip within the loop does not cut the
        // measured stretch.
        size_t begin = sound.front().begin;
        size_t end = sound.back().end;
        // Two pauses of 100 ms give about 8820 frames. More than 6000 also keeps the two
        // 1764-frame windows below well apart.
        ASSERT_GT(end - begin, 6000u) << c.what;
        // The first and last 40 ms.
        EXPECT_GT(Peak(capture.left, begin, begin + 1764), 1.5f * Peak(capture.right, begin, begin + 1764)) << c.what;
        float l = Peak(capture.left, end - 1764, end);
        float r = Peak(capture.right, end - 1764, end);
        if (c.endsLouder < 0)
            EXPECT_GT(l, 1.5f * r) << c.what;
        else
            EXPECT_GT(r, 1.5f * l) << c.what;
    }
}

TEST_F(SoundSystem, StereoEffectAskedFor3DPlaysIn2D)
{
    ASSERT_EQ(Start(), S_OK);
    WriteWave16("wide.sfx", 2, std::vector<int16_t>(882, 1000));
    int effect = sound.AddSound("wide.sfx", true, 1);
    int voice = sound.Play(effect, false);
    ASSERT_EQ(voice, 0);
    EXPECT_NE(sound.GetVoice(voice)->buffer, nullptr);
    EXPECT_EQ(sound.GetVoice(voice)->buffer3D, nullptr);
    // The voice has no 3D buffer to move, and the call has to cope with that.
    sound.SetVoicePosition(voice, D3DVECTOR{1, 2, 3});
}

TEST_F(SoundSystem, FailedStartIsToldOnTheConsole)
{
    ASSERT_EQ(Start(), S_OK);
    // A sound of 24-bit samples: the header is sound, the device takes no such buffer.
    std::vector<int16_t> words(96, 0);
    // 96 words are 192 bytes, which divide evenly into 64 frames of the 3-byte size patched in
    // below.
    WriteWave16("deep.sfx", 1, words);
    std::vector<BYTE> bytes = VEY::Test::ReadFileBytes("deep.sfx");
    // Both patched bytes are the low halves of 16-bit fields whose high halves are already 0.
    bytes[32] = 3;  // block align
    bytes[34] = 24; // bits per sample
    VEY::Test::WriteFileText("deep.sfx", std::string(bytes.begin(), bytes.end()));
    int effect = sound.AddSound("deep.sfx", false, 1);
    // Registering looks only at the header and the length, so the unusual format is not refused
    // before the play.
    ASSERT_EQ(effect, 0);
    EXPECT_EQ(sound.Play(effect, false), -1);
    EXPECT_EQ(sound.GetVoiceCount(), 0u);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].first, "Failed to create the initial sound buffer.");
    EXPECT_EQ(console[0].second, 0xFFFFFFFFu);

    // Removes the failure line, so the version text is checked on its own.
    console.clear();
    sound.PrintVersion();
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].first, "VEYSound v1.3");
    EXPECT_EQ(console[0].second, 0xFFFFFFB8u);
}

TEST_F(SoundSystem, StartUpLogsItsStepsAndLimit)
{
    struct Case {
        const char* what;
        bool hardware;
        // 100000 is meant to be more than a card offers: software mode keeps it as the limit,
        // hardware mode must lower it.
        UINT channels;
        const char* modeLine;
        const char* limitLine; // null: none
        bool limited;
    } cases[] = {
        {"software", false, 100000, "Software mode.", nullptr, false},
        {"hardware within the card", true, 7, "Forcing hardware mode.", "Maximum Buffer Channels: 7", false},
        {"hardware beyond the card", true, 100000, "Forcing hardware mode.", "HW Limited Max Buffers: ", true},
    };
    WriteTone("tone.sfx", 0.02);
    for (const Case& c : cases) {
        // A fresh log for each case, so a search cannot match a line from an earlier one. It is
        // declared before the sound, which holds a pointer to it.
        veyHtmlLog caseLog;
        veySound s;
        ASSERT_EQ(s.Initialize(veySoundHost{&caseLog, TestWindow(), nullptr}, c.channels, c.hardware, false), S_OK)
            << c.what;
        std::string body = caseLog.GetBody();
        EXPECT_NE(body.find("DirectSound/DirectMusic Initialization"), std::string::npos) << c.what;
        EXPECT_NE(body.find(c.modeLine), std::string::npos) << c.what;
        EXPECT_NE(body.find("Created and initialized the DirectSound8 Interface."), std::string::npos) << c.what;
        EXPECT_NE(body.find("Audio card NOT certified for DirectSound."), std::string::npos) << c.what;
        EXPECT_NE(body.find("Created 3D Listener."), std::string::npos) << c.what;
        EXPECT_FALSE(s.IsCertified());
        if (c.limitLine) {
            EXPECT_NE(body.find(c.limitLine), std::string::npos) << c.what;
        } else {
            // In software mode nothing may be logged about a limit at all.
            EXPECT_EQ(body.find("Maximum Buffer Channels"), std::string::npos) << c.what;
            EXPECT_EQ(body.find("HW Limited"), std::string::npos) << c.what;
        }
        if (c.limited)
            EXPECT_LT(s.GetVoiceLimit(), c.channels) << c.what;
        else
            EXPECT_EQ(s.GetVoiceLimit(), c.channels) << c.what;
        EXPECT_NE(body.find("Set cooperative level to DSSCL_PRIORITY."), std::string::npos) << c.what;
        // The section is closed: a line after it stands at the top level.
        caseLog.AddLine("after");
        EXPECT_NE(caseLog.GetBody().find("after<br />"), std::string::npos) << c.what;
        EXPECT_EQ(s.Play(s.AddSound("tone.sfx", false, 1), false), 0) << c.what;
        s.Shutdown();
    }
}

TEST_F(SoundSystem, CooperativeLevelRefusedIsLoggedAndNotFatal)
{
    // The device refuses a missing window.
    ASSERT_EQ(sound.Initialize(veySoundHost{&log, nullptr, nullptr}, 4, false, false), S_OK);
    EXPECT_TRUE(Logged("Failed to set cooperative level to DSSCL_PRIORITY."));
    // This step comes from the same start-up, which was not broken off by the refusal.
    EXPECT_TRUE(Logged("Created 3D Listener."));
    WriteTone("tone.sfx", 0.02);
    EXPECT_EQ(sound.Play(sound.AddSound("tone.sfx", false, 1), false), 0);
}

TEST_F(SoundSystem, WithoutADeviceEverythingWorksSilently)
{
    // The wave output cannot open its file when a folder stands in its place.
    const std::string& wave = CapturePath();
    // The path must be free first, because mkdir fails where something already stands.
    std::filesystem::remove(wave);
    ASSERT_EQ(mkdir(wave.c_str(), 0755), 0);
    veySoundSettings settings;
    settings.music = true;
    settings.effectsOn = true;
    settings.musicOn = true;
    EXPECT_EQ(sound.Initialize(Host(), settings), E_FAIL);
    // The folder was needed only while the device was being opened; the sound stays without a
    // device from here on.
    rmdir(wave.c_str());
    EXPECT_TRUE(Logged("Failed creating DSound Interface."));
    EXPECT_EQ(sound.GetDirectSound(), nullptr);
    EXPECT_EQ(sound.GetListener(), nullptr);
    EXPECT_EQ(sound.GetPerformance(), nullptr);

    WriteTone("tone.sfx", 0.02);
    WriteTone("song.wav", 0.02);
    int effect = sound.AddSound("tone.sfx", true, 1);
    EXPECT_EQ(effect, 0);
    // A registered effect, a negative index and one past the end. None of the calls below may fail
    // badly on any of them.
    for (int index : {effect, -1, 7}) {
        EXPECT_EQ(sound.Play(index, false), -1);
        sound.SetEffectPosition(index, D3DVECTOR{1, 2, 3});
        sound.SetEffectVelocity(index, D3DVECTOR{1, 2, 3});
        sound.SetEffectDistances(index, 2.0f, 3.0f);
        sound.SetEffectCone(index, 90, 180, -100, D3DVECTOR{0, 0, 1});
        sound.SetEffectVolume(index, -100);
        sound.SetVoicePosition(index, D3DVECTOR{1, 2, 3});
        sound.SetVoiceVelocity(index, D3DVECTOR{1, 2, 3});
        sound.SetVoiceVolume(index, -100);
        sound.StopVoice(index);
        EXPECT_FALSE(sound.IsValidVoice(index));
        EXPECT_FALSE(sound.IsMusicPlaying(index));
        EXPECT_FALSE(sound.IsStreamPlaying(index));
        sound.StopMusic(index);
        sound.StopStream(index);
    }
    // Settings are kept in the effect's record even though there is no device to apply them to.
    EXPECT_EQ(sound.GetEffect(effect)->params3D.flMinDistance, 2.0f);
    EXPECT_EQ(sound.GetEffect(effect)->volume, -100);
    int song = sound.AddMusic("song.wav");
    EXPECT_TRUE(FAILED(sound.PlayMusic(song, 0)));
    // An index without a record gives 0, while a registered song that cannot be played gives a
    // failure code.
    EXPECT_EQ(sound.PlayMusic(-1, 0), 0);
    sound.Update();
    sound.ReleaseAll();
    EXPECT_TRUE(console.empty());
    EXPECT_EQ(sound.Shutdown(), 0);
    // A second Shutdown finds nothing left to do and gives the same answer.
    EXPECT_EQ(sound.Shutdown(), 0);
}

TEST_F(SoundSystem, SetUpFailingPartWayStillAppliesThePlayersSwitches)
{
    // No "base" folder: the music part cannot set its search folder after the device is made.
    struct Case {
        // The four pairs of switches are all tried, so neither one can be mistaken for a default
        // or for the other.
        bool musicOn;
        bool effectsOn;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    WriteTone("tone.sfx", 0.02);
    for (const Case& c : cases) {
        veyHtmlLog caseLog;
        veySound s;
        veySoundSettings settings;
        settings.music = true;
        settings.musicOn = c.musicOn;
        settings.effectsOn = c.effectsOn;
        EXPECT_EQ(s.Initialize(veySoundHost{&caseLog, TestWindow(), nullptr}, settings), E_FAIL);
        EXPECT_NE(caseLog.GetBody().find("Failed setting search directory: "), std::string::npos);
        // The device was made before the music part failed and is kept, although Initialize
        // returned E_FAIL.
        EXPECT_NE(s.GetDirectSound(), nullptr);
        EXPECT_EQ(s.IsMusicEnabled(), c.musicOn);
        EXPECT_EQ(s.AreEffectsEnabled(), c.effectsOn);
        int effect = s.AddSound("tone.sfx", false, 1);
        // Gives a voice exactly when effects are switched on, so effects remain usable after the
        // failed start.
        EXPECT_EQ(s.Play(effect, false) >= 0, c.effectsOn);
        EXPECT_EQ(s.Shutdown(), 0);
    }
}

TEST_F(SoundSystem, MusicAndStreamsFollowTheMusicSwitch)
{
    // Made before Start, because the music part takes this folder as its search folder and fails
    // without it.
    std::filesystem::create_directory("base");
    WriteWave16("base/song.wav", 2, Tone16(441.0, 0.1, 0.5));
    WriteWave16("base/stream.wav", 2, Tone16(441.0, 0.1, 0.5));
    ASSERT_EQ(Start(8, false, true), S_OK);
    EXPECT_TRUE(Logged("Set search directory: "));
    ASSERT_NE(sound.GetPerformance(), nullptr);
    ASSERT_NE(sound.GetLoader(), nullptr);

    // Song names are looked up inside "base", while stream names carry the folder themselves, as
    // below.
    int song = sound.AddMusic("Song.WAV");
    EXPECT_EQ(sound.AddMusic("song.wav"), song);
    // Names match whatever their case or kind of slash. No such file exists, so registering does
    // not look for it; a missing song shows only when it is played.
    EXPECT_EQ(sound.AddMusic("Sub\\Tune.mid"), sound.AddMusic("sub/TUNE.MID"));
    int stream = sound.AddStream("Base\\Stream.wav");
    EXPECT_EQ(sound.AddStream("base/stream.WAV"), stream);

    sound.SetMusicEnabled(false);
    // With the switch off a play reports 0, not a failure, and starts nothing.
    EXPECT_EQ(sound.PlayMusic(song, 0), 0);
    EXPECT_FALSE(sound.IsMusicPlaying(song));
    EXPECT_EQ(sound.PlayStream(stream), 0);
    EXPECT_FALSE(sound.IsStreamPlaying(stream));

    sound.SetMusicEnabled(true);
    ASSERT_EQ(sound.PlayMusic(song, 0), S_OK);
    EXPECT_TRUE(sound.IsMusicPlaying(song));
    EXPECT_TRUE(WaitFor([&] { return !sound.IsMusicPlaying(song); }, 3.0));
    // A song that has played to its end can be started again without being registered anew.
    ASSERT_EQ(sound.PlayMusic(song, 0), S_OK);
    sound.StopMusic(song);
    EXPECT_FALSE(sound.IsMusicPlaying(song));
    EXPECT_TRUE(FAILED(sound.PlayMusic(sound.AddMusic("none.wav"), 0)));

    ASSERT_EQ(sound.PlayStream(stream), S_OK);
    EXPECT_TRUE(sound.IsStreamPlaying(stream));
    EXPECT_TRUE(WaitFor([&] { return !sound.IsStreamPlaying(stream); }, 3.0));
    EXPECT_TRUE(FAILED(sound.PlayStream(sound.AddStream("none.wav"))));

    // A scene switch lets go of both; the next play loads them again.
    sound.ReleaseAll();
    EXPECT_FALSE(sound.IsMusicPlaying(song));
    EXPECT_FALSE(sound.IsStreamPlaying(stream));
    ASSERT_EQ(sound.PlayMusic(song, 0), S_OK);
    EXPECT_TRUE(sound.IsMusicPlaying(song));

    Capture c;
    // Finish waits only for effect voices and there are none here, so the song just started may be
    // cut short. The check therefore asks only that some sound was captured.
    ASSERT_TRUE(Finish(c));
    EXPECT_FALSE(FindBursts(c.left).empty());
}
