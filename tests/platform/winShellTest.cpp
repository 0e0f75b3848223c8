/*
 * Checks how Windows-style command lines, program names and launches become processes on this
 * system. Small scripts in a temporary folder play the programs and record what they were given. A
 * launch returns without waiting for its program, so the tests poll for the recorded file before
 * reading it; the scripts write under a temporary name and rename it, so a file that is found is
 * complete. The last tests cover the folder and account name calls, which report the size they
 * need when the buffer is too short.
 */
#include "platform/win32/windows.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

using VEY::Test::ReadFileText;
using VEY::Test::ScopedPathPrefix;
using VEY::Test::ScopedTempDir;
using VEY::Test::WaitForFile;
using VEY::Test::WriteFileText;
using VEY::Test::WriteScript;

namespace {

// Writes its working folder and then each argument on a line of its own.
const char* kRecorder =
    "pwd > started.tmp\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> started.tmp\n"
    "mv started.tmp started.txt\n";

// The result is a number in a handle's type: ShellExecuteA reports success with a value above 32
// and errors with 32 or less.
bool Succeeded(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    // Backslashes are special only in front of a quote. An even run gives half as many and the
    // quote delimits, so the two before the closing quote of "C:\dir\\" leave one. An odd run
    // makes the quote literal: the three in a\\\"b give one backslash and a quote. A doubled quote
    // inside a quoted part also stands for one quote.
    struct Case {
        const char* line;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"  \t ", {}},
        {"/update", {"/update"}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"two words\" three", {"two words", "three"}},
        {"say\" it \"loud", {"say it loud"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"\"in \"\"quotes\"\"\"", {"in \"quotes\""}},
        {"C:\\dir\\file.txt", {"C:\\dir\\file.txt"}},
        {"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"$(rm -rf x); `id` | cat", {"$(rm", "-rf", "x);", "`id`", "|", "cat"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << (c.line ? c.line : "(null)");
}

TEST(ResolveProgramName, FindsTheFolderProgramOfAWindowsName)
{
    ScopedTempDir dir;
    WriteScript("updater", "exit 0\n");
    WriteScript("veyConfig", "exit 0\n");
    WriteScript("chompa", "exit 0\n");
    // Present on disk but not a program, so both readme rows resolve to an empty name.
    WriteFileText("readme", "not a program");
    mkdir("Tools", 0755);
    WriteScript("Tools/helper", "exit 0\n");

    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Updater.exe", "./updater"},
        {"updater.exe", "./updater"},
        {"UPDATER.EXE", "./updater"},
        {"veyConfig.exe", "./veyConfig"},
        {"veyconfig.exe", "./veyConfig"},
        {"chompa", "./chompa"},
        {"Chompa.exe", "./chompa"},
        {".\\updater.exe", "./updater"},
        {"tools\\Helper.exe", "Tools/helper"},
        {"readme", ""},
        {"readme.exe", ""},
        {"missing.exe", ""},
        {".exe", ""},
        {"http://example.invalid/updater.exe", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveProgramName(c.name), c.expected) << c.name;
    EXPECT_EQ(ResolveProgramName(nullptr), "");
    // The second argument is the folder to look in. Its case is matched as well, and the result
    // starts with that folder instead of "./".
    EXPECT_EQ(ResolveProgramName("Helper.exe", "tools"), "Tools/helper");
}

TEST(ShellExecuteA, StartsAProgramWithAnArgumentListAndWaitsForNothing)
{
    ScopedTempDir dir;
    WriteScript("updater", kRecorder);
    // The tail of the argument string is shell syntax. With no shell in between, it is merely
    // split at the space into "$(touch" and "pwned);x".
    HINSTANCE result = ShellExecuteA(nullptr, "open", "Updater.exe",
                                     "/update \"two words\" \"it's \\\"quoted\\\"\" $(touch pwned);x", dir.Path().c_str(),
                                     SW_SHOW);
    ASSERT_TRUE(Succeeded(result));
    ASSERT_TRUE(WaitForFile("started.txt"));
    EXPECT_EQ(ReadFileText("started.txt"),
              dir.Path() + "\n/update\ntwo words\nit's \"quoted\"\n$(touch\npwned);x\n");
    EXPECT_FALSE(VEY::Test::ReadFileText("pwned").size());
    // A command run by a shell would have left an empty file, which reads just like a missing one,
    // so its existence is checked too.
    struct stat st;
    EXPECT_NE(stat("pwned", &st), 0);
}

TEST(ShellExecuteA, StartsTheProgramInTheGivenFolder)
{
    ScopedTempDir dir;
    mkdir("install", 0755);
    WriteScript("install/veyConfig", kRecorder);
    // The program exists only in install, so the given folder serves both to find it and to run
    // it. A null verb works like "open".
    ASSERT_TRUE(Succeeded(ShellExecuteA(nullptr, nullptr, "veyConfig.exe", nullptr, "install", SW_SHOW)));
    ASSERT_TRUE(WaitForFile("install/started.txt"));
    EXPECT_EQ(ReadFileText("install/started.txt"), dir.Path() + "/install\n");
}

TEST(ShellExecuteA, ReportsWhatItCannotStart)
{
    ScopedTempDir dir;
    // The name matches updater.exe, so the first row fails for want of execute permission, not
    // because the file is missing.
    WriteFileText("updater", "not executable");
    struct Case {
        const char* verb;
        const char* file;
    } cases[] = {
        {"open", "updater.exe"},
        {"open", "missing.exe"},
        {"open", "missing.html"},
        {"open", nullptr},
        {"print", "updater.exe"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Succeeded(ShellExecuteA(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOW)))
            << (c.file ? c.file : "(null)");
}

TEST(ShellExecuteA, HandsDocumentsAndAddressesToXdgOpen)
{
    ScopedTempDir dir;
    mkdir("bin", 0755);
    // Records the argument count before the first argument: a count of 1 shows that spaces and
    // quotes did not split what was handed over.
    WriteScript("bin/xdg-open", "printf '%s\\n' \"$#\" \"$1\" > \"$VEY_TEST_OUT.tmp\"; mv \"$VEY_TEST_OUT.tmp\" \"$VEY_TEST_OUT\"\n");
    // Put in front of the search path, so this script is found before an installed xdg-open.
    ScopedPathPrefix path(dir.Path() + "/bin");
    VEY::Test::ScopedEnv out("VEY_TEST_OUT", (dir.Path() + "/opened.txt").c_str());

    WriteFileText("Output.html", "<html/>");
    // The document arrives as an absolute path in the case used on disk: .\output.html becomes
    // Output.html under the temporary folder.
    ASSERT_TRUE(Succeeded(ShellExecuteA(nullptr, "open", ".\\output.html", nullptr, nullptr, SW_SHOW)));
    ASSERT_TRUE(WaitForFile("opened.txt"));
    EXPECT_EQ(ReadFileText("opened.txt"), "1\n" + dir.Path() + "/Output.html\n");
    // Otherwise the next wait would end at once on the first launch's file.
    unlink("opened.txt");

    const char* address = "https://example.invalid/a b?x=1&y=\"2\";$(id)";
    ASSERT_TRUE(Succeeded(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOW)));
    ASSERT_TRUE(WaitForFile("opened.txt"));
    EXPECT_EQ(ReadFileText("opened.txt"), std::string("1\n") + address + "\n");
}

TEST(SpawnDetached, LeavesNoZombieBehind)
{
    ScopedTempDir dir;
    WriteScript("quick", "exit 3\n");
    int pid = 0;
    // Zero means the program was started; its own exit code of 3 plays no part.
    ASSERT_EQ(SpawnDetached("./quick", {}, nullptr, &pid), 0);
    ASSERT_GT(pid, 0);
    // A zombie still answers signal 0; a reaped process is gone.
    bool gone = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH is required
        // because kill can also fail for a process that is still there.
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone);
    EXPECT_NE(SpawnDetached("./not-there", {}, nullptr), 0);
}

TEST(GetCurrentDirectoryA, CopiesOrSaysWhatItNeeds)
{
    ScopedTempDir dir;
    const std::string& path = dir.Path();
    char buffer[4096];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(buffer), buffer), path.size());
    EXPECT_EQ(std::string(buffer), path);
    char small[4];
    // Success returns the length without the terminator, a short buffer the size with it. For a
    // path of 7 characters, a size of 7 gives 8 and a size of 8 gives 7.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(small), small), path.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA((DWORD)path.size(), buffer), path.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA((DWORD)path.size() + 1, buffer), path.size());
}

TEST(GetUserNameA, GivesTheAccountName)
{
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string expected = entry->pw_name;

    char buffer[256];
    DWORD size = sizeof(buffer);
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    EXPECT_EQ(std::string(buffer), expected);
    // Unlike the folder call, this size counts the terminator on success as well as on failure: a
    // four-letter name gives 5 both times.
    EXPECT_EQ(size, expected.size() + 1);

    DWORD tooSmall = (DWORD)expected.size();
    EXPECT_FALSE(GetUserNameA(buffer, &tooSmall));
    EXPECT_EQ(tooSmall, expected.size() + 1);
}
