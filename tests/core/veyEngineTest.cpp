/*
 * Starts real engines against a recording Direct3D device and compares what they leave behind: the
 * calls a scene received, the calls the device received, the message boxes raised, and the log and
 * configuration files. The fixture writes vey.cfg, starts the engine and keeps the start's result;
 * a test then drives frames, scene switches, input or device loss by hand. Scenes load on the
 * engine's loader thread, so a test waits for or joins it before reading results. The log and the
 * final configuration are read after the engine is destroyed, because shut-down writes them.
 */
#include "vey/core/veyEngine.h"

#include "platform/d3d9/d3d9Recording.h"
#include "platform/dinput/dinputTwin.h"
#include "platform/window/window.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VEY;
using VEY::Test::ReadFileBytes;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;
using VEY::Test::XvfbServer;

namespace {

// Entries read "name.Call", mixed with markers a test pushes itself. Tests compare the whole list,
// so an extra, missing or reordered call fails.
typedef std::vector<std::string> Journal;

// A scene that writes each call the engine makes into a journal.
class JournalScene : public veyScene {
public:
    // The journal is held by reference and still receives the Destroy entry during engine
    // shut-down, so a test has to declare it before the engine.
    JournalScene(Journal& journal, const std::string& name)
        : journal(journal), name(name)
    {
    }

    HRESULT Init() override
    {
        // Noted before anything can fail, so an Init that throws or returns an error still shows
        // in the journal.
        journal.push_back(name + ".Init");
        if (lockAndThrowInInit) {
            // There is deliberately no matching Leave: the exception escapes with the lock held,
            // and the code that called Init has to release it.
            engine->GetSceneLock().Enter();
            throw std::runtime_error("broken asset");
        }
        return initResult;
    }
    HRESULT Reinit() override { return Note("Reinit"); }
    HRESULT Invalidate() override { return Note("Invalidate"); }
    HRESULT Render() override { return Note("Render"); }
    HRESULT Destroy() override
    {
        // The plain "Destroy" entry also appears when no engine was set, so it proves the lock was
        // free only in tests that set the engine pointer.
        bool locked = engine && engine->GetSceneLock().IsHeldByThisThread();
        return Note(locked ? "Destroy(locked)" : "Destroy");
    }
    // Updates go into steps and not into the journal, so the journal compares equal however many
    // fixed steps a frame ran. Without a timer the entry is 0.0, which still counts the call.
    HRESULT Update() override
    {
        steps.push_back(engineTimer ? engineTimer->GetStep() : 0.0);
        return S_OK;
    }
    void OnAction(int, int) override {}
    void OnGuiEvent(int) override {}

    Journal& journal;
    std::string name;
    // What Init returns. Set it before the scene is queued, because the loader may call Init as
    // soon as the scene is switched in.
    HRESULT initResult = S_OK;
    bool lockAndThrowInInit = false;
    veyEngine* engine = nullptr;
    // Points at the engine's timer member, so it stays valid when a test assigns a new timer to
    // that member.
    veyTimer* engineTimer = nullptr;
    // The timer step seen by each Update, in call order; tests clear it between frames.
    std::vector<double> steps;

private:
    // Shared by the calls that cannot fail here; it reports success so the engine carries on.
    HRESULT Note(const char* what)
    {
        journal.push_back(name + "." + what);
        return S_OK;
    }
};

// The smallest concrete engine: Initialize returns a preset result and suspend notifications are
// kept in order, so a test can tell one suspension from a repeated one.
class TestEngine : public veyEngine {
public:
    HRESULT Initialize() override { return initializeResult; }
    void OnSuspend(bool value) override { suspendCalls.push_back(value); }

    HRESULT initializeResult = S_OK;
    std::vector<bool> suspendCalls;
};

// IsSetup=1 is the value that starts without a message box. The closing newline matters, since a
// test appends another key that has to land in the same section.
const char* const kWindowedConfig = "[VEY]\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n";

// Each test runs in a folder of its own, on a private X server, with the recording device.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs, so it must cope
        // with nothing having been set.
        if (!display.Started())
            GTEST_SKIP() << "Xvfb is not available";
        setenv("VEY_D3D9_DEVICE", "recording", 1);
        // Answers message boxes in place of a user, so a failing start cannot block the run. Each
        // box is kept as "caption: text" for the tests to compare.
        SetMessageBoxAnswerer([this](LPCSTR text, LPCSTR caption, UINT) {
            boxes.push_back(std::string(caption) + ": " + text);
            return boxAnswer;
        });
    }

    void TearDown() override
    {
        // The answerer captured this fixture, so it has to be removed before the fixture is
        // destroyed.
        SetMessageBoxAnswerer(nullptr);
        unsetenv("VEY_D3D9_DEVICE");
    }

    // Returns the engine even when the start failed, so that the caller can destroy it and then
    // read the files; whether it worked is in startResult.
    std::unique_ptr<TestEngine> StartEngine(const char* config = kWindowedConfig, const char* caption = "Engine Test")
    {
        // The file is overwritten on each start, so a loop over several configurations inherits
        // nothing from the previous run's shut-down.
        WriteFileText("vey.cfg", config);
        auto engine = std::make_unique<TestEngine>();
        // The parameters are a fixture member, so a test can preset other fields before the start
        // and read back what Startup changed in them.
        params.caption = caption;
        startResult = engine->Startup(params);
        return engine;
    }

    // Queues the scene, switches to it and waits (bounded) for its loader.
    static bool LoadScene(veyEngine& engine, veyScene* scene)
    {
        engine.SetNextScene(scene);
        // SwitchScene returns false when no scene is pending, and then there is no loader to wait
        // for.
        if (!engine.SwitchScene())
            return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A failed Init makes the engine quit and never counts as loaded, so checking for quitting
        // ends the wait early instead of using up the five seconds.
        while (!engine.IsSceneLoaded() && !engine.IsQuitting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return engine.IsSceneLoaded();
    }

    XvfbServer display;
    ScopedTempDir folder;
    veyInitParams params;
    // Starts as a failure, so a test that checks it without having started an engine cannot pass
    // by accident.
    HRESULT startResult = E_FAIL;
    std::vector<std::string> boxes;
    // Read at the moment a box appears, so a test has to set it before StartEngine.
    int boxAnswer = IDNO;
};

