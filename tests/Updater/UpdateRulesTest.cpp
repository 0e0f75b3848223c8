/*
 * Checks the small rules the updater applies to names, paths, sizes, progress and addresses,
 * mostly through tables of input and expected result. The functions under test are called
 * independently of one another. Only the LocalFileName test depends on the file system, and it
 * works in a temporary folder.
 */
#include "vey/Updater/UpdateRules.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace VEY;

// A name that starts with a dot has nothing before it and gives an empty product; without a dot
// the whole name counts.
TEST(ProductFromExecutable, TakesTheNameUpToItsFirstDot)
{
    struct Case {
        const char* executable;
        const char* product;
    } cases[] = {
        {"chompa.exe", "chompa"}, {"game", "game"}, {"a.b.exe", "a"}, {".exe", ""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductFromExecutable(c.executable), c.product) << c.executable;
}

TEST(IsInstallationPath, AcceptsOnlyRelativePathsThatStayInside)
{
    // Slash and backslash both separate components. A component that is exactly ".." is refused
    // wherever it stands, even where the path would still end up inside, as in "base/..\x"; names
    // that merely contain dots are fine. A leading separator or a colon at any position is
    // refused, and the last component must be a real name, not empty or ".".
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"vey.cfg", true},
        {"base/fish.tex", true},
        {"base\\fish.tex", true},
        {"base//fish.tex", true},
        {"./base/fish.tex", true},
        {"...", true},
        {"..fish", true},
        {"fish..", true},
        {"base/..fish/x", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\windows\\system.ini", false},
        {"\\\\server\\share\\x", false},
        {"C:\\game\\x", false},
        {"C:x", false},
        {"base/a:b", false},
        {"..", false},
        {"../x", false},
        {"..\\x", false},
        {"base/../../x", false},
        {"base\\..\\..\\x", false},
        {"base/..\\x", false},
        {"base/..", false},
        {"base/", false},
        {"base\\", false},
        {".", false},
        {"base/.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsInstallationPath(c.path), c.inside) << c.path;
}

TEST(ParseFileSize, TakesDigitsOnlyUpToTheBound)
{
    // The bound is inclusive: 512 * 1048576 = 536870912 passes and one more fails. 4294967296 is
    // 2^32, which would wrap to a valid-looking 0 in 32 bits. Signs, blanks and trailing
    // characters are refused, while leading zeros are allowed.
    struct Case {
        const char* text;
        bool valid;
        uint32_t size;
    } cases[] = {
        {"0", true, 0},
        {"1234", true, 1234},
        {"007", true, 7},
        {"536870912", true, 536870912u}, // 512 MiB
        {"536870913", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"12abc", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        // No case has 77 as its size, so finding it afterwards shows that a refusal leaves the
        // output untouched.
        uint32_t size = 77;
        EXPECT_EQ(ParseFileSize(c.text, size), c.valid) << c.text;
        EXPECT_EQ(size, c.valid ? c.size : 77u) << c.text;
    }
    uint32_t size = 5;
    EXPECT_FALSE(ParseFileSize(nullptr, size));
}

TEST(ParseListedFiles, ReadsTheCountWithItsDefault)
{
    // Unlike ParseFileSize, this accepts text after the number. Null, no leading number, 0 and a
    // value too large for 32 bits all fall back to 1000.
    struct Case {
        const char* text;
        unsigned files;
    } cases[] = {
        {nullptr, 1000}, {"", 1000}, {"0", 1000}, {"4", 4}, {"12 files", 12}, {"many", 1000}, {"99999999999", 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseListedFiles(c.text), c.files) << (c.text ? c.text : "(none)");
}

TEST(UpdateProgress, IsTheTruncatedPercentageCappedAt100)
{
    // 29 and 57 of 100 catch rounding: in doubles 0.29 * 100 falls just below 29 and would
    // truncate to 28. A count beyond the total, 6 of 4, gives 100 and not 150.
    struct Case {
        unsigned count, files;
        int percent;
    } cases[] = {
        {1, 4, 25}, {2, 4, 50}, {3, 4, 75}, {4, 4, 100}, {1, 3, 33}, {2, 3, 66},
        {29, 100, 29}, {57, 100, 57}, {1, 1000, 0}, {6, 4, 100}, {0, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateProgress(c.count, c.files), c.percent) << c.count << "/" << c.files;
}

TEST(IsAllowedUpdateServer, WantsHttpsExceptOnTheLoopbackHost)
{
    // Plain http passes only if the whole host is a loopback one: localhost, [::1] or four numbers
    // up to 255 starting with 127. A loopback name followed by more labels is another host, and so
    // is one placed before an @, where it is only the user part. User parts are refused even
    // before localhost. Scheme and host ignore case, and https still needs a host.
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com", true},
        {"HTTPS://updates.example.com/chompa/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.0.0.1", true},
        {"http://127.1.2.3/updates", true},
        {"http://localhost:9000/x", true},
        {"HTTP://LOCALHOST", true},
        {"http://[::1]:80/", true},
        {"https://", false},
        {"", false},
        {"updates.example.com", false},
        {"http://updates.example.com", false},
        {"ftp://127.0.0.1/", false},
        {"file:///tmp/list", false},
        {"http://127.0.0.1@updates.example.com/", false},
        {"http://user@localhost/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.256/", false},
        {"http://127.0.0/", false},
        {"http://1270.0.0.1/", false},
        {"http://[::1]x/", false},
        {"http://[::2]/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedUpdateServer(c.address), c.allowed) << c.address;
}

TEST(UpdateRequests, EscapeEveryQueryValue)
{
    EXPECT_EQ(PercentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(PercentEncode("a b/c+d&e=f"), "a%20b%2Fc%2Bd%26e%3Df");
    EXPECT_EQ(PercentEncode("base\\x.tex"), "base%5Cx.tex");
    // A byte above 0x7F must give exactly two hex digits; a negative char widened without a mask
    // would give more.
    EXPECT_EQ(PercentEncode("\xE9"), "%E9");
    // A slash is added only where the base address lacks one, so both spellings of the server lead
    // to the same form.
    EXPECT_EQ(UpdateListUrl("https://u.example/", "chompa"), "https://u.example/getxml.php?p=chompa");
    EXPECT_EQ(UpdateListUrl("https://u.example", "my game"), "https://u.example/getxml.php?p=my%20game");
    // The slash inside the path is escaped too, because the path travels as a query value and not
    // as part of the address.
    EXPECT_EQ(UpdateFileUrl("https://u.example/up", "chompa", "base/a b.tex"),
              "https://u.example/up/getfile.php?game=chompa&file=base%2Fa%20b.tex");
}

TEST(LocalFileName, ComparesTheUpdatersNewCopyWithTheRunningUpdater)
{
    // Must come first: the check without an updater relies on a folder that holds none.
    VEY::Test::ScopedTempDir folder;
    EXPECT_EQ(LocalFileName("base/fish.tex"), "base/fish.tex");
    EXPECT_EQ(LocalFileName("updater.exe"), "updater.exe");
    // No updater here: the name stays the one a missing file has.
    EXPECT_EQ(LocalFileName("updater.bin"), "updater.exe");
    VEY::Test::WriteScript("updater", "exit 0\n");
    std::string local = LocalFileName("updater.bin");
    // Both spellings name the same file in the current folder, so either is accepted.
    EXPECT_TRUE(local == "./updater" || local == "updater") << local;
    // The special name is matched with case; any other spelling passes through unchanged.
    EXPECT_EQ(LocalFileName("Updater.bin"), "Updater.bin");
}
