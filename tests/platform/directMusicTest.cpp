/*
 * Plays small sound files through the DirectMusic interfaces and measures what comes out. A
 * playing test writes a file into base, has Music load it as a segment, plays that to its end,
 * closes Music and only then reads the capture and looks for bursts of sound in it. The temporary
 * folder and base must exist before Music is built, because its constructor sets the loader's
 * search folder from the current directory. The remaining tests check that damaged files and calls
 * made too early fail and leave null pointers behind.
 */
#include "platform/com/comObject.h"
#include "platform/dmusic/dmusic.h"
#include "platform/dmusic/soundFont.h"
#include "tests/platform/soundOutput.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

using namespace SoundTest;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

HWND TestWindow()
{
    // A made-up handle that is merely not null. No window stands behind it, so it may be passed on
    // but never dereferenced.
    static HWND__* window = reinterpret_cast<HWND__*>(0x1000);
    return window;
}

// A 16-bit stereo tone on the left channel only, the right one silent.
std::vector<int16_t> LeftTone(double seconds)
{
    std::vector<int16_t> mono = Tone16(441.0, seconds, 0.5);
    // Samples are interleaved: frame i has its left sample at 2i and its right one at 2i + 1. The
    // vector starts as zeros and only the even places are filled, which leaves the right channel
    // silent.
    std::vector<int16_t> stereo(mono.size() * 2, 0);
    for (size_t i = 0; i < mono.size(); ++i)
        stereo[i * 2] = mono[i];
    return stereo;
}

// The engine's set-up: the device, then a performance on it and a loader looking in .\base.
class Music {
public:
    // Stops at the first step that fails and leaves the remaining members at their initial values.
    // A constructor can't return an error or use ASSERT, so a test must check Ready() before it
    // goes on.
    Music()
    {
        CapturePath();
        if (FAILED(DirectSoundCreate8(nullptr, &ds, nullptr)))
            return;
        ds->SetCooperativeLevel(TestWindow(), DSSCL_PRIORITY);
        if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                                    reinterpret_cast<void**>(&performance))))
            return;
        if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                    reinterpret_cast<void**>(&loader))))
            return;
        // InitAudio takes the address of an IDirectSound pointer, and the address of an
        // IDirectSound8 pointer doesn't convert to that, hence the extra variable.
        IDirectSound* device = ds;
        if (FAILED(performance->InitAudio(nullptr, &device, TestWindow(), DMUS_APATH_DYNAMIC_STEREO, 64,
                                          DMUS_AUDIOF_ALL, nullptr)))
            return;
        if (FAILED(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, TRUE, &path)))
            return;
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return;
        // A folder in the platform's own form with a Windows separator added, for example
        // /tmp/x\base. The loader has to cope with the mixture, as it does with .\base.
        std::u16string search = Utf8ToUtf16(std::string(cwd) + "\\base");
        searchResult = loader->SetSearchDirectory(GUID_DirectMusicAllTypes, search.data(), FALSE);
    }

    ~Music() { Close(); }

    // Copes with a Music that was only partly set up and may be called twice. Tests call it by
    // hand before they read the capture; the destructor then finds null pointers and does nothing.
    void Close()
    {
        // Playback is stopped and the performance shut down while the path, loader and device
        // still exist; the references are given back afterwards, the device's last.
        if (performance) {
            performance->Stop(nullptr, nullptr, 0, 0);
            performance->CloseDown();
        }
        if (path)
            path->Release();
        if (loader)
            loader->Release();
        if (performance)
            performance->Release();
        if (ds)
            ds->Release();
        path = nullptr;
        loader = nullptr;
        performance = nullptr;
        ds = nullptr;
    }

    // The path is the last object made, so if it is there the device and the performance are too.
    // The search folder is checked separately, and searchResult starts as a failure so that an
    // early return counts as not ready.
    bool Ready() const { return path && loader && searchResult == S_OK; }

    // The name is relative to the search folder. On success the caller owns the segment and must
    // release it.
    HRESULT Load(const char* name, IDirectMusicSegment8** segment)
    {
        std::u16string wide = Utf8ToUtf16(name);
        return loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide.data(),
                                          reinterpret_cast<void**>(segment));
    }

    // Only S_OK counts as playing; an error code reads as not playing, just like a segment that
    // has ended.
    bool Playing(IDirectMusicSegment8* segment) { return performance->IsPlaying(segment, nullptr) == S_OK; }

    // False if the segment can't be started or is still playing after the given number of seconds,
    // so a segment that never ends fails the test and doesn't hang it.
    bool PlayToEnd(IDirectMusicSegment8* segment, double seconds = 3.0)
    {
        if (FAILED(performance->PlaySegmentEx(segment, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr)))
            return false;
        return WaitFor([&] { return !Playing(segment); }, seconds);
    }

    IDirectSound8* ds = nullptr;
    IDirectMusicPerformance8* performance = nullptr;
    IDirectMusicLoader8* loader = nullptr;
    IDirectMusicAudioPath* path = nullptr;
    HRESULT searchResult = E_FAIL;
};