// Asks the engine's own device, so the engine must still be alive. The result covers the calls
// since the record was last cleared.
std::vector<D3D9RecordedCall> Calls(veyEngine& engine, const char* name)
{
    return D3D9GetRecordedCalls(engine.GetDevice(), name);
}

} // namespace

TEST_F(EngineTest, StartsOnTheRecordingDeviceAndWritesTheLogAtShutDown)
{
    {
        auto engine = StartEngine();
        ASSERT_EQ(startResult, S_OK);
        EXPECT_TRUE(D3D9IsRecordingDevice(engine->GetDevice()));
        EXPECT_NE(engine->GetWindow(), nullptr);
        EXPECT_EQ(engine->GetRunState(), RunStateOk);
    }
    // Read after the inner block has destroyed the engine, because the line about releasing
    // Direct3D is only logged during shut-down.
    std::string page = ReadFileText("output.html");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"", 0), 0u);
    EXPECT_NE(page.find("<title>Error Log</title>"), std::string::npos);
    EXPECT_NE(page.find("Initialization has completed successfully."), std::string::npos);
    EXPECT_NE(page.find("Released Direct3D Interface."), std::string::npos);
    EXPECT_NE(ReadFileText("vey.cfg").find("IsSetup=1"), std::string::npos);
}

TEST_F(EngineTest, FixedStepsFollowTheAccumulatedTime)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    auto* scene = new JournalScene(journal, "A");
    scene->engineTimer = &engine->timer;
    ASSERT_TRUE(LoadScene(*engine, scene));

    LONGLONG ticks = 0;
    // A clock of 1000 ticks per second replaces the real one after loading, so the time spent on
    // start-up and loading does not reach the steps below.
    engine->timer = veyTimer(1000, [&ticks] { return ticks; });
    struct Case {
        LONGLONG advance;
        std::vector<double> steps;
    };
    // Each frame consumes what the previous frame's timer update accumulated.
    const Case cases[] = {
        {40, {}},
        {0, {0.02, 0.02}},
        {10000, {}},
        {0, std::vector<double>(12, 0.02)},
    };
    // In turn: 40 ticks are only accumulated; the next frame spends the 0.04 s as two steps of
    // 0.02; 10000 ticks are ten seconds, cut to 0.25; the last frame spends that as twelve steps
    // and a remainder.
    for (const Case& c : cases) {
        ticks += c.advance;
        scene->steps.clear();
        ASSERT_EQ(engine->Frame(), S_OK);
        // The case with twelve steps is the one with a remainder, 0.25 - 12 * 0.02 = 0.01, so it
        // expects a thirteenth update.
        ASSERT_EQ(scene->steps.size(), c.steps.size() + (c.steps.size() == 12 ? 1 : 0));
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_DOUBLE_EQ(scene->steps[i], c.steps[i]);
    }
    // The 0.25 s cap left a remainder of about 0.01 s for one partial update.
    EXPECT_NEAR(scene->steps.back(), 0.01, 1e-9);
    // Updates saw 0.02 or the remainder, but once the frame is over the timer gives the capped
    // frame time again.
    EXPECT_NEAR(engine->timer.GetStep(), 0.25, 1e-12);
}

TEST_F(EngineTest, SwitchingScenesDestroysTheOldOneAndLoadsTheNext)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    EXPECT_FALSE(engine->SwitchScene()) << "nothing was pending";
    ASSERT_TRUE(LoadScene(*engine, new JournalScene(journal, "A")));

    // From the moment a scene is queued the old one is neither updated nor drawn.
    engine->SetNextScene(new JournalScene(journal, "B"));
    // Nothing has been switched yet: queueing alone is enough to take the old scene out of use.
    EXPECT_FALSE(engine->IsSceneLoaded());
    // The marker separates what came before the queued frame from what came after. An update is
    // not journaled, but an "A.Render" after it would break the comparison.
    journal.push_back("frame");
    ASSERT_EQ(engine->Frame(), S_OK);
    ASSERT_TRUE(engine->SwitchScene());
    // Joining the loader guarantees that "B.Init" is in the journal before the engine is torn
    // down.
    engine->loaderThread.Join(INFINITE);
    // The pending scene was used up by the first switch, so a second one has nothing to do.
    EXPECT_FALSE(engine->SwitchScene());

    // The shut-down destroys the current scene last.
    engine.reset();
    EXPECT_EQ(journal, (Journal{"A.Init", "frame", "A.Destroy", "B.Init", "B.Destroy"}));
}

