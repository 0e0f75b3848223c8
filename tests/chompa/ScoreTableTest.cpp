/*
 * Checks how a score table is read from scores.dat, ranked, shown as text and written back.
 * Expected files are built byte by byte with Entry, so the layout on disk is pinned independently
 * of the code that saves it, and Listed turns a loaded table into plain rows for comparison. A
 * table has to be loaded before it can be saved: a missing, empty or cut-off file still permits a
 * save, while a damaged or unreadable one blocks it and stays as it was. Tests that touch the disk
 * create their ScopedTempDir first and then use the bare file name.
 */
#include "chompa/ScoreTable.h"

#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// One entry as the file holds it, built by hand.
std::string Entry(const std::string& name, DWORD score)
{
    // The name's length takes one byte and no terminator follows the name, so a reader finds the
    // score only by trusting this count.
    std::string bytes(1, (char)name.size());
    bytes += name;
    // The score follows in four bytes, lowest first, whatever the byte order of the machine: 900
    // is 0x384 and becomes 84 03 00 00.
    bytes += (char)(score & 0xFF);
    bytes += (char)((score >> 8) & 0xFF);
    bytes += (char)((score >> 16) & 0xFF);
    bytes += (char)((score >> 24) & 0xFF);
    return bytes;
}

// Keeps the order of the entries, so comparing the result also checks the sorting. The isNew mark
// is dropped and needs its own check.
std::vector<std::pair<std::string, DWORD>> Listed(const ScoreTable& table)
{
    std::vector<std::pair<std::string, DWORD>> out;
    for (const ScoreEntry& e : table.entries)
        out.push_back({e.name, e.score});
    return out;
}

// A named type lets a test write its expected rows in place. Such a list needs parentheses around
// it inside EXPECT_EQ, because the preprocessor would otherwise split it at its commas.
typedef std::vector<std::pair<std::string, DWORD>> Rows;

} // namespace

TEST(ScoreTable, LoadsSortsAndShows)
{
    ScopedTempDir dir;
    // The file is deliberately out of order (500, 900, 800), so the descending rows below can only
    // come from sorting.
    WriteFileText("scores.dat", Entry("Ann", 500) + Entry("Bob", 900) + Entry("Cy", 800));
    VEY::veyHtmlLog log;
    ScoreTable table;
    EXPECT_EQ(table.Load(log), ScoreTable::LoadResult::Loaded);
    EXPECT_TRUE(table.loaded);
    EXPECT_EQ(Listed(table), (Rows{{"Bob", 900}, {"Cy", 800}, {"Ann", 500}}));
    EXPECT_EQ(table.BuildTop10Text(), "Local Top 10:\n#1.&9 Bob &9900\n#2.&9 Cy &9800\n#3.&9 Ann &9500\n");
}

TEST(ScoreTable, RoundTripKeepsTheBestTenInOrder)
{
    ScopedTempDir dir;
    VEY::veyHtmlLog log;
    ScoreTable table;
    ASSERT_EQ(table.Load(log), ScoreTable::LoadResult::Missing);
    // 4000000000 does not fit a signed 32-bit number and would sort last if compared as one. The
    // two scores of 120 (P1 and P5) must keep the order in which they were added, and the two
    // lowest, 10 (P0) and 5 (P10), are the ones that drop out of the file.
    const DWORD scores[12] = {10, 120, 30, 4000000000u, 50, 120, 70, 80, 1234567, 100, 5, 110};
    for (int i = 0; i < 12; ++i)
        table.Add("P" + std::to_string(i), scores[i]);
    ASSERT_TRUE(table.Save(log));
    // 12 entries in memory: the file holds the best ten only.
    std::string expected = Entry("P3", 4000000000u) + Entry("P8", 1234567) + Entry("P1", 120) + Entry("P5", 120) +
                           Entry("P11", 110) + Entry("P9", 100) + Entry("P7", 80) + Entry("P6", 70) +
                           Entry("P4", 50) + Entry("P2", 30);
    EXPECT_EQ(ReadFileText("scores.dat"), expected);

    ScoreTable again;
    EXPECT_EQ(again.Load(log), ScoreTable::LoadResult::Loaded);
    ASSERT_EQ(again.entries.size(), 10u);
    EXPECT_EQ(again.entries.front().name, "P3");
    EXPECT_EQ(again.entries.front().score, 4000000000u) << "scores compare as unsigned";
    for (const ScoreEntry& e : again.entries)
        EXPECT_FALSE(e.isNew) << "entries from the file are not new";
}

TEST(ScoreTable, EqualScoresKeepTheirOrderAndOnlyTheLastIsGreen)
{
    ScoreTable table;
    // Set by hand, as this test builds its table in memory without calling Load.
    table.loaded = true;
    table.entries.push_back({"Old", 700, false});
    table.Add("First", 700);
    // The newest entry carries the &3 mark wherever it ranks: Second is added last and comes out
    // first. First was added in the same session but loses the mark to it, and stays below Old,
    // which had 700 points before it.
    table.Add("Second", 900);
    EXPECT_EQ(table.BuildTop10Text(), "Local Top 10:\n&3#1.&9 Second &9900\n#2.&9 Old &9700\n#3.&9 First &9700\n");
}