// Relative to the current directory, so it comes after the temporary folder and before Music:
// setting a search folder that doesn't exist fails.
void MakeBase()
{
    mkdir("base", 0755);
}

} // namespace

TEST(DirectMusic, SoundFileSegmentsPlayAtThePathsVolume)
{
    struct Case {
        LONG volume;
        float gain; // 10^(v/2000) by hand
    } cases[] = {{0, 1.0f}, {-600, 0.501187f}};
    ScopedTempDir dir;
    MakeBase();
    WriteWave16("base/Tone.wav", 2, LeftTone(0.08));
    Music music;
    ASSERT_TRUE(music.Ready());
    IDirectMusicSegment8* segment = nullptr;
    // The loader finds the file by its relative name in any letter case.
    ASSERT_EQ(music.Load("tone.WAV", &segment), S_OK);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->Download(music.performance), S_OK);
    EXPECT_FALSE(music.Playing(segment));
    for (const Case& c : cases) {
        // The volume is in hundredths of a decibel: -600 is -6 dB, and 10^(-600/2000) is about
        // 0.501. A tone with a peak of 0.5 should then arrive at about 0.25.
        ASSERT_EQ(music.path->SetVolume(c.volume, 0), S_OK);
        ASSERT_TRUE(music.PlayToEnd(segment)) << c.volume;
    }
    segment->Release();
    music.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    // One burst for each volume, in the order played. The count must be right before bursts and
    // cases are paired by index.
    ASSERT_EQ(bursts.size(), std::size(cases));
    for (size_t i = 0; i < bursts.size(); ++i) {
        // The file's channels reach the speakers unchanged but for the volume.
        EXPECT_NEAR(bursts[i].peak, 0.5f * cases[i].gain, 0.01f * cases[i].gain) << cases[i].volume;
        EXPECT_NEAR((double)bursts[i].Length(), 0.08 * kRate, 100.0);
    }
    EXPECT_LT(Peak(capture.right, 0, capture.right.size()), 0.001f);
}

TEST(DirectMusic, OggSegmentIsDecoded)
{
    ScopedTempDir dir;
    MakeBase();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* out = sf_open("base/tone.ogg", SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<int16_t> tone = Tone16(441.0, 0.12, 0.5);
    ASSERT_EQ(sf_write_short(out, tone.data(), (sf_count_t)tone.size()), (sf_count_t)tone.size());
    // Closing finishes the Ogg file, so it has to come before the loader opens it.
    sf_close(out);

    Music music;
    ASSERT_TRUE(music.Ready());
    IDirectMusicSegment8* segment = nullptr;
    ASSERT_EQ(music.Load("tone.ogg", &segment), S_OK);
    ASSERT_TRUE(music.PlayToEnd(segment));
    segment->Release();
    music.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left, 0.05f);
    ASSERT_FALSE(bursts.empty());
    const Burst& b = bursts.front();
    // A lossy copy: the level near 0.5, the pitch of 441 Hz (106 sign changes in 0.12 s).
    EXPECT_NEAR(b.peak, 0.5f, 0.08f);
    EXPECT_NEAR(ZeroCrossings(capture.left, b.begin, b.end), 2 * 441 * (double)b.Length() / kRate, 4.0);
    // The file has one channel, which must reach both speakers at the same level.
    EXPECT_NEAR(Peak(capture.right, b.begin, b.end), b.peak, 0.01f);
}