TEST_F(EngineTest, ASceneWhoseInitFailsIsDestroyedOnceAndEndsTheRun)
{
    Journal journal;
    {
        auto engine = StartEngine();
        ASSERT_EQ(startResult, S_OK);
        auto* scene = new JournalScene(journal, "A");
        scene->initResult = E_FAIL;
        // Needed for the Destroy entry to tell whether the calling thread holds the scene lock.
        scene->engine = engine.get();
        EXPECT_FALSE(LoadScene(*engine, scene));
        // LoadScene may return as soon as the engine is quitting; the join makes sure the loader
        // has finished before the state is read.
        engine->loaderThread.Join(INFINITE);
        EXPECT_TRUE(engine->IsQuitting());
        EXPECT_EQ(engine->GetRunState(), RunStateFailed);
    }
    // The loader destroys it under the scene lock, as the main thread draws meanwhile.
    EXPECT_EQ(journal, (Journal{"A.Init", "A.Destroy(locked)"}));
    EXPECT_NE(ReadFileText("output.html").find("Failed initializing scene "), std::string::npos);
    // A failed run is stored as 2, the value that makes the next start ask about Safe Mode.
    EXPECT_NE(ReadFileText("vey.cfg").find("IsSetup=2"), std::string::npos);
}

TEST_F(EngineTest, AnInitThatThrowsWhileHoldingTheSceneLockLetsItGo)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    auto* scene = new JournalScene(journal, "A");
    scene->engine = engine.get();
    scene->lockAndThrowInInit = true;
    // The result is ignored because this load is meant to fail; the run state after the join is
    // what counts.
    LoadScene(*engine, scene);
    engine->loaderThread.Join(INFINITE);
    EXPECT_EQ(engine->GetRunState(), RunStateFailed);
    EXPECT_TRUE(engine->IsQuitting());

    // The frame needs the scene lock and runs on another thread than the loader that took it, so
    // it can only finish if the loader gave the lock up.
    auto frame = std::async(std::launch::async, [&] { return engine->Frame(); });
    ASSERT_EQ(frame.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the scene lock stayed held";
}

TEST_F(EngineTest, AWindowedStartTakesTheDesktopModeWhateverModeIsStored)
{
    // The stored resolution is an index no windowed start should look up; the log is checked below
    // for the enumeration error it could cause.
    auto engine = StartEngine((std::string(kWindowedConfig) + "Resolution=999\n").c_str());
    ASSERT_EQ(startResult, S_OK) << ReadFileText("output.html");
    D3DPRESENT_PARAMETERS present;
    engine->BuildPresentParameters(present, false);
    EXPECT_TRUE(present.Windowed);
    EXPECT_GT(present.BackBufferWidth, 0u);
    EXPECT_NE(engine->GetRunState(), RunStateFailed);

    // The stored quality level counts from 1; none stored asks for the lowest.
    const std::pair<int, DWORD> qualities[] = {{0, 0}, {1, 0}, {3, 2}};
    // Set directly on the started engine: BuildPresentParameters reads the fields each time, so no
    // restart or device reset is needed per case.
    engine->useAA = true;
    engine->samples = D3DMULTISAMPLE_4_SAMPLES;
    // A stored 3 becomes level 2 and a stored 1 becomes 0. A stored 0 must also give 0, where a
    // bare subtraction would wrap the unsigned value.
    for (const auto& q : qualities) {
        engine->quality = q.first;
        engine->BuildPresentParameters(present, false);
        EXPECT_EQ(present.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
        EXPECT_EQ(present.MultiSampleQuality, q.second) << q.first;
    }
    engine->useAA = false;
    engine.reset();
    EXPECT_EQ(ReadFileText("output.html").find("Failed to enumerate adapter modes!"), std::string::npos);
    EXPECT_NE(ReadFileText("vey.cfg").find("IsSetup=1"), std::string::npos);
}

// The range is 0 to 100: 150 is cut to 100, -3 is raised to 0 and 42.5 passes through. The engine
// is not started, since progress needs no device.
TEST_F(EngineTest, LoadingProgressIsClamped)
{
    TestEngine engine;
    const std::pair<float, float> cases[] = {{150.0f, 100.0f}, {-3.0f, 0.0f}, {42.5f, 42.5f}};
    for (const auto& c : cases) {
        engine.SetLoadingProgress(c.first);
        EXPECT_EQ(engine.GetLoadingProgress(), c.second);
    }
}

TEST_F(EngineTest, ALostDeviceInAWindowIsResetAndItsObjectsRestoredInOrder)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    ASSERT_TRUE(LoadScene(*engine, new JournalScene(journal, "A")));
    // Drops the load's own entries so that only the device loss and the recovery remain.
    journal.clear();

    ASSERT_EQ(D3D9LoseDevice(engine->GetDevice()), D3D_OK);
    // Present fails on the lost device: the engine suspends.
    EXPECT_EQ(engine->Frame(), S_OK);
    EXPECT_TRUE(engine->IsSuspended());
    EXPECT_EQ(engine->suspendCalls, (std::vector<bool>{true}));

    // Recovery may take several frames, but the bound keeps an engine that stays suspended from
    // looping forever.
    for (int frame = 0; frame < 4 && engine->IsSuspended(); ++frame)
        ASSERT_EQ(engine->Frame(), S_OK);
    EXPECT_FALSE(engine->IsSuspended());
    // Exactly one Reset: the frames spent waiting must not reset the device again.
    EXPECT_EQ(Calls(*engine, "Reset").size(), 1u);
    // Renders are left out because their number depends on how many frames the recovery took; only
    // the order of the other calls matters.
    Journal resets;
    for (const std::string& entry : journal)
        if (entry != "A.Render")
            resets.push_back(entry);
    // Direct3D 9 refuses a Reset while default-pool resources are alive, so a scene has to let go
    // of its objects first and rebuild them afterwards.
    EXPECT_EQ(resets, (Journal{"A.Invalidate", "A.Reinit"}));

    // Drawing resumes and a second invalidation is harmless.
    journal.clear();
    ASSERT_EQ(engine->Frame(), S_OK);
    EXPECT_EQ(journal, (Journal{"A.Render"}));
    // Called twice without a restore in between, so the second call finds everything already
    // released and must still succeed.
    EXPECT_EQ(engine->InvalidateObjects(), S_OK);
    EXPECT_EQ(engine->InvalidateObjects(), S_OK);
}

