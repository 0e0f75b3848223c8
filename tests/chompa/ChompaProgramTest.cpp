#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::TestProcess;
using VEY::Test::WaitForFile;
using VEY::Test::WriteScript;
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

// Waits until the process is gone (or a zombie), at most `seconds`.
bool WaitUntilGone(pid_t pid, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// An installation folder whose three programs note each start (name and process id) in a
// file outside it before they run.
class StartChain {
public:
    explicit StartChain(const std::string& config)
    {
        // The programs may run as another user: the folder is theirs to read.
        chmod(folder.Path().c_str(), 0755);
        fs::copy(fs::path(VEY_DIST_FOLDER) / "base", "base", fs::copy_options::recursive);
        for (const char* program : {"chompa", "updater", "veyConfig"}) {
            fs::copy_file(fs::path(VEY_DIST_FOLDER) / program, std::string(program) + ".bin");
            WriteScript(program, std::string("echo \"") + program + " $$\" >> \"" + startsFile + "\"\nexec ./" +
                                     program + ".bin \"$@\"\n");
        }
        if (!config.empty())
            WriteFileText("vey.cfg", config);
        WriteFileText(startsFile, "");
        chmod(startsFile.c_str(), 0666);
        std::system("chmod -R a+rX .");
        // A program the game starts is left by the game when it ends: it comes to this process
        // then, and so is killed with the test's tree however the test ends.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    ~StartChain()
    {
        for (int signal : {SIGTERM, SIGKILL}) {
            for (const auto& start : Starts())
                kill(start.second, signal);
            std::this_thread::sleep_for(std::chrono::seconds(signal == SIGTERM ? 2 : 0));
        }
        game.Stop();
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::remove(startsFile.c_str());
        std::remove((folder.Path() + "-output.log").c_str());
    }

    // Starts ./chompa, as the given user when one is given, its output into `log`.
    bool Start(const passwd* user) { return game.Start({"./chompa"}, folder.Path() + "-output.log", user); }

    std::string Output() const { return ReadFileText(folder.Path() + "-output.log"); }

    // Each start so far: program name and process id.
    std::vector<std::pair<std::string, pid_t>> Starts() const
    {
        std::vector<std::pair<std::string, pid_t>> starts;
        std::istringstream in(ReadFileText(startsFile));
        std::string name;
        long pid = 0;
        while (in >> name >> pid)
            starts.emplace_back(name, (pid_t)pid);
        return starts;
    }

    std::map<std::string, int> Counts() const
    {
        std::map<std::string, int> counts;
        for (const auto& start : Starts())
            ++counts[start.first];
        return counts;
    }

    ScopedTempDir folder;
    std::string startsFile = folder.Path() + "-starts.txt";
    TestProcess game;
};

// True when a window of that name is on the display within the time.
bool WaitForWindow(const std::string& name, double seconds)
{
    std::string command = "xdotool search --name '" + name + "' >/dev/null 2>&1";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::system(command.c_str()) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

const char* const kShippedConfig = "[VEY]\nEXE=chompa\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n"
                                   "Resolution=0\n";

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
    TestProcess game;
    ASSERT_TRUE(game.Start({"./chompa"}, "program.log"));

    // The loading screen is plain; the menu over the scene has many colours.
    int colours = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (colours < 64 && std::chrono::steady_clock::now() < deadline && !WaitUntilGone(game.Pid(), 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (std::system("import -window root screen.png 2>/dev/null") == 0)
            colours = ColourCount("screen.png");
    }
    EXPECT_GE(colours, 64) << ReadFileText("program.log");
    if (std::system("command -v xprop >/dev/null && command -v xdotool >/dev/null") == 0) {
        // The window carries the game's own icon, 64 x 64 pixels.
        std::system("xprop -id $(xdotool search --name '^Chompa$' | head -1) _NET_WM_ICON >icon.txt 2>&1");
        EXPECT_NE(ReadFileText("icon.txt").find("Icon (64 x 64)"), std::string::npos)
            << ReadFileText("icon.txt").substr(0, 200);
        EXPECT_EQ(ReadFileText("program.log").find("LoadIcon: no such icon resource"), std::string::npos);
    }

    // Keys as a player presses them: the window is given the focus (no window manager
    // runs here), space starts a round, Print Screen makes the engine write its own shot.
    if (std::system("command -v xdotool >/dev/null") == 0) {
        // --sync waits until the focus arrives, for ever if it never does: bounded.
        std::system("w=$(xdotool search --name 'Chompa' | head -1) && timeout 10 xdotool windowfocus --sync $w "
                    ">/dev/null 2>&1; sleep 0.5; xdotool key space; sleep 2; xdotool key Print");
        ASSERT_TRUE(WaitForFile("Shot.bmp", 15.0)) << ReadFileText("program.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_GE(ColourCount("Shot.bmp"), 64) << "the engine's shot of the round is plain";
    }

    ASSERT_EQ(kill(game.Pid(), SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(game.Wait(30.0, &status)) << "the game did not end on the close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ReadFileText("program.log");
    EXPECT_NE(ReadFileText("vey.cfg").find("IsSetup=1"), std::string::npos) << ReadFileText("vey.cfg");
    EXPECT_NE(ReadFileText("output.html").find("Released Direct3D Interface."), std::string::npos);
}

// Installed by root for every user: the player may not write the folder, so the time of an
// update cannot be recorded. One start reaches the game's window and says why there is no
// update, once; nothing else is started.
TEST(ChompaProgram, AFolderThePlayerMayNotWriteIsNotUpdatedAndTheGameStarts)
{
    XvfbServer display(1024, 768);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is not available";
    const passwd* player = nullptr;
    if (geteuid() == 0) {
        player = getpwnam("nobody");
        if (!player)
            GTEST_SKIP() << "no unprivileged user to play as";
    }
    StartChain chain(kShippedConfig);
    if (!player)
        chmod(chain.folder.Path().c_str(), 0555);
    ASSERT_TRUE(chain.Start(player));
    bool shown = WaitForWindow("^Chompa$", 60);
    // Long enough for a chain to come round again.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (!player)
        chmod(chain.folder.Path().c_str(), 0755);
    std::string output = chain.Output();
    EXPECT_TRUE(shown) << output;
    EXPECT_EQ(chain.Counts(), (std::map<std::string, int>{{"chompa", 1}})) << ReadFileText(chain.startsFile);
    EXPECT_EQ(Occurrences(output, "so the installation folder is not updated"), 1) << output;
}

// vey.cfg is a folder: nothing can be recorded and nothing is configured. The game starts the
// configuration tool, and that is the whole chain.
TEST(ChompaProgram, AConfigurationFileThatIsAFolderEndsTheChainAtTheTool)
{
    XvfbServer display(1024, 768);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is not available";
    StartChain chain("");
    fs::create_directory("vey.cfg");
    ASSERT_TRUE(chain.Start(nullptr));
    bool shown = WaitForWindow("Configuration Utility", 60);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string output = chain.Output();
    EXPECT_TRUE(shown) << output;
    EXPECT_EQ(chain.Counts(), (std::map<std::string, int>{{"chompa", 1}, {"veyConfig", 1}}))
        << ReadFileText(chain.startsFile);
    EXPECT_EQ(Occurrences(output, "so the installation folder is not updated"), 1) << output;
    EXPECT_TRUE(fs::is_directory("vey.cfg"));
}

namespace {

pid_t StartedAs(const StartChain& chain, const std::string& program)
{
    for (const auto& start : chain.Starts())
        if (start.first == program)
            return start.second;
    return -1;
}

// A listening port that never answers: a request to it waits until it is given up.
class SilentServer {
public:
    SilentServer()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd >= 0 && bind(fd, (sockaddr*)&address, sizeof(address)) == 0 && listen(fd, 8) == 0 &&
            getsockname(fd, (sockaddr*)&address, &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    int port = 0;
};

// Each program at its window: the game, the tool, and the updater waiting on its server.
struct ProgramCase {
    const char* program;
    std::string config;
    const char* window;
};

std::vector<ProgramCase> ProgramCases(int silentPort)
{
    return {
        {"chompa", std::string(kShippedConfig) + "[Chompa]\nCheckForUpdate=0\n", "^Chompa$"},
        {"veyConfig", "[VEY]\nEXE=chompa\n[Chompa]\nCheckForUpdate=0\n", "Configuration Utility"},
        {"updater",
         std::string(kShippedConfig) + "[Deployment]\nUpdateServer=http://127.0.0.1:" + std::to_string(silentPort) +
             "/\n",
         "Kestrivane Updater"},
    };
}

} // namespace

// A log-off or Ctrl+C ends each program, the tool and the updater too although their windows
// are dialogs; the updater then starts nothing more.
TEST(ChompaProgram, EveryProgramEndsOnTerminateAndInterrupt)
{
    XvfbServer display(1024, 768);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is not available";
    SilentServer silent;
    ASSERT_GT(silent.port, 0);
    for (int signal : {SIGTERM, SIGINT}) {
        for (const ProgramCase& c : ProgramCases(silent.port)) {
            SCOPED_TRACE(std::string(c.program) + (signal == SIGTERM ? " SIGTERM" : " SIGINT"));
            StartChain chain(c.config);
            ASSERT_TRUE(chain.Start(nullptr));
            ASSERT_TRUE(WaitForWindow(c.window, 60)) << chain.Output();
            pid_t pid = StartedAs(chain, c.program);
            ASSERT_GT(pid, 0) << ReadFileText(chain.startsFile);
            ASSERT_EQ(kill(pid, signal), 0);
            if (pid == chain.game.Pid()) {
                int status = -1;
                EXPECT_TRUE(chain.game.Wait(30, &status)) << chain.Output();
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << chain.Output();
                EXPECT_NE(ReadFileText("vey.cfg").find("IsSetup=1"), std::string::npos);
            } else {
                EXPECT_TRUE(WaitUntilGone(pid, 30)) << chain.Output();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(chain.Counts()["chompa"], 1) << ReadFileText(chain.startsFile);
        }
    }
}

// The display goes away under each program at its window: it says so and ends at once; it
// neither hangs on (holding its window's name for the next display of that number) nor starts
// anything more.
TEST(ChompaProgram, EveryProgramEndsWhenItsDisplayGoesAway)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is not available";
    SilentServer silent;
    ASSERT_GT(silent.port, 0);
    for (const ProgramCase& c : ProgramCases(silent.port)) {
        SCOPED_TRACE(c.program);
        XvfbServer display(1024, 768);
        if (!display.Started())
            GTEST_SKIP() << "Xvfb is not available";
        StartChain chain(c.config);
        ASSERT_TRUE(chain.Start(nullptr));
        ASSERT_TRUE(WaitForWindow(c.window, 60)) << chain.Output();
        pid_t pid = StartedAs(chain, c.program);
        ASSERT_GT(pid, 0) << ReadFileText(chain.startsFile);
        display.Stop();
        EXPECT_TRUE(WaitUntilGone(pid, 15)) << chain.Output();
        EXPECT_NE(chain.Output().find(": the connection to the display " + display.Display() + " was lost; the program ends"),
                  std::string::npos)
            << chain.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(chain.Starts().size(), c.program == std::string("chompa") ? 1u : 2u) << ReadFileText(chain.startsFile);
    }
}

// A test killed on its timeout runs no destructor: what it started must end with it all the
// same, or the display number is taken for a fresh server while the old game still holds it.
TEST(ChompaProgramFixtures, ATestKilledOnItsTimeoutLeavesNeitherItsServerNorItsProgram)
{
    if (std::system("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb is not available";
    int up[2];
    ASSERT_EQ(pipe(up), 0);
    pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(up[0]);
        XvfbServer display(320, 240);
        TestProcess program;
        pid_t started[2] = {display.Pid(), program.Start({"sleep", "300"}) ? program.Pid() : -1};
        if (write(up[1], started, sizeof(started)) != (ssize_t)sizeof(started))
            _exit(1);
        pause();
        _exit(0);
    }
    close(up[1]);
    pid_t started[2] = {-1, -1};
    pollfd ready{up[0], POLLIN, 0};
    if (poll(&ready, 1, 20000) == 1 && read(up[0], started, sizeof(started)) != (ssize_t)sizeof(started))
        started[0] = started[1] = -1;
    close(up[0]);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    ASSERT_GT(started[0], 0) << "Xvfb did not start";
    ASSERT_GT(started[1], 0) << "the program did not start";
    for (pid_t pid : started) {
        bool gone = WaitUntilGone(pid, 10);
        EXPECT_TRUE(gone) << pid;
        if (!gone)
            kill(pid, SIGKILL);
    }
}
