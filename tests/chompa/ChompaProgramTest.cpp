#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WaitForFile;
using VEY::Test::WriteFileText;
using VEY::Test::XvfbServer;

namespace fs = std::filesystem;

namespace {

// The number of distinct colours of a picture, by ImageMagick; 0 when it cannot be read.
int ColourCount(const std::string& picture)
{
    std::string command = "convert '" + picture + "' -format %k info: 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    int count = 0;
    if (std::fscanf(pipe, "%d", &count) != 1)
        count = 0;
    pclose(pipe);
    return count;
}

} // namespace

// The real program from a copy of the installation folder: it draws the menu over the
// scene, takes the player's keys, writes its own screenshot, and a close request (SDL
// turns SIGTERM into one) ends it cleanly.
TEST(ChompaProgram, ShowsTheMenuAndQuitsCleanlyOnClose)
{
    XvfbServer display(1024, 768);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    if (std::system("command -v convert >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick is not available";
    ScopedTempDir folder;
    fs::copy(fs::path(VEY_DIST_FOLDER) / "base", "base", fs::copy_options::recursive);
    fs::copy_file(fs::path(VEY_DIST_FOLDER) / "chompa", "chompa");
    WriteFileText("vey.cfg", "[VEY]\nEXE=chompa\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n"
                             "Resolution=0\n[Chompa]\nCheckForUpdate=0\n");
    ASSERT_EQ(std::system("(./chompa >program.log 2>&1 & echo $! >pid; wait $!; echo $? >rc.tmp; mv rc.tmp rc) &"), 0);
    ASSERT_TRUE(WaitForFile("pid", 10.0));
    // A failed check must not leave the game running past its display and its folder.
    struct KillOnExit {
        ~KillOnExit()
        {
            if (!fs::exists("rc"))
                std::system(("kill -KILL " + ReadFileText("pid") + " 2>/dev/null").c_str());
        }
    } killOnExit;

    // The loading screen is plain; the menu over the scene has many colours.
    int colours = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (colours < 64 && std::chrono::steady_clock::now() < deadline && !fs::exists("rc")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (std::system("import -window root screen.png 2>/dev/null") == 0)
            colours = ColourCount("screen.png");
    }
    EXPECT_GE(colours, 64) << ReadFileText("program.log");

    // Keys as a player presses them: the window is given the focus (no window manager
    // runs here), space starts a round, Print Screen makes the engine write its own shot.
    if (std::system("command -v xdotool >/dev/null") == 0) {
        std::system("w=$(xdotool search --name 'Chompa' | head -1) && xdotool windowfocus --sync $w "
                    ">/dev/null 2>&1; sleep 0.5; xdotool key space; sleep 2; xdotool key Print");
        ASSERT_TRUE(WaitForFile("Shot.bmp", 15.0)) << ReadFileText("program.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_GE(ColourCount("Shot.bmp"), 64) << "the engine's shot of the round is plain";
    }

    std::string pid = ReadFileText("pid");
    ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
    ASSERT_TRUE(WaitForFile("rc", 30.0)) << "the game did not end on the close request";
    EXPECT_EQ(std::atoi(ReadFileText("rc").c_str()), 0);
    EXPECT_NE(ReadFileText("vey.cfg").find("IsSetup=1"), std::string::npos) << ReadFileText("vey.cfg");
    EXPECT_NE(ReadFileText("output.html").find("Released Direct3D Interface."), std::string::npos);
}
