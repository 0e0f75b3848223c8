/*
 * Runs the update worker against a loopback HTTP server, with a temporary directory as the install
 * folder, and compares the files on disk, the requests made and the reported state with what the
 * list called for. A test first offers or lists files on an UpdateServer, then publishes, since
 * the list text is built only at that moment, and then starts a WorkerRun on the server's address.
 * WorkerRun wires state, HTTP client and context together and records each status and progress
 * report. Both helpers lock what they share, because replies and reports can come from other
 * threads than the test's.
 */
#include "vey/Updater/UpdateWorker.h"
#include "tests/Updater/UpdaterFixtures.h"
#include "tests/support/veyLoopbackHttpServer.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"
#include "vey/Updater/UpdateRules.h"
#include "vey/Updater/UpdaterState.h"
#include "vey/core/veyBase64.h"
#include "vey/interaction/veyHttp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VEY;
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
using VEY::Test::ZlibStream;

namespace {

// The size is text so that a test can list values that are no number, such as "12abc".
struct ListedFile {
    std::string path;
    std::string hash;
    std::string size;
};

// Values go in without XML escaping, so they must hold none of its special characters.
std::string ListXml(const std::vector<ListedFile>& files, const std::string& count)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<veyupdatelist files=\"" + count + "\" game=\"Chompa\" version=\"2.1\">\n";
    for (const ListedFile& file : files)
        xml += "<file hash=\"" + file.hash + "\" size=\"" + file.size + "\">" + file.path + "</file>\n";
    return xml + "</veyupdatelist>\n";
}

// The update server: a list and a reply per listed path, as a test makes them.
class UpdateServer {
public:
    UpdateServer() : http([this](const HttpRequest& request) { return Answer(request); }) {}

    // Lists the file with the digest and size of `content` and serves it packed.
    void Offer(const std::string& path, const std::string& content)
    {
        // Digest and size describe the plain content while the reply is packed, so the worker has
        // to unpack before it can compare.
        listed.push_back({path, Md5Of(content), std::to_string(content.size())});
        Serve(path, HttpReply::Text(PackedReply(content)));
    }
    // Lists without a reply: unless Serve adds one, a request for the file gets a 404. Hash and
    // size may contradict the content served.
    void List(const ListedFile& file) { listed.push_back(file); }
    // The key must equal the path as the worker sends it in the query; a second call for a path
    // replaces its reply.
    void Serve(const std::string& path, const HttpReply& reply)
    {
        std::lock_guard<std::mutex> guard(lock);
        replies[path] = reply;
    }
    void SetList(const std::string& text, int status = 200)
    {
        std::lock_guard<std::mutex> guard(lock);
        listText = text;
        listStatus = status;
    }
    // The list of everything offered or listed so far, with `files` as its count.
    void Publish(const std::string& count = "")
    {
        // Takes a snapshot: a file offered after this is not in the list until the next Publish.
        SetList(ListXml(listed, count.empty() ? std::to_string(listed.size()) : count));
    }

    // Leaves out the request for the list, so an empty result means that the worker settled
    // everything without fetching a file.
    std::vector<std::string> FileRequests() const
    {
        std::vector<std::string> paths;
        for (const HttpRequest& request : http.Requests())
            if (request.path == "/getfile.php")
                paths.push_back(request.QueryValue("file"));
        return paths;
    }
    std::vector<HttpRequest> Requests() const { return http.Requests(); }
    std::string Url() const { return http.Url(""); }

    // Called on the server's thread before a file is answered.
    std::function<void(const HttpRequest&)> beforeFile;

private:
    // Product and game must both arrive as "chompa"; a wrong query gets a 404 and shows up in the
    // tests as a failed download.
    HttpReply Answer(const HttpRequest& request)
    {
        if (request.path == "/getxml.php") {
            std::lock_guard<std::mutex> guard(lock);
            if (request.QueryValue("p") != "chompa")
                return HttpReply::Text("unknown product", 404);
            return HttpReply::Text(listText, listStatus);
        }
        if (request.path == "/getfile.php") {
            // Runs before the lock is taken, so a hook that blocks does not also block Serve or
            // SetList on the test's thread.
            if (beforeFile)
                beforeFile(request);
            std::lock_guard<std::mutex> guard(lock);
            auto found = replies.find(request.QueryValue("file"));
            if (request.QueryValue("game") != "chompa" || found == replies.end())
                return HttpReply::Text("no such file", 404);
            return found->second;
        }
        return HttpReply::Text("", 404);
    }