TEST_F(EngineTest, DefaultRenderStatesAreSetInOrder)
{
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    // Changes the lighting first, to show that the defaults use the engine's stored ambient colour
    // and lighting switch rather than constants.
    engine->SetLighting(true, 0xFF102030);
    // Clears what the start and SetLighting recorded, so the list below holds nothing but the
    // calls of SetDefaultRenderStates.
    D3D9ClearRecordedCalls(engine->GetDevice());
    ASSERT_EQ(engine->SetDefaultRenderStates(), S_OK);

    std::vector<std::pair<DWORD, DWORD>> states;
    for (const D3D9RecordedCall& call : Calls(*engine, "SetRenderState"))
        states.push_back({(DWORD)call.args[0], (DWORD)call.args[1]});
    // Render-state numbers and blend factors as the device defines them.
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {7, 1},            // ZENABLE
        {14, 1},           // ZWRITEENABLE
        {27, 1},           // ALPHABLENDENABLE
        {19, 5},           // SRCBLEND = SRCALPHA
        {20, 6},           // DESTBLEND = INVSRCALPHA
        {29, 1},           // SPECULARENABLE
        {9, 2},            // SHADEMODE = GOURAUD
        {26, 0},           // DITHERENABLE
        {139, 0xFF102030}, // AMBIENT
        {137, 1},          // LIGHTING
        {161, 0},          // MULTISAMPLEANTIALIAS
    };
    // Comparing whole vectors checks the order and also that no further state is set.
    EXPECT_EQ(states, expected);

    std::vector<DWORD> colourOps;
    D3D9ClearRecordedCalls(engine->GetDevice());
    // Modes 1 to 3 pick the three operations; 0 and 4 lie outside that range and fall back to
    // plain MODULATE.
    for (int mode : {0, 1, 2, 3, 4})
        engine->SetColorModulate(mode, 0);
    // The recorded arguments are stage, state type and value, so the filter looks at the second
    // and keeps the third.
    for (const D3D9RecordedCall& call : Calls(*engine, "SetTextureStageState"))
        if (call.args[1] == 1) // COLOROP
            colourOps.push_back((DWORD)call.args[2]);
    // MODULATE 4, MODULATE2X 5, MODULATE4X 6.
    EXPECT_EQ(colourOps, (std::vector<DWORD>{4, 4, 5, 6, 4}));
}

TEST_F(EngineTest, DepthBiasStopsAtItsLimits)
{
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    // The step starts at its lower limit, so a decrease changes nothing and reports S_FALSE.
    EXPECT_EQ(engine->DecreaseDepthBias(), S_FALSE);
    HRESULT last = S_OK;
    // Sixteen increases reach the upper limit; the seventeenth is refused with S_FALSE and leaves
    // the step at 16.
    for (int i = 0; i < 17; ++i)
        last = engine->IncreaseDepthBias();
    EXPECT_EQ(last, S_FALSE);
    EXPECT_EQ(engine->depthBiasStep, 16);
}

// The virtual screen is 1280 by 1024. On a 1024 by 768 back buffer x = 1280 becomes 1280 * 1024 /
// 1280 = 1024 and y = 512 becomes 512 * 768 / 1024 = 384.
TEST(EngineScreenMapping, VirtualScreenScalesToTheBackBuffer)
{
    struct Case {
        float width, height, x, y, screenX, screenY;
    } cases[] = {
        {1024, 768, 1280, 512, 1024, 384},
        {1280, 1024, 1280, 512, 1280, 512},
        {1280, 1024, 333.3f, 77.7f, 333.3f, 77.7f},
        {640, 480, 640, 1024, 320, 480},
    };
    for (const Case& c : cases) {
        TestEngine engine;
        // The size is set by hand, so the mapping is tested without a display or a start.
        engine.screenWidth = c.width;
        engine.screenHeight = c.height;
        EXPECT_FLOAT_EQ(engine.VirtualToScreenX(c.x), c.screenX);
        EXPECT_FLOAT_EQ(engine.VirtualToScreenY(c.y), c.screenY);
    }
}

