/*
 * Plays generated wave files through a filter graph and checks the states, positions, events and
 * error codes the graph reports. Each test works in its own temporary folder, writes its input
 * there and drives a Graph through render, seek, run and stop, taking EC_COMPLETE as the sign of
 * the end. The first test also reads back the sound that was mixed, which works because the Graph
 * constructor directs the output into a capture file before anything is played. Tests that may
 * reach the media player call NullPlayerOutputs before they build a graph.
 */
#include "platform/com/comObject.h"
#include "platform/dshow/dshow.h"
#include "tests/platform/soundOutput.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace SoundTest;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// A graph and the interfaces the engine takes from it, released in the engine's order.
class Graph {
public:
    explicit Graph(bool video)
    {
        // Called for its side effect: the first call writes the sound library's configuration and
        // sets the environment that points to it, which has to happen before a sound device is
        // opened.
        CapturePath();
        // On failure every pointer stays null, so Ready() is false and the destructor has nothing
        // to release.
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&graph))))
            return;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
        graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        if (video)
            graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
    }

    // Each pointer is tested because construction may have stopped early or an interface may have
    // been refused. The graph itself goes last.
    ~Graph()
    {
        if (window)
            window->Release();
        if (position)
            position->Release();
        if (events)
            events->Release();
        if (control)
            control->Release();
        if (graph)
            graph->Release();
    }

    // The window is left out because it is asked for only with video; a test that needs it checks
    // it separately.
    bool Ready() const { return graph && control && events && position; }

    // Needs a graph that is Ready(). The result of RenderFile is passed on unchanged so tests can
    // compare exact codes.
    HRESULT Render(const char* name)
    {
        std::u16string wide = Utf8ToUtf16(name);
        return graph->RenderFile(wide.c_str(), nullptr);
    }

    // The next event within the time-out, or 0.
    LONG NextEvent(LONG ms)
    {
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // A time-out and a failure both end up as 0. A wait of 0 ms only polls the queue, which is
        // how tests check that no event is pending.
        if (events->GetEvent(&code, &p1, &p2, ms) != S_OK)
            return 0;
        // Some events carry allocated parameters, so they are freed here and only the code leaves
        // this method.
        events->FreeEventParams(code, p1, p2);
        return code;
    }

    OAFilterState State()
    {
        // -1 is no filter state, so a GetState that writes nothing shows up as a mismatch. The
        // zero time-out means a pending change of state is not waited for.
        OAFilterState s = -1;
        control->GetState(0, &s);
        return s;
    }

    REFTIME Position()
    {
        // Starts at -1 so that a call that fails cannot pass for position 0.
        REFTIME t = -1;
        position->get_CurrentPosition(&t);
        return t;
    }

    REFTIME Duration()
    {
        REFTIME t = -1;
        position->get_Duration(&t);
        return t;
    }

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IMediaPosition* position = nullptr;
    IVideoWindow* window = nullptr;
};

// Interleaved stereo with a 441 Hz tone at half amplitude on the left (even indices) and silence
// on the right (odd indices). Sound that leaks or is mixed across channels then shows on the
// right.
std::vector<int16_t> LeftTone(double seconds)
{
    std::vector<int16_t> mono = Tone16(441.0, seconds, 0.5);
    std::vector<int16_t> stereo(mono.size() * 2, 0);
    for (size_t i = 0; i < mono.size(); ++i)
        stereo[i * 2] = mono[i];
    return stereo;
}

// The media player's outputs go nowhere in tests.
void NullPlayerOutputs()
{
    // The last argument replaces a value already set in the environment.
    setenv("VEY_MPV_OPTIONS", "vo=null,ao=null", 1);
}

} // namespace

TEST(FilterGraph, SoundFileStreamPlaysToItsEndAndAgain)
{
    ScopedTempDir dir;
    WriteWave16("stream.wav", 2, LeftTone(0.1));
    {
        // The graph lives in an inner block so that it is released before the capture is read.
        Graph g(false);
        ASSERT_TRUE(g.Ready());
        // The file was written as stream.wav, so on a case-sensitive file system this passes only
        // if the name is found regardless of case.
        ASSERT_EQ(g.Render("Stream.WAV"), S_OK);
        EXPECT_NEAR(g.Duration(), 0.1, 1e-6);
        EXPECT_EQ(g.State(), State_Stopped);
        EXPECT_EQ(g.NextEvent(0), 0);
        for (int round = 0; round < 2; ++round) {
            // The position stays at the end after a finished run, so without this seek the second
            // round would have nothing left to play.
            ASSERT_EQ(g.position->put_CurrentPosition(0.0), S_OK);
            ASSERT_EQ(g.control->Run(), S_OK);
            EXPECT_EQ(g.State(), State_Running);
            EXPECT_LT(g.Position(), g.Duration());
            ASSERT_EQ(g.NextEvent(3000), EC_COMPLETE) << round;
            // As on the platform the graph stays running at the end; the position tells.
            EXPECT_EQ(g.State(), State_Running);
            EXPECT_NEAR(g.Position(), g.Duration(), 1e-6);
            ASSERT_EQ(g.control->Stop(), S_OK);
            EXPECT_EQ(g.State(), State_Stopped);
        }
    }
    Capture capture;
    ASSERT_TRUE(ReadCapture(capture));
    std::vector<Burst> bursts = FindBursts(capture.left);
    // One burst for each of the two rounds; a lost or merged run changes the count.
    ASSERT_EQ(bursts.size(), 2u);
    for (const Burst& b : bursts) {
        // The tolerance of 100 frames covers the quiet edges of the tone that fall below the burst
        // threshold.
        EXPECT_NEAR((double)b.Length(), 0.1 * kRate, 100.0);
        EXPECT_NEAR(b.peak, 0.5f, 0.01f);
    }
    EXPECT_LT(Peak(capture.right, 0, capture.right.size()), 0.001f);
}