TEST(ScoreTable, MissingFileIsAnEmptyTableThatIsSaved)
{
    ScopedTempDir dir;
    VEY::veyHtmlLog log;
    ScoreTable table;
    EXPECT_EQ(table.Load(log), ScoreTable::LoadResult::Missing);
    EXPECT_TRUE(table.entries.empty());
    table.Add("Ann", 42);
    ASSERT_TRUE(table.Save(log));
    EXPECT_EQ(ReadFileText("scores.dat"), Entry("Ann", 42));
}

TEST(ScoreTable, EmptyFileLoadsAndIsSaved)
{
    ScopedTempDir dir;
    WriteFileText("scores.dat", "");
    VEY::veyHtmlLog log;
    ScoreTable table;
    // A file of no bytes counts as Loaded, unlike an absent one, which gives Missing. Both leave
    // an empty table that may be saved.
    EXPECT_EQ(table.Load(log), ScoreTable::LoadResult::Loaded);
    table.Add("Ann", 1);
    EXPECT_TRUE(table.Save(log));
    EXPECT_EQ(ReadFileText("scores.dat"), Entry("Ann", 1));
}

TEST(ScoreTable, DamagedAndShortFiles)
{
    // A length above 25 is damage and blocks saving, while data that merely stops inside an entry
    // is truncation: the whole entries before it are kept and saving stays possible. "Inside the
    // name" leaves the length 3 and "Bo"; "inside the score" leaves two of the four score bytes. A
    // zero length ends the list normally, so Bob after it is not listed. A zero byte within a name
    // cuts the name there, but all three name bytes are still consumed, which is why the score
    // reads as 7.
    struct Case {
        const char* what;
        std::string file;
        ScoreTable::LoadResult result;
        Rows rows;
        bool saves;
    } cases[] = {
        {"a length of 26", Entry("Ann", 5) + std::string(1, (char)26) + std::string(30, 'x'),
         ScoreTable::LoadResult::Damaged, {{"Ann", 5}}, false},
        {"a length of 255", std::string(1, (char)255), ScoreTable::LoadResult::Damaged, {}, false},
        {"a length byte only", Entry("Ann", 5) + std::string(1, (char)3), ScoreTable::LoadResult::Truncated,
         {{"Ann", 5}}, true},
        {"inside the name", Entry("Ann", 5) + Entry("Bob", 6).substr(0, 3), ScoreTable::LoadResult::Truncated,
         {{"Ann", 5}}, true},
        {"inside the score", Entry("Bob", 6) + Entry("Ann", 9).substr(0, 6), ScoreTable::LoadResult::Truncated,
         {{"Bob", 6}}, true},
        {"a zero length ends the data", Entry("Ann", 5) + std::string(1, '\0') + Entry("Bob", 6),
         ScoreTable::LoadResult::Loaded, {{"Ann", 5}}, true},
        {"a name with a zero byte", std::string("\x03" "A\0B", 4) + std::string("\x07\0\0\0", 4),
         ScoreTable::LoadResult::Loaded, {{"A", 7}}, true},
        {"the longest name", Entry(std::string(25, 'n'), 3), ScoreTable::LoadResult::Loaded,
         {{std::string(25, 'n'), 3}}, true},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the file of one case cannot affect the next.
        ScopedTempDir dir;
        WriteFileText("scores.dat", c.file);
        VEY::veyHtmlLog log;
        ScoreTable table;
        EXPECT_EQ(table.Load(log), c.result) << c.what;
        EXPECT_EQ(Listed(table), c.rows) << c.what;
        EXPECT_EQ(table.Save(log), c.saves) << c.what;
        if (!c.saves) {
            EXPECT_EQ(ReadFileText("scores.dat"), c.file) << c.what << ": a damaged file is left alone";
            EXPECT_NE(log.GetBody().find("Damaged score file!"), std::string::npos) << c.what;
            EXPECT_NE(log.GetBody().find("Can't save scores without opening them first."), std::string::npos);
        }
    }
}