TEST_F(EngineTest, RunStateDecidesWhetherTheRunGoesOn)
{
    struct Case {
        const char* isSetup; // null: the key is missing
        // Matters only for a stored 2: no starts normally and stores 1, while yes gives up the
        // start for the setup program and stores 0.
        int answer;
        HRESULT start;
        const char* written;
        // The start of the last box expected, or null when no box may appear.
        const char* box;
    } cases[] = {
        {"1", IDNO, S_OK, "IsSetup=1", nullptr},
        {nullptr, IDNO, E_FAIL, "IsSetup=0", "Uh oh!"},
        {"0", IDNO, E_FAIL, "IsSetup=0", "Uh oh!"},
        {"2", IDNO, S_OK, "IsSetup=1", "Safe Mode"},
        {"2", IDYES, E_FAIL, "IsSetup=0", "Uh oh!"},
        // An unknown value is a failed run, not a clean one.
        {"7", IDNO, E_FAIL, "IsSetup=2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isSetup ? c.isSetup : "missing");
        std::string config = "[VEY]\nFullScreen=0\nFormat=22\n";
        if (c.isSetup)
            config += std::string("IsSetup=") + c.isSetup + "\n";
        boxes.clear();
        boxAnswer = c.answer;
        // The engine is destroyed at once, so vey.cfg holds what the shut-down stored by the time
        // it is read.
        StartEngine(config.c_str()).reset();
        EXPECT_EQ(startResult, c.start);
        EXPECT_NE(ReadFileText("vey.cfg").find(c.written), std::string::npos) << ReadFileText("vey.cfg");
        if (c.box) {
            ASSERT_FALSE(boxes.empty());
            // The last box is the one that counts, because a yes to the Safe Mode question is
            // followed by a second box.
            EXPECT_EQ(boxes.back().rfind(c.box, 0), 0u) << boxes.back();
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(EngineTest, TheMissingToolBoxNamesAnAddressOnlyWhenThereIsOne)
{
    struct Case {
        const char* isSetup;
        const char* maker;
        const char* box;
    } cases[] = {
        {"0", "", "We could not locate the setup utility program.\n Please locate it inside of your product's "
                  "directory and run it manually. We apologize for the inconvenience."},
        {"0", "https://maker.example",
         "We could not locate the setup utility program.\n Please locate it inside of your product's directory "
         "and run it manually.\n If you need to download a new copy of the configuration tool,\n one may be "
         "available at https://maker.example. We apologize for the inconvenience."},
        {"2", "", "We could not locate the setup utility program. Please located it inside of your product's "
                  "directory and run it manually. We apologize for the inconvenience."},
        {"2", "https://maker.example",
         "We could not locate the setup utility program. Please located it inside of your product's directory and "
         "run it manually. If you need to download a new copy of the configuration tool, one may be available at "
         "https://maker.example. We apologize for the inconvenience."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.isSetup) + " " + c.maker);
        // An empty MakerSite stands for no address, and the sentence about downloading a new copy
        // must then be missing altogether.
        std::string config = std::string("[VEY]\nFullScreen=0\nFormat=22\nIsSetup=") + c.isSetup +
                             "\n[Deployment]\nMakerSite=" + c.maker + "\n";
        boxes.clear();
        // A stored 2 first asks about Safe Mode; yes leads on to the search for the setup program
        // and so to the box under test.
        boxAnswer = IDYES;
        StartEngine(config.c_str()).reset();
        ASSERT_FALSE(boxes.empty());
        // The whole text is compared. The wording and line breaks differ between a stored 0 and a
        // stored 2, so each has its own pair of expected texts.
        EXPECT_EQ(boxes.back(), std::string("Uh oh!: ") + c.box);
    }
}

TEST_F(EngineTest, ASecondInstanceOfTheSameCaptionEndsAtOnce)
{
    auto first = StartEngine(kWindowedConfig, "Only Once");
    ASSERT_EQ(startResult, S_OK);
    // The first start needed this file; removing it means that a vey.cfg found at the end can only
    // have come from the second instance.
    std::remove("vey.cfg");
    // StartEngine is not used here, since it would write vey.cfg again and replace the first
    // engine's result.
    auto second = std::make_unique<TestEngine>();
    veyInitParams again;
    again.caption = "Only Once";
    testing::internal::CaptureStderr();
    EXPECT_EQ(second->Startup(again), E_FAIL);
    // A player who started it sees why nothing came up.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Only Once is already running on this display: its window was brought to the front and this start "
                  "ends"),
              std::string::npos);
    // Destroyed while the first engine is still running, so the files checked next cannot come
    // from the first one's shut-down.
    second.reset();
    // Neither the log nor the configuration file had a name yet.
    EXPECT_FALSE(FileExists("output.html"));
    EXPECT_FALSE(FileExists("vey.cfg"));
}

TEST_F(EngineTest, AnEmptyConfigFileNameBecomesTheDefault)
{
    // StartEngine sets only the caption, so the null name reaches Startup as it is.
    params.iniFile = nullptr;
    auto engine = StartEngine();
    EXPECT_EQ(startResult, S_OK);
    // Startup writes the default back into the caller's parameters, where it can be read after the
    // start.
    EXPECT_STREQ(params.iniFile, "./vey.cfg");
}

TEST(EngineScreenShot, NamesTheFirstFreeFile)
{
    ScopedTempDir folder;
    // The plain name comes first, then the numbers from 0 upwards; only the existence of a file
    // counts, not its content.
    EXPECT_EQ(veyEngine::ScreenShotFileName(), "./Shot.bmp");
    WriteFileText("Shot.bmp", "x");
    EXPECT_EQ(veyEngine::ScreenShotFileName(), "./Shot0.bmp");
    for (int i = 0; i <= 4; ++i)
        WriteFileText("Shot" + std::to_string(i) + ".bmp", "x");
    EXPECT_EQ(veyEngine::ScreenShotFileName(), "./Shot5.bmp");
    for (int i = 5; i <= 512; ++i)
        WriteFileText("Shot" + std::to_string(i) + ".bmp", "x");
    // With every name up to 512 taken, the last one is returned although it exists, so the search
    // ends instead of going on.
    EXPECT_EQ(veyEngine::ScreenShotFileName(), "./Shot512.bmp");
}

TEST_F(EngineTest, ScreenShotRowsArePaddedToFourBytes)
{
    // The front buffer has the desktop's size in a window: each case gets a screen of its own.
    struct Case {
        int width;
        DWORD rowSize;
    } cases[] = {{1024, 3072}, {1366, 4100}, {1023, 3072}};
    // A row is three bytes per pixel, rounded up to a multiple of four: 1366 * 3 = 4098 becomes
    // 4100, 1023 * 3 = 3069 becomes 3072, and 1024 * 3 = 3072 needs no padding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        XvfbServer screen(c.width, 48);
        ASSERT_TRUE(screen.Started());
        auto engine = StartEngine();
        ASSERT_EQ(startResult, S_OK);
        ASSERT_EQ(engine->GetScreenWidth(), (float)c.width);
        // A leftover file from the previous case would push the new shot to Shot0.bmp, and the old
        // picture would be read instead.
        std::remove("Shot.bmp");
        ASSERT_TRUE(engine->ScreenShot());
        std::vector<unsigned char> file = ReadFileBytes("Shot.bmp");
        // BMP header fields are little-endian, so they are put together byte by byte, whatever the
        // alignment.
        auto word = [&](size_t at) {
            return (DWORD)file[at] | (DWORD)file[at + 1] << 8 | (DWORD)file[at + 2] << 16 | (DWORD)file[at + 3] << 24;
        };
        const DWORD image = c.rowSize * 48;
        // The file header has 14 bytes and the info header 40, so pixels start at 54. For width
        // 1366 the file has 54 + 4100 * 48 = 196854 bytes.
        ASSERT_EQ(file.size(), 54u + image);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(word(2), 54u + image);
        EXPECT_EQ(word(10), 54u);
        EXPECT_EQ(word(14), 40u);
        EXPECT_EQ(word(18), (DWORD)c.width);
        // A positive height means the rows are stored from the bottom up.
        EXPECT_EQ(word(22), 48u);
        EXPECT_EQ(file[26], 1);
        EXPECT_EQ(file[28], 24);
        EXPECT_EQ(word(30), 0u);
        EXPECT_EQ(word(34), image);
    }
}