    mutable std::mutex lock;
    // Needs no lock: Answer works from listText and replies and does not look here.
    std::vector<ListedFile> listed;
    std::map<std::string, HttpReply> replies;
    std::string listText;
    int listStatus = 404;
    // Declared last, so it is built after the members that Answer reads and destroyed before them.
    LoopbackHttpServer http;
};

// One worker run as the program makes it, with the failure pauses taken out.
struct WorkerRun {
    // The callbacks capture this, and the context points at the state and http members, so the
    // object has to stay in place until the worker has returned.
    explicit WorkerRun(const std::string& server)
    {
        state.onStatus = [this](const std::string& text) {
            std::lock_guard<std::mutex> guard(lock);
            statuses.push_back(text);
        };
        state.onProgress = [this](int percent) {
            std::lock_guard<std::mutex> guard(lock);
            progress.push_back(percent);
        };
        context.state = &state;
        context.http = &http;
        context.server = server;
        context.product = "chompa";
        context.listFailurePause = 0;
        context.unpackFailurePause = 0;
    }

    // Calls the thread function directly, so the worker is through when this returns. The result
    // is 0 for failed and cancelled runs too.
    void Run() { EXPECT_EQ(UpdateWorkerThread(&context), 0u); }

    // Matches the whole text of any report made during the run; the state itself is asked for the
    // last one.
    bool Showed(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& status : statuses)
            if (status == text)
                return true;
        return false;
    }
    std::vector<int> Progress() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return progress;
    }

    UpdaterState state;
    veyHttp http{false};
    UpdateWorkerContext context;
    mutable std::mutex lock;
    std::vector<std::string> statuses;
    std::vector<int> progress;
};

// Every file below the current folder, so that a stray temporary file shows.
std::vector<std::string> FilesHere()
{
    std::vector<std::string> names;
    // Folders are left out, and the relative form turns "./base/fish.tex" into "base/fish.tex".
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(".").string());
    // Directory iteration has no fixed order, and the tests compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A missing file
// gives 0, which no test expects of a file.
mode_t ModeOf(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(UpdateWorker, DoesNothingWhenEveryFileMatches)
{
    ScopedTempDir folder;
    WriteFileText("vey.cfg", "[VEY]\nEXE=chompa\n");
    std::filesystem::create_directory("base");
    WriteFileText("base/fish.tex", "fish pixels");
    UpdateServer server;
    server.Offer("vey.cfg", "[VEY]\nEXE=chompa\n");
    server.Offer("base/fish.tex", "fish pixels");
    server.Publish();

    WorkerRun run(server.Url());
    run.Run();
    EXPECT_TRUE(server.FileRequests().empty());
    EXPECT_TRUE(run.state.done);
    EXPECT_TRUE(run.state.runGame);
    EXPECT_FALSE(run.state.selfUpdate);
    EXPECT_EQ(run.state.GetProgress(), 100);
    EXPECT_EQ(run.state.GetStatusText(), "Finished updating!");
    // Name and version come from the list's root element, as ListXml writes it.
    EXPECT_TRUE(run.Showed("Verifying files for Chompa v2.1\nPlease wait..."));
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"base/fish.tex", "vey.cfg"}));
}

TEST(UpdateWorker, RenewsAChangedFileAndKeepsItsMode)
{
    ScopedTempDir folder;
    std::filesystem::create_directory("base");
    WriteFileText("base/chompa.sh", "old program");
    // A mode that a newly created file would hardly get by itself, so finding it afterwards shows
    // that it was carried over from the old file.
    chmod("base/chompa.sh", 0751);
    WriteFileText("same.txt", "same");
    UpdateServer server;
    server.Offer("same.txt", "same");
    server.Offer("base/chompa.sh", "new program, longer than the old one");
    server.Publish();

    WorkerRun run(server.Url());
    run.Run();
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"base/chompa.sh"}));
    EXPECT_EQ(ReadFileText("base/chompa.sh"), "new program, longer than the old one");
    EXPECT_EQ(ModeOf("base/chompa.sh"), 0751u);
    EXPECT_TRUE(run.Showed("Now Updating base/chompa.sh"));
    EXPECT_EQ(run.state.GetProgress(), 100);
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"base/chompa.sh", "same.txt"}));
}

