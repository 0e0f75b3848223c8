/*
 * Runs the built updater as a real process in a temporary folder, beside shell scripts that take
 * the place of the game and the configuration tool. Each test judges the run by what it leaves
 * behind: the scripts' logs, the files, the LastUpdate value and the requests a loopback server
 * recorded. The order matters: the folder comes first, then the programs, then the server and its
 * files, then vey.cfg, which needs the server's address, and last the run. Tests wait for game.log
 * rather than read it at once, since the updater's end does not prove that the game has already
 * written its line.
 */
#include "tests/Updater/UpdaterFixtures.h"
#include "tests/support/veyLoopbackHttpServer.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyTime.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;
using VEY::Test::Md5Of;
using VEY::Test::PackedReply;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WaitForFile;
using VEY::Test::WriteFileText;
using VEY::Test::WriteScript;

namespace {

// Limit in seconds, applied separately to the updater's end and to the appearance of game.log, so
// one test may use it twice.
constexpr double kChainSeconds = 60;

std::string ProgramBytes()
{
    return ReadFileText(VEY_UPDATER_PROGRAM);
}

void WriteProgram(const std::string& name, const std::string& bytes)
{
    WriteFileText(name, bytes);
    // A freshly written file has no execute permission, and without it "./updater" could not be
    // started.
    chmod(name.c_str(), 0755);
}

// The game and the configuration tool as far as the start chains need them: each notes its
// start; the tool's "/update" swaps the updater's new copy in as the real tool does.
void InstallStandIns()
{
    // "$#" is the number of arguments, so "started 0" shows a start without any. Because ">>"
    // appends, a second start would show as a second line.
    WriteScript("chompa", "echo \"started $#\" >> game.log\n");
    // The call is logged before its arguments are checked, so even a wrong call leaves a trace in
    // config.log. The copy is made under another name and then renamed, because the file of a
    // running program cannot be overwritten in place. The exec then runs the new updater in the
    // script's own process.
    WriteScript("veyConfig", "echo \"$*\" >> config.log\n"
                             "[ \"$#\" = 1 ] && [ \"$1\" = /update ] || exit 1\n"
                             "sleep 0.2\n"
                             "cp updater.bin updater.new && chmod 755 updater.new && mv updater.new updater &&\n"
                             "rm updater.bin && exec ./updater\n");
}

// An empty exe leaves the EXE line out, while an empty server still writes "UpdateServer=" without
// a value. LastUpdate starts at 5, so a larger value shows that the updater recorded its run.
void WriteConfig(const std::string& exe, const std::string& server)
{
    std::string text = "[VEY]\n";
    if (!exe.empty())
        text += "EXE=" + exe + "\n";
    text += "LastUpdate=5\n[Deployment]\nUpdateServer=" + server + "\n";
    WriteFileText("vey.cfg", text);
}

// LastUpdate as the updater left it; -1 when it is not there.
long LastUpdate()
{
    std::string text = ReadFileText("vey.cfg");
    size_t at = text.find("LastUpdate=");
    // 11 is the length of "LastUpdate="; strtol stops at the line's end, so "LastUpdate=5" gives
    // 5.
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + 11, nullptr, 10);
}

// Runs ./updater in the current folder and waits for it to end; its exit status.
int RunUpdater()
{
    // Without a display the updater works without its dialog, as it must on a bare machine.
    VEY::Test::ScopedEnv noDisplay("DISPLAY", nullptr);
    VEY::Test::TestProcess updater;
    if (!updater.Start({"./updater"}))
        return -1;
    int status = 0;
    if (!updater.Wait(kChainSeconds, &status)) {
        ADD_FAILURE() << "the updater did not end";
        return -1;
    }
    // Exit statuses run from 0 to 255, so -1 stays distinct: the program did not start, did not
    // end in time or was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The update server with a fixed list and packed files.
class Server {
public:
    Server() : http([this](const HttpRequest& request) { return Answer(request); }, 120) {}

    // The list entry and the packed body are added under one lock, so Answer cannot see one
    // without the other. Digest and size describe the unpacked content, not the reply that carries
    // it.
    void Offer(const std::string& path, const std::string& content)
    {
        std::lock_guard<std::mutex> guard(lock);
        list += "<file hash=\"" + Md5Of(content) + "\" size=\"" + std::to_string(content.size()) + "\">" + path +
                "</file>\n";
        files[path] = PackedReply(content);
    }
    std::string Url() const { return http.Url("/"); }
    // With an empty file name it counts all requests for the path, whatever file they ask for.
    int Count(const std::string& path, const std::string& file = "") const
    {
        int count = 0;
        for (const HttpRequest& request : http.Requests())
            if (request.path == path && (file.empty() || request.QueryValue("file") == file))
                ++count;
        return count;
    }
    size_t Total() const { return http.Requests().size(); }

private:
    HttpReply Answer(const HttpRequest& request)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (request.path == "/getxml.php" && request.QueryValue("p") == "chompa")
            return HttpReply::Text("<veyupdatelist files=\"0\" game=\"Chompa\" version=\"3\">\n" + list +
                                   "</veyupdatelist>\n");
        auto found = files.find(request.QueryValue("file"));
        if (request.path == "/getfile.php" && request.QueryValue("game") == "chompa" && found != files.end())
            return HttpReply::Text(found->second);
        return HttpReply::Text("Not Found", 404);
    }

    mutable std::mutex lock;
    std::string list;
    std::map<std::string, std::string> files;
    // Declared last, so it is built after the lock, list and map that its handler uses, and
    // destroyed before them.
    LoopbackHttpServer http;
};

} // namespace