// Both bounds of RandomInt are allowed results. A chance of 0 must not succeed and one of 100 must
// not fail, which the repeated draws check at the edges.
TEST(EngineRandom, EqualBoundsAndCertainChances)
{
    TestEngine engine;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(engine.RandomInt(5, 5), 5);
        EXPECT_FALSE(engine.RandomChance(0));
        EXPECT_TRUE(engine.RandomChance(100));
        int value = engine.RandomInt(3, 9);
        EXPECT_GE(value, 3);
        EXPECT_LE(value, 9);
        float f = engine.RandomFloat(-1.0f, 2.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 2.0f);
    }
    EXPECT_EQ(engine.RandomFloat(4.0f, 4.0f), 4.0f);
}

namespace {

// A scene whose Init adds a button and an edit box to the engine's GUI.
class WidgetScene : public JournalScene {
public:
    WidgetScene(Journal& journal, veyEngine& owner)
        : JournalScene(journal, "W")
    {
        // Set in the constructor because Init, running later on the loader thread, reaches the GUI
        // through it.
        engine = &owner;
    }
    // Replaces the journaling Init, so this scene leaves no Init entry and ignores the preset
    // result and the throw switch.
    HRESULT Init() override
    {
        engine->GetGui().AddButton(100, 100, 200, 50, 5, -1, -1);
        editBox = engine->GetGui().AddEditBox(100, 500, 20, "Name: ");
        return S_OK;
    }
    // The index the GUI gave the edit box, valid once Init has run. The GUI uses the same -1 for
    // no focused box.
    int editBox = -1;
};

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(EngineTest, StartUpMakesTheConsoleAndTheGuiAndShutDownDeletesTheGui)
{
    // Has to be set before StartEngine, because the console is made during the start.
    params.consoleKey = 123;
    params.consoleLines = 50;
    {
        auto engine = StartEngine();
        ASSERT_EQ(startResult, S_OK);
        ASSERT_NE(engine->GetConsole().GetFont(), nullptr);
        EXPECT_EQ(engine->GetConsole().GetActivatorKey(), 123u);
        EXPECT_TRUE(engine->GetGui().IsEnabled());
        EXPECT_FLOAT_EQ(engine->GetGui().GetScaleValue(), 5.0f);
        ASSERT_NE(engine->GetGui().GetCursor(), nullptr);

        // The sound system prints through the console.
        engine->GetConsole().Execute("sound");
        engine->GetConsole().Execute("texture");
        std::remove("Shot.bmp");
        ASSERT_TRUE(engine->ScreenShot());
        std::vector<std::string> texts;
        for (const veyConsoleLine& line : engine->GetConsole().GetLines())
            texts.push_back(line.text);
        // Exactly three lines, one per action above, so the start itself must not have printed to
        // the console.
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], "VEYSound v1.3");
        EXPECT_EQ(texts[1].rfind("Texture Memory: ", 0), 0u);
        EXPECT_EQ(texts[2], "Wrote screenshot: ./Shot.bmp");
        EXPECT_EQ(engine->GetConsole().GetLines()[2].color, 0xFFFFFFFFu);
    }
    const std::string page = ReadFileText("output.html");
    for (const char* part : {"Console Successfully Created", "Scrollback Buffer Size: ", "Activator Key: ",
                             "Transparency: ", "Background Texture Index: ", "GUI Created", "Cursor Width: ",
                             "Cursor Height: ", "Deleted GUI."})
        EXPECT_TRUE(Contains(page, part)) << part;
    EXPECT_FALSE(Contains(page, "Background Texture Filename: "));
    EXPECT_LT(page.find("Console Successfully Created"), page.find("GUI Created"));
    // The GUI has to go before the sound interfaces, and the order of the log lines shows the
    // order of the shut-down.
    EXPECT_LT(page.find("Deleted GUI."), page.find("Deleted DirectSound and DirectMusic Interfaces."));
}