TEST(UpdateWorker, WritesANewFileIntoNewFolders)
{
    ScopedTempDir folder;
    UpdateServer server;
    // The explicit length of 9 keeps the zero byte inside the content, which must reach the disk
    // whole.
    server.Offer("base/new/deep/shark.x", std::string("mesh\0data", 9));
    // Backslashes in a listed path separate folders as well: this one has to land in base/other.
    server.Offer("base\\other\\ray.x", "ray");
    server.Publish();

    WorkerRun run(server.Url());
    run.Run();
    EXPECT_EQ(ReadFileText("base/new/deep/shark.x"), std::string("mesh\0data", 9));
    EXPECT_EQ(ReadFileText("base/other/ray.x"), "ray");
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"base/new/deep/shark.x", "base/other/ray.x"}));
}

TEST(UpdateWorker, LeavesTheFileAsItWasWhenADownloadIsBad)
{
    std::string content = "the new content of the file, long enough to be cut in half";
    std::string packed = PackedReply(content);
    std::string damaged = ZlibStream(content);
    damaged[damaged.size() / 2] ^= 0x55;
    HttpReply truncated = HttpReply::Text(packed);
    truncated.sendBytes = packed.size() / 2;
    // Each case fails at a different point: the transfer or its HTTP status, the unpacking, or the
    // digest of content that unpacked well. The 500 reply carries a good body, so its status alone
    // must refuse it.
    struct Case {
        const char* name;
        std::string hash; // empty: the content's own
        HttpReply reply;
        const char* status;
    } cases[] = {
        {"digest mismatch", Md5Of(content + "!"), HttpReply::Text(packed), "Failed: a.txt does not match its digest."},
        {"damaged zlib stream", "", HttpReply::Text(Base64Encode(damaged.data(), damaged.size())), "Failed: Z_DATA_ERROR"},
        {"truncated reply", "", truncated, "Failed downloading file!"},
        {"404", "", HttpReply::Text("Not Found", 404), "Failed downloading file!"},
        {"500 with a valid body", "", HttpReply::Text(packed, 500), "Failed downloading file!"},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        WriteFileText("a.txt", "old");
        chmod("a.txt", 0600);
        UpdateServer server;
        server.List({"a.txt", c.hash.empty() ? Md5Of(content) : c.hash, std::to_string(content.size())});
        server.Serve("a.txt", c.reply);
        // Listed after the bad file, to show that one failure does not end the run.
        server.Offer("b.txt", "b");
        server.Publish();

        WorkerRun run(server.Url());
        run.Run();
        EXPECT_EQ(ReadFileText("a.txt"), "old") << c.name;
        EXPECT_EQ(ModeOf("a.txt"), 0600u) << c.name;
        EXPECT_TRUE(run.Showed(c.status)) << c.name;
        // The next file still follows.
        EXPECT_EQ(ReadFileText("b.txt"), "b") << c.name;
        // An exact listing also shows that no temporary file of the failed download stays behind.
        EXPECT_EQ(FilesHere(), (std::vector<std::string>{"a.txt", "b.txt"})) << c.name;
        EXPECT_TRUE(run.state.runGame) << c.name;
    }
}