TEST(UpdaterProgram, UpdatesAndStartsTheGame)
{
    ScopedTempDir folder;
    WriteProgram("updater", ProgramBytes());
    InstallStandIns();
    Server server;
    server.Offer("base/level.txt", "level two");
    // EXE carries an ending here, yet the script is called "chompa" and the server answers only to
    // that name, so the test also covers dropping ".exe".
    WriteConfig("chompa.exe", server.Url());
    // Taken before the run; together with the clock read afterwards it brackets LastUpdate without
    // needing the exact second.
    long before = (long)VEY::SecondsSince2000();

    EXPECT_EQ(RunUpdater(), 0);
    ASSERT_TRUE(WaitForFile("game.log", kChainSeconds));
    EXPECT_EQ(ReadFileText("base/level.txt"), "level two");
    EXPECT_GE(LastUpdate(), before);
    EXPECT_LE(LastUpdate(), (long)VEY::SecondsSince2000());
    // The wait above ends with the first start; this pause gives an unwanted second one time to
    // reach the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFileText("game.log"), "started 0\n");
    EXPECT_FALSE(WaitForFile("config.log", 0));
    EXPECT_EQ(server.Count("/getxml.php"), 1);
    EXPECT_EQ(server.Total(), 2u);
}

TEST(UpdaterProgram, HandsItsNewCopyToTheToolAndEndsWithTheGame)
{
    ScopedTempDir folder;
    // Serves twice: as the copy on offer and, with a tail added, as the installed one. The loader
    // ignores bytes after the program's image, so the old copy still runs.
    std::string program = ProgramBytes();
    // The same program with a different digest: the old copy the list replaces.
    WriteProgram("updater", program + "\nan older build\n");
    InstallStandIns();
    Server server;
    server.Offer("updater.bin", program);
    server.Offer("base/after.txt", "written by the new updater");
    WriteConfig("chompa", server.Url());

    EXPECT_EQ(RunUpdater(), 0);
    // The game is the last link of the chain: old updater, tool, new updater, game.
    ASSERT_TRUE(WaitForFile("game.log", kChainSeconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFileText("config.log"), "/update\n");
    EXPECT_EQ(ReadFileText("game.log"), "started 0\n");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binaries.
    EXPECT_TRUE(ReadFileText("updater") == program);
    EXPECT_FALSE(WaitForFile("updater.bin", 0));
    EXPECT_EQ(ReadFileText("base/after.txt"), "written by the new updater");
    // Two runs of the updater, each asking once; the new copy fetched once.
    EXPECT_EQ(server.Count("/getxml.php"), 2);
    EXPECT_EQ(server.Count("/getfile.php", "updater.bin"), 1);
    EXPECT_EQ(server.Count("/getfile.php", "base/after.txt"), 1);
    EXPECT_GT(LastUpdate(), 5);
}

TEST(UpdaterProgram, NeverLocksThePlayerOut)
{
    std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/";
    // All cases must end alike: status 0, the game started, the time recorded and the tool not
    // called. Names under ".invalid" are reserved and never resolve, and the last case expects
    // "chompa" to start even without an EXE line.
    struct Case {
        const char* name;
        std::string exe;
        std::string server;
    } cases[] = {
        {"unreachable server", "chompa", closed},
        {"no server deployed", "chompa", ""},
        {"plain http elsewhere", "chompa", "http://updates.example.invalid/"},
        {"no EXE", "", closed},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that logs of one cannot satisfy the checks of the next.
        ScopedTempDir folder;
        WriteProgram("updater", ProgramBytes());
        InstallStandIns();
        WriteConfig(c.exe, c.server);
        EXPECT_EQ(RunUpdater(), 0) << c.name;
        EXPECT_TRUE(WaitForFile("game.log", kChainSeconds)) << c.name;
        EXPECT_GT(LastUpdate(), 5) << c.name;
        EXPECT_FALSE(WaitForFile("config.log", 0)) << c.name;
    }
}

// Where the time of the run cannot be recorded, nothing is fetched or written: the game is
// started and says so itself next time it finds the check due.
TEST(UpdaterProgram, AConfigurationItCannotWriteStopsTheUpdateButNotTheGame)
{
    struct Case {
        const char* name;
        bool folder;
    } cases[] = {{"read-only vey.cfg", false}, {"vey.cfg is a folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir folder;
        WriteProgram("updater", ProgramBytes());
        InstallStandIns();
        Server server;
        server.Offer("base/level.txt", "level two");
        if (c.folder) {
            std::filesystem::create_directory("vey.cfg");
        } else {
            WriteConfig("chompa", server.Url());
            chmod("vey.cfg", 0444);
        }
        std::string before = c.folder ? "" : ReadFileText("vey.cfg");
        EXPECT_EQ(RunUpdater(), 0);
        EXPECT_TRUE(WaitForFile("game.log", kChainSeconds));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ReadFileText("game.log"), "started 0\n");
        // Not even the list may be asked for, so the updater has to find out that it cannot record
        // the time before its first request.
        EXPECT_EQ(server.Total(), 0u);
        EXPECT_FALSE(WaitForFile("base/level.txt", 0));
        if (!c.folder) {
            EXPECT_EQ(ReadFileText("vey.cfg"), before);
        }
    }
}