TEST(DirectMusic, RepeatsAndStop)
{
    ScopedTempDir dir;
    MakeBase();
    WriteWave16("base/tone.wav", 2, LeftTone(0.05));
    Music music;
    ASSERT_TRUE(music.Ready());
    IDirectMusicSegment8* segment = nullptr;
    ASSERT_EQ(music.Load("tone.wav", &segment), S_OK);
    // Two repeats mean three rounds in all.
    ASSERT_EQ(segment->SetRepeats(2), S_OK);
    ASSERT_TRUE(music.PlayToEnd(segment));
    // Again without end, until it is stopped.
    ASSERT_EQ(segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
    ASSERT_EQ(music.performance->PlaySegmentEx(segment, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), S_OK);
    // Long enough for five rounds of the 50 ms tone, so a segment that ignored the endless repeat
    // would have ended by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(music.Playing(segment));
    ASSERT_EQ(music.performance->StopEx(segment, 0, 0), S_OK);
    EXPECT_FALSE(music.Playing(segment));
    // Leaves time for silence after the stop. The last check needs at least 20 ms of it, kRate /
    // 50 frames, between the end of the second burst and the end of the capture.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    segment->Release();
    music.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    // Rounds that follow without a gap merge into one burst, so the two plays give exactly two; a
    // gap between rounds would show as more.
    ASSERT_EQ(bursts.size(), 2u);
    // Once and twice more: 150 ms without a gap; then at least the 250 ms waited.
    EXPECT_NEAR((double)bursts[0].Length(), 0.15 * kRate, 150.0);
    EXPECT_GT((double)bursts[1].Length(), 0.2 * kRate);
    EXPECT_LT(bursts[1].end + kRate / 50, capture.left.size());
}

TEST(DirectMusic, MissingOrDamagedFilesFailCleanly)
{
    ScopedTempDir dir;
    MakeBase();
    WriteFileText("base/noise.wav", "RIFF\x10\x00\x00\x00WAVEnot really a wave file");
    WriteFileText("base/empty.ogg", "");
    // A track that claims 256 bytes and holds two.
    const char cut[] = "MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\1\0\0\x90";
    // The length is given because the data holds zero bytes, and one is taken off for the
    // terminator that the literal adds.
    WriteFileText("base/cut.mid", std::string(cut, sizeof cut - 1));
    struct Case {
        const char* name;
        HRESULT result; // S_OK here: any failure
    } cases[] = {
        {"missing.wav", DMUS_E_LOADER_FAILEDOPEN},
        {"noise.wav", S_OK},
        {"empty.ogg", S_OK},
        {"cut.mid", S_OK},
    };
    Music music;
    ASSERT_TRUE(music.Ready());
    for (const Case& c : cases) {
        // Starts as a value that isn't null, so the check below proves that a failed load clears
        // the pointer.
        IDirectMusicSegment8* segment = reinterpret_cast<IDirectMusicSegment8*>(1);
        HRESULT hr = music.Load(c.name, &segment);
        EXPECT_TRUE(FAILED(hr)) << c.name;
        if (c.result != S_OK) {
            EXPECT_EQ(hr, c.result) << c.name;
        }
        EXPECT_EQ(segment, nullptr) << c.name;
    }
    std::u16string nowhere = Utf8ToUtf16("no such folder");
    EXPECT_TRUE(FAILED(music.loader->SetSearchDirectory(GUID_DirectMusicAllTypes, nowhere.data(), FALSE)));
}

TEST(DirectMusic, MidiPlaysWithTheSoundFont)
{
    if (FindGeneralMidiSoundFont().empty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    ScopedTempDir dir;
    MakeBase();
    // One track at 96 ticks a quarter (120 beats a minute): piano, middle C for 48 ticks = 0.25 s,
    // then all sound off so that no release tail lengthens the test.
    const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 19,
                                  0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x40,
                                  0x00, 0xB0, 0x78, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // The track header's length of 19 is the sum of its events, 3 + 4 + 4 + 4 + 4 bytes, and must
    // change with them. No event sets a tempo, so the default of 120 beats a minute holds.
    WriteFileText("base/note.mid", std::string(reinterpret_cast<const char*>(midi), sizeof midi));
    Music music;
    ASSERT_TRUE(music.Ready());
    IDirectMusicSegment8* segment = nullptr;
    ASSERT_EQ(music.Load("note.mid", &segment), S_OK);
    ASSERT_TRUE(music.PlayToEnd(segment, 5.0));
    segment->Release();
    music.Close();

    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left, 0.005f);
    ASSERT_FALSE(bursts.empty());
    // A fading note may fall below the threshold and rise again, giving several bursts, so the
    // time is taken from the start of the first to the end of the last.
    size_t heard = bursts.back().end - bursts.front().begin;
    EXPECT_GT(heard, (size_t)(0.15 * kRate));
    EXPECT_LT(heard, (size_t)(0.6 * kRate));
}

TEST(DirectMusic, AMidiFileIsCheckedWithoutReadingItWhole)
{
    if (FindGeneralMidiSoundFont().empty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    ScopedTempDir dir;
    MakeBase();
    // Two tracks announced, one there: a 256 MB track of nothing (a hole in the file).
    const uint32_t track = 256u << 20;
    const unsigned char head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 2, 0, 96, 'M', 'T', 'r', 'k',
                                  (unsigned char)(track >> 24), (unsigned char)(track >> 16), (unsigned char)(track >> 8),
                                  (unsigned char)track};
    WriteFileText("base/hole.mid", std::string(reinterpret_cast<const char*>(head), sizeof head));
    // Lengthens the file without writing: the added part reads as zeros and takes up no space on
    // file systems that support holes.
    ASSERT_EQ(truncate("base/hole.mid", (off_t)sizeof head + track), 0);
    Music music;
    ASSERT_TRUE(music.Ready());
    rusage before{};
    // Taken after the set-up, so the memory Music itself needs isn't counted. ru_maxrss is a peak
    // that never falls, so even a buffer freed before the load returns would show.
    getrusage(RUSAGE_SELF, &before);
    IDirectMusicSegment8* segment = nullptr;
    // To notice that the second track is missing, the loader must skip the first by its stated
    // length. The limit below is 32 MB, an eighth of that track.
    EXPECT_TRUE(FAILED(music.Load("hole.mid", &segment)));
    EXPECT_EQ(segment, nullptr);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Kilobytes: the chunk headers are read, never the track.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024);
    music.Close();
}

TEST(DirectMusic, PerformanceNeedsItsAudio)
{
    IDirectMusicPerformance8* performance = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&performance)),
              S_OK);
    // Not null at first, as above: without InitAudio the call must fail and also clear the
    // pointer.
    IDirectMusicAudioPath* path = reinterpret_cast<IDirectMusicAudioPath*>(1);
    EXPECT_TRUE(FAILED(performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, TRUE, &path)));
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(performance->IsPlaying(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(performance->CloseDown(), S_OK);
    // The count reaches zero, so the failed calls before it kept no reference to the performance.
    EXPECT_EQ(performance->Release(), 0u);
}