TEST(UpdateWorker, RefusesPathsOutsideTheFolderWithoutARequest)
{
    // Both separators, absolute paths and drive letters are covered. "sub/../../outside.txt"
    // begins inside, but its second ".." leaves the folder, so looking only at the start of a path
    // would not catch it.
    const char* paths[] = {"../outside.txt", "..\\outside.txt", "sub/../../outside.txt", "sub\\..\\..\\outside.txt",
                           "/tmp/vey-updater-absolute.txt", "\\tmp\\x.txt", "C:\\outside.txt", "C:outside.txt"};
    ScopedTempDir root;
    std::filesystem::create_directory("install");
    // The worker runs one level below the temporary directory, so "../outside.txt" would land
    // where the test can look for it.
    std::string install = root.Path() + "/install";
    for (const char* path : paths) {
        ASSERT_EQ(chdir(install.c_str()), 0);
        UpdateServer server;
        server.Offer(path, "planted");
        server.Offer("inside.txt", "fine");
        server.Publish();
        WorkerRun run(server.Url());
        run.Run();
        EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"inside.txt"})) << path;
        EXPECT_FALSE(WaitForFile(root.Path() + "/outside.txt", 0)) << path;
        EXPECT_FALSE(WaitForFile("/tmp/vey-updater-absolute.txt", 0)) << path;
        EXPECT_EQ(FilesHere(), (std::vector<std::string>{"inside.txt"})) << path;
        // The next round needs the file absent again: a matching copy would not be requested, and
        // the expected request list would not hold.
        std::filesystem::remove("inside.txt");
    }
    // Leaves the install folder before the temporary directory that contains it goes out of scope.
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
}

TEST(UpdateWorker, WritesNothingThroughALinkThatLeadsOutOfTheFolder)
{
    ScopedTempDir root;
    namespace fs = std::filesystem;
    fs::create_directory("install");
    fs::create_directory("outside");
    WriteFileText("outside/file.txt", "theirs");
    std::string install = root.Path() + "/install";
    ASSERT_EQ(chdir(install.c_str()), 0);
    // The target is resolved from the link's own folder, so it names the outside folder next to
    // install.
    fs::create_directory_symlink("../outside", "lnk");
    fs::create_symlink("../outside/file.txt", "file-link.txt");
    fs::create_directory("inner");
    // A link that stays inside is an ordinary path.
    fs::create_directory_symlink("inner", "same");
    UpdateServer server;
    server.Offer("lnk/through.txt", "planted");
    // Here the folder is missing too, so this catches a worker that creates folders through the
    // link before it checks the path.
    server.Offer("lnk/new/deeper.txt", "planted");
    server.Offer("file-link.txt", "planted");
    server.Offer("same/inside.txt", "fine");
    server.Publish();
    WorkerRun run(server.Url());
    run.Run();
    // The three refused paths are not even asked for; the link to a folder inside is followed as
    // usual.
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"same/inside.txt"}));
    EXPECT_FALSE(fs::exists(root.Path() + "/outside/through.txt"));
    EXPECT_FALSE(fs::exists(root.Path() + "/outside/new"));
    EXPECT_EQ(ReadFileText(root.Path() + "/outside/file.txt"), "theirs");
    EXPECT_EQ(ReadFileText("inner/inside.txt"), "fine");
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
}

TEST(UpdateWorker, RefusesABadSizeBeforeFetching)
{
    // Covers no digits, a sign, trailing letters, a leading space, one more than 2^29, and a
    // number too large for 64 bits.
    const char* sizes[] = {"", "-1", "12abc", " 5", "536870913", "99999999999999999999"};
    for (const char* size : sizes) {
        ScopedTempDir folder;
        UpdateServer server;
        server.Offer("b.txt", "b");
        server.List({"a.txt", Md5Of("abc"), size});
        server.Serve("a.txt", HttpReply::Text(PackedReply("abc")));
        server.Publish("2");
        WorkerRun run(server.Url());
        run.Run();
        EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"b.txt"})) << size;
        EXPECT_TRUE(run.Showed("Failed: bad size for a.txt")) << size;
        EXPECT_EQ(FilesHere(), (std::vector<std::string>{"b.txt"})) << size;
        // The failed file does not count.
        EXPECT_EQ(run.Progress(), (std::vector<int>{50, 50, 100})) << size;
    }
}

TEST(UpdateWorker, ASmallerListedSizeIsADamagedFile)
{
    ScopedTempDir folder;
    UpdateServer server;
    // The digest is that of the full six bytes, so the listed size of 3 is the only thing wrong,
    // and unpacking stops on it.
    server.List({"a.txt", Md5Of("abcdef"), "3"});
    server.Serve("a.txt", HttpReply::Text(PackedReply("abcdef")));
    server.Publish();
    WorkerRun run(server.Url());
    run.Run();
    EXPECT_TRUE(run.Showed("Failed: Z_BUF_ERROR"));
    EXPECT_TRUE(FilesHere().empty());
}