TEST(ScoreTable, WhatLiesBeyondTheLengthOfATopTenIsDamage)
{
    // Twenty entries of the longest names fill what is read; the twenty-first lies beyond.
    std::string head;
    Rows rows;
    for (DWORD i = 0; i < 20; ++i) {
        std::string name(25, (char)('a' + i));
        head += Entry(name, 100 + i);
        // Scores rise from 100 to 119 while the table lists the highest first, so each new row
        // goes to the front.
        rows.insert(rows.begin(), {name, 100 + i});
    }
    // Each entry takes 1 + 25 + 4 = 30 bytes, so twenty make 600. If the limit changed, the cases
    // below would no longer start exactly at the edge.
    ASSERT_EQ(head.size(), kScoreFileLimit);
    // Anything past the limit is damage, even zeros, although a zero length within the limit would
    // end the list normally. The twenty entries before it are still listed.
    struct Case {
        const char* what;
        std::string file;
        Rows rows;
    } cases[] = {
        {"an entry beyond", head + Entry("Late", 999999), rows},
        {"zeros beyond", head + std::string(1000, '\0'), rows},
    };
    for (const Case& c : cases) {
        ScopedTempDir dir;
        WriteFileText("scores.dat", c.file);
        VEY::veyHtmlLog log;
        ScoreTable table;
        EXPECT_EQ(table.Load(log), ScoreTable::LoadResult::Damaged) << c.what;
        EXPECT_EQ(Listed(table), c.rows) << c.what;
        EXPECT_FALSE(table.Save(log)) << c.what;
        EXPECT_EQ(ReadFileText("scores.dat"), c.file) << c.what << ": a damaged file is left alone";
    }

    // A huge file is read no further than its head.
    ScopedTempDir dir;
    WriteFileText("scores.dat", Entry("Ann", 5));
    // Grows the file to 200 MiB with zero bytes. The zero after Ann's entry ends the list, yet the
    // result is Damaged because the file goes on past the limit.
    std::filesystem::resize_file("scores.dat", 200u << 20);
    VEY::veyHtmlLog log;
    ScoreTable table;
    EXPECT_EQ(table.Load(log), ScoreTable::LoadResult::Damaged);
    EXPECT_EQ(Listed(table), (Rows{{"Ann", 5}}));
}

// As a player who may not read the file: root reads any file, so as root the check runs as
// an unprivileged user that owns the folder.
static void CheckUnreadableFileIsNotOverwritten()
{
    VEY::veyHtmlLog log;
    ScoreTable table;
    EXPECT_EQ(table.Load(log), ScoreTable::LoadResult::Unreadable);
    EXPECT_NE(log.GetBody().find("Failed reading score file."), std::string::npos);
    EXPECT_FALSE(table.Save(log));
}

TEST(ScoreTable, UnreadableFileIsNotOverwritten)
{
    ScopedTempDir dir;
    WriteFileText("scores.dat", Entry("Ann", 5));
    // Removes all permissions, so opening the file fails for its owner too, unless the owner is
    // root.
    ASSERT_EQ(chmod("scores.dat", 0), 0);
    if (const passwd* player = VEY::Test::UnprivilegedUser()) {
        // The player owns the folder as well and could replace the file in it. The refused save
        // therefore has to come from the table and not from the folder's permissions.
        ASSERT_EQ(chown(".", player->pw_uid, player->pw_gid), 0);
        ASSERT_EQ(chown("scores.dat", player->pw_uid, player->pw_gid), 0);
        EXPECT_TRUE(VEY::Test::RunAsUser(player, CheckUnreadableFileIsNotOverwritten));
    } else {
        ASSERT_NE(geteuid(), 0u) << "no unprivileged user to play as";
        CheckUnreadableFileIsNotOverwritten();
    }
    // Makes the file readable again, as the comparison below has to open it.
    chmod("scores.dat", 0600);
    EXPECT_EQ(ReadFileText("scores.dat"), Entry("Ann", 5));
}

TEST(ScoreTable, NamesAreWrittenSoTheFileReadsBack)
{
    ScopedTempDir dir;
    VEY::veyHtmlLog log;
    ScoreTable table;
    table.Load(log);
    // An empty name is stored as "Chompa", and the 40 letters of the next one are cut to 25, the
    // longest length that Load accepts.
    table.Add("", 300);
    table.Add(std::string(40, 'L'), 200);
    table.Add("Last", 100);
    ASSERT_TRUE(table.Save(log));
    // No entry of length 0 that would end the file before "Last".
    EXPECT_EQ(ReadFileText("scores.dat"), Entry("Chompa", 300) + Entry(std::string(25, 'L'), 200) + Entry("Last", 100));
    ScoreTable again;
    EXPECT_EQ(again.Load(log), ScoreTable::LoadResult::Loaded);
    EXPECT_EQ(Listed(again), (Rows{{"Chompa", 300}, {std::string(25, 'L'), 200}, {"Last", 100}}));
}

TEST(ScoreTable, ASaveThatCannotBeWrittenIsReported)
{
    ScopedTempDir dir;
    // A folder where the file should be: no file can take its place.
    ASSERT_EQ(mkdir("scores.dat", 0700), 0);
    VEY::veyHtmlLog log;
    ScoreTable table;
    // The result is not checked here. What matters is that the save gets as far as writing and
    // reports that failure, not the one about scores that were not opened.
    table.Load(log);
    table.Add("Ann", 5);
    EXPECT_FALSE(table.Save(log));
    EXPECT_NE(log.GetBody().find("Failed to save score file!"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat("scores.dat", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}
