/*
 * Checks on the real file system that replacing a file and writing a shortcut leave everything
 * else as it was. Each test works by relative names in a temporary folder of its own. The first
 * pairs ReplaceFileWhole with CanReplaceFile, whose answers must agree, and ends by counting what
 * lies in the folder. The second plants symbolic links and checks that the file they lead to is
 * not written.
 */
#include "platform/shelllink/shellLink.h"
#include "platform/win32/winFiles.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace fs = std::filesystem;

TEST(ReplaceFileWhole, LeavesAReadOnlyFileAndWhatIsNoFileAsTheyAreAndKeepsModes)
{
    ScopedTempDir folder;
    WriteFileText("locked.cfg", "kept");
    // On POSIX, renaming over a file needs write permission on its directory, not on the file, so
    // a read-only file is not protected by the system alone.
    chmod("locked.cfg", 0444);
    fs::create_directory("folder");
    std::string reason;
    EXPECT_FALSE(ReplaceFileWhole("locked.cfg", "new", 3, reason));
    EXPECT_NE(reason.find("read-only"), std::string::npos) << reason;
    EXPECT_EQ(ReadFileText("locked.cfg"), "kept");
    EXPECT_FALSE(CanReplaceFile("locked.cfg", reason));
    EXPECT_FALSE(ReplaceFileWhole("folder", "new", 3, reason));
    EXPECT_FALSE(CanReplaceFile("folder", reason));
    EXPECT_TRUE(fs::is_directory("folder"));

    // The modes a file had stay with its new contents; a new file is made as usual.
    WriteFileText("program", "old");
    // 0750 has execute bits that an ordinary newly created file lacks, so keeping it shows that
    // the mode was carried over.
    chmod("program", 0750);
    ASSERT_TRUE(ReplaceFileWhole("program", "new", 3, reason)) << reason;
    EXPECT_EQ(fs::status("program").permissions() & fs::perms::all, fs::perms(0750));
    // Only the owner's execute bit is checked, as the umask may clear the others.
    ASSERT_TRUE(ReplaceFileWhole("fresh", "x", 1, reason, 0111)) << reason;
    EXPECT_NE(fs::status("fresh").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(CanReplaceFile("fresh", reason)) << reason;
    // Asking about a missing name succeeds and must not create it.
    EXPECT_TRUE(CanReplaceFile("absent", reason)) << reason;
    EXPECT_FALSE(fs::exists("absent"));
    size_t files = 0;
    for (auto it = fs::directory_iterator("."); it != fs::directory_iterator(); ++it)
        ++files;
    // The four entries are locked.cfg, folder, program and fresh; the directory counts too.
    EXPECT_EQ(files, 4u) << "a temporary file was left";
}

TEST(CreateShortcut, WritesNoFileThroughALinkPlantedBesideIt)
{
    ScopedTempDir folder;
    WriteFileText("victim.txt", "mine");
    // The names a writer might take for its temporary file, each a link to another file.
    for (const std::string& planted : std::vector<std::string>{"Score.desktop.tmp" + std::to_string((long)getpid()),
                                       "Score.desktop.tmp", "Score.desktop.new"})
        fs::create_symlink(fs::absolute("victim.txt"), planted);
    ASSERT_EQ(CreateShortcut("https://scores.example/?p=1", "", "Score.desktop", "My score", 1, "", "", 0), S_OK);
    // A write through any of the planted links would have changed this text.
    EXPECT_EQ(ReadFileText("victim.txt"), "mine");
    EXPECT_NE(ReadFileText("Score.desktop").find("URL=https://scores.example/?p=1"), std::string::npos);
    // symlink_status does not follow links, so a shortcut that was itself a link would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("Score.desktop")));
}