TEST(UpdateWorker, AFailedBufferIsAFailureNotADoneFile)
{
    ScopedTempDir folder;
    UpdateServer server;
    server.Offer("a.txt", "first");
    server.Offer("b.txt", "second");
    server.Offer("c.txt", "third");
    server.Offer("d.txt", "fourth");
    server.Publish();
    WorkerRun run(server.Url());
    // Fails the reservation for each file, though the downloads themselves succeed.
    run.context.reserve = [](std::vector<unsigned char>&, size_t) { return false; };
    run.Run();
    EXPECT_TRUE(run.Showed("Failed to create buffer for file."));
    EXPECT_TRUE(FilesHere().empty());
    // Four failures leave the figure at 25, the share of a single file, where four successes would
    // climb to 100. The closing report is 100 all the same.
    EXPECT_EQ(run.Progress(), (std::vector<int>{25, 25, 25, 25, 100}));
}

TEST(UpdateWorker, ProgressCountsTheFilesDone)
{
    ScopedTempDir folder;
    UpdateServer server;
    server.Offer("a.txt", "1");
    server.Offer("b.txt", "2");
    server.Offer("c.txt", "3");
    server.Offer("d.txt", "4");
    server.Publish();
    WorkerRun run(server.Url());
    run.Run();
    // Each of the four files adds 25, and the end of the run reports 100 once more.
    EXPECT_EQ(run.Progress(), (std::vector<int>{25, 50, 75, 100, 100}));

    // A fresh folder, since the files of the first run would match the second list and count
    // without a download.
    ScopedTempDir second;
    UpdateServer failing;
    failing.Offer("a.txt", "1");
    failing.List({"b.txt", Md5Of("2"), "1"}); // served nowhere: 404
    failing.Offer("c.txt", "3");
    failing.Offer("d.txt", "4");
    failing.Publish();
    WorkerRun again(failing.Url());
    again.Run();
    // After a.txt the figure is 25; the failed b.txt leaves it there, c.txt makes it 50 and d.txt
    // 75, and only the closing report reaches 100.
    EXPECT_EQ(again.Progress(), (std::vector<int>{25, 25, 50, 75, 100}));
}

TEST(UpdateWorker, TellsWhatWasWrongWithTheList)
{
    // The cases follow the steps in order: fetching the list, parsing it, then finding entries in
    // it. The last one announces two files but holds none, so the entries decide and not the
    // count.
    struct Case {
        const char* name;
        std::string list;
        int status;
        const char* shown;
    } cases[] = {
        {"404", "Not Found", 404, "Failed downloading list."},
        {"not XML", "<html><body>Oops</body>", 200, "Invalid XML file downloaded."},
        {"other root", "<list><file>a</file></list>", 200, "Invalid XML file downloaded."},
        {"no files", "<veyupdatelist files=\"2\" game=\"Chompa\" version=\"2.1\"></veyupdatelist>", 200,
         "No file data in the XML document."},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        UpdateServer server;
        server.SetList(c.list, c.status);
        WorkerRun run(server.Url());
        run.Run();
        EXPECT_TRUE(run.Showed(c.shown)) << c.name;
        // The reason must also be the last status, so that no closing message covers it up.
        EXPECT_EQ(run.state.GetStatusText(), c.shown) << c.name;
        EXPECT_TRUE(run.state.done) << c.name;
        // A failed update does not keep the game from starting.
        EXPECT_TRUE(run.state.runGame) << c.name;
        EXPECT_TRUE(server.FileRequests().empty()) << c.name;
    }
}

