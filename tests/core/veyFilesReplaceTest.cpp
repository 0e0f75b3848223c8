/*
 * Checks that a whole-file write either replaces its target completely or leaves the folder as it
 * was, and that reads report missing files and limits. The fsync and rename defined here take the
 * place of the C library's, add a line to a shared journal and call the real functions. The
 * journal fills while a Watch lives, so the ordering test makes one around the write, copies its
 * lines and compares their positions.
 */
#include "vey/core/veyFiles.h"

#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace fs = std::filesystem;

namespace {

// The file system calls of a replacement, in order, while a test watches.
std::atomic<bool> watching{false};
std::mutex journalLock;
std::vector<std::string> journal;

// The flag is tested before the lock is taken, so calls made with no Watch alive leave the journal
// as it is.
void Note(const std::string& line)
{
    if (!watching)
        return;
    std::lock_guard<std::mutex> hold(journalLock);
    journal.push_back(line);
}

// fsync is given no path, so the name comes from the descriptor's link under /proc. readlink adds
// no terminating zero, hence the string built from the returned length. A folder's descriptor
// yields the folder's name.
std::string PathOf(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof(target) - 1);
    return length > 0 ? fs::path(std::string(target, (size_t)length)).filename().string() : "?";
}

std::string NameOf(const char* path)
{
    return fs::path(path).filename().string();
}

class Watch {
public:
    Watch()
    {
        std::lock_guard<std::mutex> hold(journalLock);
        journal.clear();
        watching = true;
    }
    ~Watch() { watching = false; }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(journalLock);
        return journal;
    }
};

// Gives the number of lines when nothing matches, so a comparison with size() tells whether the
// line was found.
size_t Find(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    return lines.size();
}

std::string Listing(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

// Stand-ins that note each call and pass it on.
extern "C" int fsync(int fd)
{
    // RTLD_NEXT looks past this definition to the next one, the C library's. Calling fsync by name
    // here would recurse without end.
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    Note("fsync " + PathOf(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    Note("rename " + NameOf(from) + " " + NameOf(to));
    return real(from, to);
}


TEST(FileReplace, ReplacesOrCreatesWhole)
{
    ScopedTempDir dir;
    std::filesystem::create_directory("Data");
    WriteFileText("Data/old.bin", "old contents that are longer");
    const std::string fresh = "new";
    // The name differs from old.bin in case and separator, yet has to reach the same file. A
    // second file beside it would make the count below 3 instead of 2.
    EXPECT_TRUE(WriteWholeFile("data\\OLD.bin", fresh.data(), (DWORD)fresh.size()));
    EXPECT_EQ(ReadFileText("Data/old.bin"), "new");
    EXPECT_TRUE(WriteWholeFile("Data/empty.bin", nullptr, 0));
    EXPECT_EQ(ReadFileText("Data/empty.bin"), "");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Data")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);

    std::vector<BYTE> bytes;
    EXPECT_TRUE(ReadWholeFile("DATA/old.bin", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
}

TEST(FileReplace, FailsWithoutTouchingAnything)
{
    ScopedTempDir dir;
    const std::string text = "x";
    EXPECT_FALSE(WriteWholeFile("missing/folder/file.bin", text.data(), (DWORD)text.size()));
    EXPECT_FALSE(WriteWholeFile(nullptr, text.data(), (DWORD)text.size()));
    EXPECT_FALSE(WriteWholeFile("", text.data(), (DWORD)text.size()));
    // Null data is refused when the length is not zero; with length 0 it makes an empty file, as
    // tested above.
    EXPECT_FALSE(WriteWholeFile("file.bin", nullptr, 1));
    EXPECT_FALSE(std::filesystem::exists("file.bin"));
    // A folder of that name is not replaced by a file.
    std::filesystem::create_directory("folder");
    WriteFileText("folder/inside", "kept");
    EXPECT_FALSE(WriteWholeFile("folder", text.data(), (DWORD)text.size()));
    EXPECT_EQ(ReadFileText("folder/inside"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);

    std::vector<BYTE> bytes{1, 2};
    EXPECT_FALSE(ReadWholeFile("missing.bin", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(FileReplace, SyncsTheNewFileBeforeTheRenameAndTheFolderAfter)
{
    ScopedTempDir folder;
    WriteFileText("vey.cfg", "old");
    std::vector<std::string> lines;
    {
        Watch watch;
        ASSERT_TRUE(WriteWholeFile("vey.cfg", "new", 3));
        lines = watch.Lines();
    }
    EXPECT_EQ(ReadFileText("vey.cfg"), "new");
    size_t renamed = Find(lines, "rename vey.cfg.tmp");
    ASSERT_LT(renamed, lines.size()) << Listing(lines);
    // A missing sync fails here as well: Find then gives lines.size(), which is above renamed.
    EXPECT_LT(Find(lines, "fsync vey.cfg.tmp"), renamed) << Listing(lines);
    std::string folderName = fs::path(folder.Path()).filename().string();
    // Cut at the rename, so that a folder sync made earlier does not count.
    std::vector<std::string> after(lines.begin() + (long)renamed, lines.end());
    EXPECT_LT(Find(after, "fsync " + folderName), after.size()) << Listing(lines);
    EXPECT_EQ(fs::directory_iterator(".")->path().filename(), "vey.cfg") << "a temporary file was left";
}

TEST(FileReplace, AFileMadeReadOnlyIsNotReplacedAndTheReasonIsLogged)
{
    ScopedTempDir dir;
    WriteFileText("vey.cfg", "[VEY]\nIsSetup=1\n");
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so mode
    // 0444 alone would not stop one. The refusal has to come from a look at the file itself.
    chmod("vey.cfg", 0444);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteWholeFile("vey.cfg", "x", 1));
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("vey.cfg"), std::string::npos) << logged;
    EXPECT_NE(logged.find("read-only"), std::string::npos) << logged;
    EXPECT_EQ(ReadFileText("vey.cfg"), "[VEY]\nIsSetup=1\n");
    std::string reason;
    EXPECT_FALSE(CanWriteWholeFile("vey.cfg", reason));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(FileRead, TheHeadOfAFileStopsAtItsBound)
{
    ScopedTempDir dir;
    WriteFileText("data.bin", "0123456789");
    // A limit of 10 equals the file's size, so nothing is left over and longer is false; a limit
    // of 0 reads nothing and still reports more.
    struct Case {
        size_t limit;
        const char* head;
        bool longer;
    } cases[] = {{4, "0123", true}, {10, "0123456789", false}, {100000, "0123456789", false}, {0, "", true}};
    for (const Case& c : cases) {
        std::vector<BYTE> bytes;
        // Starts as the wrong answer, so a call that leaves it unset fails.
        bool longer = !c.longer;
        ASSERT_TRUE(ReadFileHead("data.bin", c.limit, bytes, longer)) << c.limit;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.head) << c.limit;
        EXPECT_EQ(longer, c.longer) << c.limit;
    }
    std::vector<BYTE> bytes;
    bool longer = true;
    EXPECT_FALSE(ReadFileHead("missing.bin", 4, bytes, longer));
    EXPECT_FALSE(longer);
}