TEST(FilterGraph, StopKeepsThePlaceForTheNextRun)
{
    ScopedTempDir dir;
    WriteWave16("long.wav", 2, LeftTone(0.4));
    Graph g(false);
    ASSERT_TRUE(g.Ready());
    ASSERT_EQ(g.Render("long.wav"), S_OK);
    // Seeking has to work on a graph that has never run, and the new place has to read back at
    // once.
    ASSERT_EQ(g.position->put_CurrentPosition(0.3), S_OK);
    EXPECT_NEAR(g.Position(), 0.3, 1e-6);
    ASSERT_EQ(g.control->Run(), S_OK);
    // A tenth of a second is left from 0.3 s.
    ASSERT_EQ(g.NextEvent(3000), EC_COMPLETE);
    ASSERT_EQ(g.control->Stop(), S_OK);
    // From 0.1 s there are 0.3 s left, so the 100 ms sleep below ends in the middle of the clip.
    ASSERT_EQ(g.position->put_CurrentPosition(0.1), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(g.control->Pause(), S_OK);
    EXPECT_EQ(g.State(), State_Paused);
    REFTIME paused = g.Position();
    // The ideal value is 0.1 + 0.1 = 0.2 s. The lower bound allows 50 ms of start-up delay, the
    // upper one is the clip's end.
    EXPECT_GT(paused, 0.15);
    EXPECT_LT(paused, 0.4);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Exact equality on purpose: a paused position may not drift at all.
    EXPECT_EQ(g.Position(), paused);
    EXPECT_EQ(g.NextEvent(0), 0);
}

TEST(FilterGraph, MissingOrDamagedFilesFailCleanly)
{
    NullPlayerOutputs();
    ScopedTempDir dir;
    WriteFileText("noise.wav", "RIFF\x10\x00\x00\x00WAVE but nothing playable follows");
    // A file that does not exist and a file that cannot be played must give different codes, and
    // asking for the video window must not change either of them.
    struct Case {
        const char* name;
        bool video;
        HRESULT result;
    } cases[] = {
        {"missing.wav", false, VFW_E_NOT_FOUND},
        {"missing.avi", true, VFW_E_NOT_FOUND},
        {"noise.wav", false, VFW_E_UNSUPPORTED_STREAM},
        {"noise.wav", true, VFW_E_UNSUPPORTED_STREAM},
    };
    for (const Case& c : cases) {
        Graph g(c.video);
        ASSERT_TRUE(g.Ready());
        EXPECT_EQ(g.Render(c.name), c.result) << c.name;
        // Nothing was built: running plays nothing and the position stays at 0.
        EXPECT_EQ(g.control->Run(), S_OK);
        EXPECT_EQ(g.Duration(), 0.0);
        EXPECT_EQ(g.NextEvent(0), 0);
    }
}

TEST(MediaPlayer, ShortAudioFilePlaysToItsEnd)
{
    NullPlayerOutputs();
    ScopedTempDir dir;
    WriteWave16("clip.wav", 2, LeftTone(0.2));
    Graph g(true);
    ASSERT_TRUE(g.Ready());
    ASSERT_NE(g.window, nullptr);
    // The window calls come before Render, so they have to succeed while no file is loaded.
    EXPECT_EQ(g.window->put_AutoShow(OAFALSE), S_OK);
    EXPECT_EQ(g.window->SetWindowPosition(0, 0, 640, 480), S_OK);
    ASSERT_EQ(g.Render("clip.wav"), S_OK);
    EXPECT_NEAR(g.Duration(), 0.2, 0.01);
    EXPECT_EQ(g.window->put_Visible(OATRUE), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    LONG code = 0;
    // Other events may arrive before the end and are skipped. A wait of 5 s without an event gives
    // 0 and ends the loop, so a lost EC_COMPLETE fails the check below instead of hanging the
    // test.
    while ((code = g.NextEvent(5000)) != 0 && code != EC_COMPLETE) {
    }
    ASSERT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(g.State(), State_Running);
    EXPECT_NEAR(g.Position(), g.Duration(), 0.01);
    EXPECT_EQ(g.control->Stop(), S_OK);
    EXPECT_EQ(g.State(), State_Stopped);
}

TEST(MediaPlayer, ClipEndsAlsoWhenRunAfterThePlayerHasSettled)
{
    NullPlayerOutputs();
    ScopedTempDir dir;
    WriteWave16("clip.wav", 2, LeftTone(0.1));
    // Once the player has read the whole clip while paused, the end comes in the same turn as
    // the start, and the player's own notice of it is lost.
    for (int settleMs : {0, 300, 1000}) {
        // A new graph for each delay, so every round meets a freshly loaded clip.
        Graph g(true);
        ASSERT_TRUE(g.Ready());
        ASSERT_EQ(g.Render("clip.wav"), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        ASSERT_EQ(g.control->Run(), S_OK);
        LONG code = 0;
        while ((code = g.NextEvent(5000)) != 0 && code != EC_COMPLETE) {
        }
        EXPECT_EQ(code, EC_COMPLETE) << "run " << settleMs << " ms after loading";
        EXPECT_NEAR(g.Position(), g.Duration(), 0.01) << settleMs;
        // If the end were reported both by the player and by a substitute for its lost notice, the
        // second EC_COMPLETE would be found here.
        EXPECT_EQ(g.NextEvent(0), 0) << "the end is told once";
        EXPECT_EQ(g.control->Stop(), S_OK);
    }
}