TEST(UpdateWorker, AsksNoServerThatIsNotHttpsOrNotThere)
{
    UpdateServer server;
    server.Offer("a.txt", "a");
    server.Publish();
    // Plain http to the loopback address passes the address check and fails only at the download,
    // which is also what lets the other tests use UpdateServer. The ftp address of the same host
    // does not pass.
    std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort());
    struct Case {
        std::string address;
        const char* shown;
    } cases[] = {
        {"", "No update server is set."},
        {"http://updates.example.invalid", "The update server is not a secure (https) address."},
        {"ftp://127.0.0.1/", "The update server is not a secure (https) address."},
        {closed, "Failed downloading list."},
    };
    for (const Case& c : cases) {
        ScopedTempDir folder;
        WorkerRun run(c.address);
        run.Run();
        EXPECT_EQ(run.state.GetStatusText(), c.shown) << c.address;
        EXPECT_TRUE(run.state.runGame) << c.address;
        EXPECT_TRUE(FilesHere().empty()) << c.address;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(UpdateWorker, CancelEndsADownloadAtOnce)
{
    ScopedTempDir folder;
    WriteFileText("a.txt", "old");
    UpdateServer server;
    server.Offer("a.txt", "new");
    server.Offer("b.txt", "b");
    server.Publish();
    // The reply to the first file waits until the test lets it go.
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false, release = false;
    server.beforeFile = [&](const HttpRequest&) {
        std::unique_lock<std::mutex> guard(lock);
        asked = true;
        changed.notify_all();
        // Holds the reply back on the server's thread; the 30 seconds keep a failed test from
        // hanging.
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return release; });
    };

    WorkerRun run(server.Url());
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        run.Run();
        finished = true;
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // Waits until the first file has been requested, so that the cancel falls into a running
        // download and not before it.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return asked; }));
    }
    // As the dialog's Cancel and the program's end do it.
    run.state.Cancel();
    // Cancel marks the state, and Abort breaks off the transfer that the worker is waiting in; the
    // held reply would otherwise keep it there.
    run.http.Abort();
    // Polls for at least 2000 times 10 ms, or 20 seconds, which is meant to end before the hook's
    // 30 seconds let the reply go.
    for (int i = 0; i < 2000 && !finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read before the reply is released, because after that the worker could end without the abort
    // having worked.
    bool endedWhileTheServerHeldTheReply = finished;
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    // From here on the worker no longer changes the folder or the state that the checks read.
    worker.join();
    EXPECT_TRUE(endedWhileTheServerHeldTheReply);
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(ReadFileText("a.txt"), "old");
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"a.txt"}));
    // A cancelled run starts neither the game nor a new updater.
    EXPECT_FALSE(run.state.runGame);
    EXPECT_FALSE(run.state.selfUpdate);
    EXPECT_EQ(run.state.GetStatusText(), "Cancelling!");
}

TEST(UpdateWorker, HandsANewUpdaterOverAndFinishesOnTheNextRun)
{
    ScopedTempDir folder;
    // The installed updater is called "updater", while the list names it "updater.bin"; the first
    // run must leave the installed one untouched.
    WriteScript("updater", "echo old updater\n");
    std::string newUpdater = "#!/bin/sh\necho new updater\n";
    UpdateServer server;
    server.Offer("updater.bin", newUpdater);
    server.Offer("base/later.txt", "after the hand-over");
    server.Publish();

    WorkerRun first(server.Url());
    first.Run();
    EXPECT_TRUE(first.state.selfUpdate);
    EXPECT_TRUE(first.state.done);
    EXPECT_EQ(ReadFileText("updater.bin"), newUpdater);
    EXPECT_EQ(ReadFileText("updater"), "#!/bin/sh\necho old updater\n");
    // The rest waits for the new updater.
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"updater.bin"}));
    EXPECT_FALSE(WaitForFile("base/later.txt", 0));

    // What the configuration tool does with it.
    std::filesystem::rename("updater.bin", "updater");
    chmod("updater", 0755);
    WorkerRun second(server.Url());
    second.Run();
    EXPECT_FALSE(second.state.selfUpdate);
    EXPECT_TRUE(second.state.runGame);
    // The server's record spans both runs, so a single "updater.bin" in it proves that the second
    // run did not fetch it again.
    EXPECT_EQ(server.FileRequests(), (std::vector<std::string>{"updater.bin", "base/later.txt"}));
    EXPECT_EQ(ReadFileText("base/later.txt"), "after the hand-over");
    EXPECT_FALSE(WaitForFile("updater.bin", 0));
}