TEST_F(EngineTest, KeysReachTheConsoleFirstAndThenTheFocusedEditBox)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    auto* scene = new WidgetScene(journal, *engine);
    ASSERT_TRUE(LoadScene(*engine, scene));
    veyGui& gui = engine->GetGui();
    gui.SetFocusedEditBox(scene->editBox);
    veyEditBox& box = *gui.GetEditBox(scene->editBox);

    struct Step {
        UINT message;
        WPARAM code;
        bool consoleOpen;
        const char* console;
        const char* editBox;
    } steps[] = {
        {WM_CHAR, 'a', false, "", "a"},
        {WM_KEYDOWN, VK_LEFT, false, "", "a"},
        {WM_CHAR, 'b', false, "", "ba"},
        // The default console key 96 is the keypad 0 key and the grave accent.
        {WM_CHAR, 96, true, "", "ba"},
        {WM_CHAR, 'c', true, "c", "ba"},
        {WM_KEYDOWN, VK_BACK, true, "", "ba"},
        {WM_KEYDOWN, 96, false, "", "ba"},
        {WM_KEYDOWN, VK_BACK, false, "", "a"},
        {WM_KEYDOWN, 96, true, "", "a"},
        // Escape closes the console and goes on to the GUI.
        {WM_KEYDOWN, VK_ESCAPE, false, "", "a"},
        {WM_CHAR, 'd', false, "", "da"},
    };
    // The left arrow puts the caret before "a", so "b" gives "ba", and the later backspace deletes
    // the "b". The console key only opens or closes the console and is typed into neither text.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.code));
        EXPECT_EQ(engine->HandleMessage(s.message, s.code, 0), 0);
        EXPECT_EQ(engine->GetConsole().IsOpen(), s.consoleOpen);
        EXPECT_EQ(engine->GetConsole().GetInput(), s.console);
        EXPECT_EQ(box.GetText(), s.editBox);
    }

    // A worker holding the scene lock keeps the key waiting until it lets go.
    std::promise<void> held;
    std::promise<void> release;
    std::thread worker([&] {
        engine->GetSceneLock().Enter();
        // Signalled only after the lock is taken, so the key sent below is certain to arrive
        // second.
        held.set_value();
        release.get_future().wait();
        box.SetText("worker");
        engine->GetSceneLock().Leave();
    });
    held.get_future().wait();
    // Sent from a third thread, since the call blocks and this thread still has to tell the worker
    // to let go.
    auto key = std::async(std::launch::async, [&] { return engine->HandleMessage(WM_CHAR, '!', 0); });
    EXPECT_EQ(key.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    worker.join();
    ASSERT_EQ(key.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The order shows in the text: had the key gone first, SetText would have overwritten the "!".
    EXPECT_EQ(box.GetText(), "worker!");

    // A scene switch deletes the widgets.
    engine->SetNextScene(new JournalScene(journal, "B"));
    ASSERT_TRUE(engine->SwitchScene());
    engine->loaderThread.Join(INFINITE);
    EXPECT_EQ(gui.GetButtonCount(), 0u);
    EXPECT_EQ(gui.GetEditBoxCount(), 0u);
    // The focused index would otherwise refer to a deleted edit box.
    EXPECT_EQ(gui.GetFocusedEditBox(), -1);
}

TEST_F(EngineTest, AnOpenConsoleStopsPollingAndTheMouseMotion)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    ASSERT_TRUE(LoadScene(*engine, new JournalScene(journal, "A")));
    DirectInputTwinSetForeground(engine->GetWindow());
    ASSERT_TRUE(engine->GetInput().HasMouse());
    // Acquired only after the window was made the foreground one, so that the motion fed below is
    // delivered to it.
    ASSERT_EQ(engine->GetInput().Reacquire(), S_OK);
    ASSERT_EQ(engine->Frame(), S_OK);

    // A clock that stands still: one poll per frame.
    engine->timer = veyTimer(1000, [] { return LONGLONG(0); });
    DirectInputFeedMouseMotion(7, -3, engine->GetWindow());
    ASSERT_EQ(engine->Frame(), S_OK);
    EXPECT_EQ(engine->GetInput().GetMouseMotionX(), 7.0f);
    EXPECT_EQ(engine->GetInput().GetMouseMotionY(), -3.0f);
    // Taken after the motion of 7 was applied, as the position the cursor has to keep.
    const float cursorX = engine->GetGui().GetCursor()->GetX();

    engine->GetConsole().Toggle();
    DirectInputFeedMouseMotion(5, 5, engine->GetWindow());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(engine->Frame(), S_OK);
    // Zero rather than the earlier 7 or the new 5: opening the console also drops the motion of
    // the last poll.
    EXPECT_EQ(engine->GetInput().GetMouseMotionX(), 0.0f);
    EXPECT_EQ(engine->GetInput().GetMouseMotionY(), 0.0f);
    // Rendering the GUI is what moves the cursor, so it is called directly to show that no old
    // motion is left to apply.
    engine->GetGui().Render();
    EXPECT_EQ(engine->GetGui().GetCursor()->GetX(), cursorX) << "the cursor must not repeat the last motion";
    DirectInputTwinEnd();
}

