/*
 * Plays short generated wave files through veyMediaPlayer and PlayMediaModal and checks state,
 * return codes and the time taken. The fixture sets up the environment before each test, and the
 * tests write their clips under relative names. With the player object, the test has to pump
 * HandleEvents itself to see the end of a clip; the modal call returns by itself, at the end or
 * when its flag is set. A Watchdog sets that flag from another thread, either to rescue a hanging
 * test or to cancel on purpose.
 */
#include "vey/interaction/veyMediaPlayer.h"
#include "tests/platform/soundOutput.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace VEY;
using namespace SoundTest;
using VEY::Test::ScopedTempDir;

namespace {

// The media player's outputs go nowhere in tests.
class MediaPlayer : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the player options and the directory are
    // in place when CapturePath is called.
    MediaPlayer() { CapturePath(); }

    VEY::Test::ScopedEnv mpvOptions{"VEY_MPV_OPTIONS", "vo=null,ao=null"};
    ScopedTempDir dir;
};

void WriteClip(const char* name, double seconds)
{
    WriteWave16(name, 1, Tone16(441.0, seconds, 0.5));
}

// Sets the flag after `seconds` unless stopped first; tells whether it had to.
class Watchdog {
public:
    Watchdog(std::atomic<bool>& flag, double seconds)
        : thread([this, &flag, seconds] {
              auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
              while (!stop && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              // The loop also ends on a stop request, so the flag is looked at again before
              // firing. Setting fired first means that whoever sees the flag raised by this thread
              // also sees Fired() as true.
              if (!stop) {
                  fired = true;
                  flag = true;
              }
          })
    {
    }
    ~Watchdog() { Stop(); }
    // May be called repeatedly, since a joined thread is no longer joinable. After it returns
    // Fired() is final.
    void Stop()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    bool Fired() const { return fired; }

private:
    std::atomic<bool> stop{false};
    std::atomic<bool> fired{false};
    // Must stay the last member: the thread starts during construction and reads stop at once, so
    // both flags have to exist before it.
    std::thread thread;
};

} // namespace

TEST_F(MediaPlayer, PlaysToTheEndOfTheFileAndStops)
{
    WriteClip("clip.wav", 0.1);
    veyMediaPlayer player(nullptr, false);
    EXPECT_EQ(player.Play(), E_FAIL);
    // The file was written as clip.wav, so Open must find it regardless of case.
    ASSERT_EQ(player.Open("Clip.WAV"), S_OK);
    EXPECT_TRUE(player.IsLoaded());
    EXPECT_TRUE(player.IsWindowSetUp());
    ASSERT_EQ(player.Play(), S_OK);
    EXPECT_TRUE(player.IsRunning());
    // The graph keeps running at the end; only its event stops it.
    ASSERT_TRUE(WaitFor(
        [&] {
            player.HandleEvents(10);
            return !player.IsRunning();
        },
        5.0));
    EXPECT_EQ(player.GetState(), (DWORD)State_Stopped);
    player.Release();
    EXPECT_FALSE(player.IsLoaded());
    EXPECT_EQ(player.Play(), E_FAIL);
}

TEST_F(MediaPlayer, MissingFileIsRefused)
{
    veyMediaPlayer player(nullptr, true);
    EXPECT_EQ(player.Open("missing.avi"), E_FAIL);
    EXPECT_FALSE(player.IsLoaded());
    EXPECT_EQ(player.Play(), E_FAIL);
    EXPECT_EQ(player.Stop(), E_FAIL);
    EXPECT_EQ(player.Pause(), E_FAIL);
    EXPECT_FALSE(player.IsRunning());
}

TEST_F(MediaPlayer, GraphLogIsWrittenWhereItsFolderExists)
{
    {
        veyMediaPlayer player(nullptr, false);
        EXPECT_FALSE(std::filesystem::exists("base/log/graph.log"));
    }
    std::filesystem::create_directories("base/log");
    veyMediaPlayer player(nullptr, false);
    EXPECT_TRUE(std::filesystem::exists("base/log/graph.log"));
    EXPECT_EQ(player.SetLogFile("other.log"), S_OK);
    EXPECT_TRUE(std::filesystem::exists("other.log"));
    EXPECT_EQ(player.SetLogFile("no/such/folder.log"), E_FAIL);
}

TEST_F(MediaPlayer, ModalPlayEndsAtTheEndOfTheFile)
{
    WriteClip("clip.wav", 0.1);
    std::atomic<bool> cancel{false};
    Watchdog watchdog(cancel, 10.0);
    PlayMediaModal(&cancel, "clip.wav", nullptr, false);
    watchdog.Stop();
    // The clip lasts 0.1 seconds and the watchdog waits 10, so a watchdog that fired means
    // playback never noticed the end.
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(cancel);
}

TEST_F(MediaPlayer, ModalPlayIsCancelled)
{
    // Far longer than the wait: only the cancel can end it in time.
    WriteWave16("long.wav", 1, std::vector<int16_t>((size_t)kRate * 60, 0));
    struct Case {
        const char* what;
        double cancelAfter; // seconds; 0: set before the call
    } cases[] = {{"while playing", 0.2}, {"before it starts", 0.0}};
    for (const Case& c : cases) {
        std::atomic<bool> cancel{c.cancelAfter == 0.0};
        auto start = std::chrono::steady_clock::now();
        if (c.cancelAfter > 0.0) {
            Watchdog canceller(cancel, c.cancelAfter);
            PlayMediaModal(&cancel, "long.wav", nullptr, false);
        } else {
            // No canceller thread here: one firing late would set the flag again after the call.
            PlayMediaModal(&cancel, "long.wav", nullptr, false);
        }
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 30.0) << c.what;
        // The flag was set in both cases, so finding it clear shows that the modal call resets it
        // before returning. A caller can use the same flag again.
        EXPECT_FALSE(cancel) << c.what;
    }
    PlayMediaModal(nullptr, "missing.avi", nullptr, false);
}
