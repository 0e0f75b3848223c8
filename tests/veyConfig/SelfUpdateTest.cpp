/*
 * Runs the tool with the "/update" switch in temporary folders and checks that updater.bin takes
 * the place of the updater, is executable and gets started. Scripts act as the programs: whichever
 * one runs leaves its mark in ran.txt, so the tests can tell new, old and none apart. Failures are
 * read from the boxes that the dialog model collected. The last test runs the built program in a
 * child process and reads its standard error instead.
 */
#include "platform/dialog/dialogBackend.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"
#include "tests/veyConfig/FakeDirect3D.h"
#include "vey/veyConfig/ConfigProgram.h"
#include "vey/veyConfig/ConfigTool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <thread>

using namespace VEY;
using namespace VEY::Test;

namespace {

// Requires a regular file because directories usually carry the execute bit too. The case with a
// directory named "updater" would otherwise count as a program.
bool IsExecutable(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode) && access(name, X_OK) == 0;
}

// True for directories as well as files.
bool Exists(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

const char* const kNewUpdater = "#!/bin/sh\necho new > ran.txt\n";

class SelfUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
        // Discards boxes that an earlier test left behind, as the cases count them exactly.
        DialogModelTakeBoxes();
    }
};

} // namespace

// Each case prepares a folder, runs the update and checks four things: the box shown, whether the
// copy remains, what the updater contains and what was started. A failed update must leave the old
// program as it was, still executable.
TEST_F(SelfUpdate, ReplacesTheUpdaterOnlyWithACompleteRunnableCopy)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool replaced;
        const char* caption; // of the one box, null for none
        bool copyStays;
    } cases[] = {
        {"over the old updater",
         [] {
             WriteScript("updater", "echo old > ran.txt\n");
             WriteFileText("updater.bin", kNewUpdater);
         },
         true, nullptr, false},
        {"no updater yet", [] { WriteFileText("updater.bin", kNewUpdater); }, true, nullptr, false},
        {"an updater in other letters",
         [] {
             WriteScript("Updater", "echo old > ran.txt\n");
             WriteFileText("updater.bin", kNewUpdater);
         },
         true, nullptr, false},
        {"no copy", [] { WriteScript("updater", "echo old > ran.txt\n"); }, false, "Oh no", false},
        {"an empty copy",
         [] {
             WriteScript("updater", "echo old > ran.txt\n");
             WriteFileText("updater.bin", "");
         },
         false, "Oh no", true},
        {"no place for the program",
         [] {
             // A file can't be renamed over a directory, so this makes the last step fail although
             // the copy itself is complete.
             mkdir("updater", 0755);
             WriteFileText("updater.bin", kNewUpdater);
         },
         false, "Update Failed!", true},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        c.prepare();
        // The replacement has to keep the spelling already in the folder, so the checks below
        // follow the name that was found.
        std::string program = Exists("Updater") ? "Updater" : "updater";
        // Stays empty when there is no runnable updater beforehand, which skips the comparison
        // with the old content later.
        std::string before = IsExecutable(program.c_str()) ? ReadFileText(program) : std::string();
        // The exit code is 0 for failed updates too; only the box tells them apart.
        EXPECT_EQ(RunConfigTool("/update"), 0) << c.name;
        std::vector<DialogModelBox> boxes = DialogModelTakeBoxes();
        ASSERT_EQ(boxes.size(), c.caption ? 1u : 0u) << c.name;
        if (c.caption) {
            EXPECT_EQ(boxes[0].caption, c.caption) << c.name;
            EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP) << c.name;
        }
        EXPECT_EQ(Exists("updater.bin"), c.copyStays) << c.name;
        EXPECT_FALSE(Exists((program + ".new").c_str())) << c.name;
        if (c.replaced) {
            EXPECT_EQ(ReadFileText(program), kNewUpdater) << c.name;
            EXPECT_TRUE(IsExecutable(program.c_str())) << c.name;
            // The updater runs as a separate process, so its output may come after the tool has
            // returned.
            ASSERT_TRUE(WaitForFile("ran.txt", 10)) << c.name;
            // The shell creates ran.txt for the redirection before echo writes to it, so the file
            // can exist while still empty. The pause lets the text arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(ReadFileText("ran.txt"), "new\n") << c.name;
        } else {
            if (!before.empty()) {
                EXPECT_EQ(ReadFileText(program), before) << c.name;
                EXPECT_TRUE(IsExecutable(program.c_str())) << c.name;
            }
            // Nothing signals that a program was not started, so the test gives a wrongly started
            // one time to leave its file.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(Exists("ran.txt")) << c.name;
        }
    }
}

// A trailing space, capitals, an extra word or an empty line must open the normal dialog. The
// folder holds an updater.bin each time, so a wrongly taken update path would show in the files.
TEST_F(SelfUpdate, OnlyTheExactSwitchTakesTheUpdatePath)
{
    for (const char* line : {"/update ", "/UPDATE", "/update x", ""}) {
        ScopedTempDir folder;
        FakeMachine machine;
        machine.adapters = {StandardAdapter("Display")};
        WriteFileText("updater.bin", kNewUpdater);
        std::atomic<bool> ended{false};
        // The call doesn't return while the dialog is open, so it runs on its own thread and this
        // one finds the window and closes it.
        std::thread run([&] {
            RunConfigTool(line, FakeFactory(machine));
            ended = true;
        });
        HWND window = nullptr;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ConfigTool* tool = ConfigTool::Current();
            window = tool ? tool->GetDialog().GetWindow() : nullptr;
            if (window && IsWindowVisible(window))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // An expectation and not an assertion, because leaving the test before the join would
        // destroy a running thread object and terminate the program.
        EXPECT_FALSE(ended) << "\"" << line << "\" showed no dialog";
        if (window) {
            EXPECT_TRUE(DialogUserCloseBox(window)) << line;
        }
        run.join();
        EXPECT_TRUE(Exists("updater.bin")) << line;
        EXPECT_FALSE(Exists("updater")) << line;
        EXPECT_FALSE(Exists("vey.cfg")) << line;
        DialogModelTakeBoxes();
    }
}

TEST(ConfigProgram, TheProgramFinishesTheSelfUpdateOfItsFolder)
{
    ScopedTempDir folder;
    // With both display variables unset the program has no screen to show a box on, and its
    // message goes to err.txt through the redirection.
    ScopedEnv noDisplay("DISPLAY", nullptr);
    ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    WriteScript("updater", "echo old > ran.txt\n");
    WriteFileText("updater.bin", kNewUpdater);
    ASSERT_EQ(std::system((std::string(VEY_CONFIG_PROGRAM) + " /update 2> err.txt").c_str()), 0);
    EXPECT_FALSE(Exists("updater.bin"));
    EXPECT_TRUE(IsExecutable("updater"));
    ASSERT_TRUE(WaitForFile("ran.txt", 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFileText("ran.txt"), "new\n");

    // Without a copy the old program stays and the box's text is on standard error.
    std::remove("ran.txt");
    ASSERT_EQ(std::system((std::string(VEY_CONFIG_PROGRAM) + " /update 2> err.txt").c_str()), 0);
    EXPECT_NE(ReadFileText("err.txt").find("the udpated updater executable is missing"), std::string::npos);
    // The first run already installed the new script, so that is the content which must survive
    // the failed second run.
    EXPECT_EQ(ReadFileText("updater"), kNewUpdater);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Exists("ran.txt"));
}