TEST_F(EngineTest, MouseMotionMovesAPointWithinItsBounds)
{
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    DirectInputTwinSetForeground(engine->GetWindow());
    ASSERT_TRUE(engine->GetInput().HasMouse());
    ASSERT_EQ(engine->GetInput().Reacquire(), S_OK);
    struct Case {
        int dx, dy;
        D3DXVECTOR2 start, end;
    } cases[] = {
        {0, 0, {50, 50}, {50, 50}},     // a still mouse leaves even a point out of bounds alone
        {0, 0, {500, -9}, {500, -9}},
        {10, -4, {50, 50}, {49, 49.6f}}, // x against the motion, y with it, a tenth at sensitivity 1
        {-1000, 0, {50, 50}, {100, 50}}, // held at xMax
        {0, 1000, {50, 50}, {50, 80}},  // held at yMax
        {0, -1000, {50, 50}, {50, 20}}, // held at yMin
    };
    for (const Case& c : cases) {
        // A still case is not polled, so without this it would reuse the motion of the case
        // before.
        engine->GetInput().ClearMouseMotion();
        if (c.dx || c.dy) {
            DirectInputFeedMouseMotion(c.dx, c.dy, engine->GetWindow());
            engine->GetInput().Poll();
        }
        D3DXVECTOR2 point = c.start;
        // The bounds go in as xMin, xMax, yMax, yMin. A motion of 10, -4 moves 50, 50 to 50 - 1 =
        // 49 and 50 - 0.4 = 49.6.
        engine->ApplyMouseDelta(point, 0.0f, 100.0f, 80.0f, 20.0f, 1.0f);
        EXPECT_FLOAT_EQ(point.x, c.end.x) << c.dx << " " << c.dy;
        EXPECT_FLOAT_EQ(point.y, c.end.y) << c.dx << " " << c.dy;
    }
    DirectInputTwinEnd();
}

TEST_F(EngineTest, ADeviceResetClosesTheConsoleAndRebuildsTheGui)
{
    Journal journal;
    auto engine = StartEngine();
    ASSERT_EQ(startResult, S_OK);
    auto* scene = new WidgetScene(journal, *engine);
    ASSERT_TRUE(LoadScene(*engine, scene));
    engine->GetConsole().Toggle();
    // Both halves of a reset are called directly, without losing the device, so only the handling
    // of the objects is tested.
    ASSERT_EQ(engine->InvalidateObjects(), S_OK);
    ASSERT_EQ(engine->RestoreObjects(), S_OK);
    EXPECT_FALSE(engine->GetConsole().IsOpen());
    // The scene's button survives the reset and is not added a second time.
    EXPECT_EQ(engine->GetGui().GetButtonCount(), 1u);
    // The GUI draws again after the reset: its batch was recreated.
    D3D9ClearRecordedCalls(engine->GetDevice());
    // Direct3D 9 wants drawing between BeginScene and EndScene, which a full frame would otherwise
    // provide.
    engine->GetDevice()->BeginScene();
    engine->GetGui().Render();
    engine->GetDevice()->EndScene();
    EXPECT_FALSE(Calls(*engine, "DrawPrimitive").empty());
}
