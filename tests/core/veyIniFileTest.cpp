/*
 * Pins down how veyIniFile reads and writes INI text, by putting a file in a temporary folder,
 * calling the object and comparing the returned values or the bytes on disk. The read tests cover
 * lookup, line ends, defaults, number parsing and truncation; the write tests cover what is kept,
 * added, removed and refused, and how writes behave beside other threads, links and file modes.
 * Several objects are made before their file exists or changes, so a reading has to reflect the
 * file as it stands at the call. The last test repeats number checks under a locale with a decimal
 * comma.
 */
#include "vey/core/veyIniFile.h"

#include "platform/win32/winFiles.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>
#include <thread>

using VEY::veyIniFile;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// A file as a person edits it: a byte-order mark, comments, odd case, blanks, CRLF.
const char* const kEditedFile =
    "\xEF\xBB\xBF; settings of the game\r\n"
    "\r\n"
    "[vey]\r\n"
    "  adapter = 2  \r\n"
    "EXE=chompa\r\n"
    "; Device=3\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Empty=\r\n"
    "Equals=a=b\r\n"
    "Unknown=kept\r\n"
    "\r\n"
    "[Chompa]\r\n"
    "Name=Finn\r\n"
    "[VEY]\r\n"
    "Later=second section\r\n"
    "Adapter=9\r\n";

// Hands back the text and, on request, the call's own result, because the two are independent: a
// default can be returned together with true or with false.
std::string Text(const veyIniFile& ini, const char* section, const char* key, const char* fallback, bool* result = nullptr)
{
    std::string value;
    bool got = ini.GetString(value, section, key, fallback);
    if (result)
        *result = got;
    return value;
}

} // namespace

TEST(IniFileRead, FindsValuesAsPrivateProfilesDo)
{
    ScopedTempDir dir;
    WriteFileText("vey.cfg", kEditedFile);
    // The file on disk is vey.cfg, so the object has to find it despite the other case and the
    // leading "./".
    veyIniFile ini("./VEY.CFG");

    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* expected;
        bool result;
    } cases[] = {
        {"VEY", "Adapter", "d", "2", true},           // names in any case, blanks trimmed, first wins
        {"vEy", "exe", "d", "chompa", true},
        {"VEY", "Device", "d", "d", true},            // a commented-out key is not there
        {"VEY", "; Device", "d", "d", true},
        {"VEY", "Quoted", "d", "  spaced  ", true},   // matching quotes are taken off
        {"VEY", "Empty", "x", "x", false},            // an empty value reads as the default
        {"VEY", "Empty", "", "", false},
        {"VEY", "Equals", "d", "a=b", true},
        {"VEY", "Later", "d", "second section", true}, // a repeated section is searched too
        {"Chompa", "Name", "d", "Finn", true},
        {"Chompa", "EXE", "d", "d", true},            // keys belong to their own section
        {"Missing", "EXE", "d", "d", true},
        {"VEY", "Missing", "", "", false},
        {nullptr, "EXE", "d", "d", true},
        {"VEY", nullptr, "d", "d", true},
    };
    for (const Case& c : cases) {
        // Set to the opposite of the expected result, so the check below also proves that the
        // helper stored one.
        bool result = !c.result;
        EXPECT_EQ(Text(ini, c.section, c.key, c.fallback, &result), c.expected)
            << (c.section ? c.section : "null") << "/" << (c.key ? c.key : "null");
        EXPECT_EQ(result, c.result) << (c.section ? c.section : "null") << "/" << (c.key ? c.key : "null");
    }
}

TEST(IniFileRead, AcceptsEveryLineEnd)
{
    ScopedTempDir dir;
    const char* files[] = {
        "[VEY]\nA=1\nB=two\n",
        "[VEY]\r\nA=1\r\nB=two\r\n",
        "[VEY]\rA=1\rB=two",
        "[VEY]\r\nA=1\nB=two",
    };
    // One object serves all four files. Each pass rewrites the file underneath it, so values
    // remembered from an earlier pass without a check for changes could hide a line end that is
    // not understood.
    veyIniFile ini("vey.cfg");
    for (const char* file : files) {
        WriteFileText("vey.cfg", file);
        EXPECT_EQ(ini.GetInt("VEY", "A", 0), 1) << file;
        EXPECT_EQ(Text(ini, "VEY", "B", ""), "two") << file;
    }
}

TEST(IniFileRead, GivesDefaultsForWhatIsMissing)
{
    ScopedTempDir dir;
    WriteFileText("present.cfg", "[VEY]\nOther=1\n");
    veyIniFile missingFile("absent.cfg");
    veyIniFile present("present.cfg");
    veyIniFile unnamed;

    struct Case {
        const veyIniFile* ini;
        const char* section;
        const char* label;
        // With an empty default, a lookup that fails in a named file gives false, while an object
        // without a file name gives true. With a default that has text, all four cases give true.
        bool stringResultWithEmptyDefault;
    } cases[] = {
        {&missingFile, "VEY", "missing file", false},
        {&present, "Nowhere", "missing section", false},
        {&present, "VEY", "missing key", false},
        {&unnamed, "VEY", "no file name", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ini->GetInt(c.section, "Key", -7), -7) << c.label;
        EXPECT_TRUE(c.ini->GetBool(c.section, "Key", true)) << c.label;
        EXPECT_FALSE(c.ini->GetBool(c.section, "Key", false)) << c.label;
        EXPECT_FLOAT_EQ(c.ini->GetFloat(c.section, "Key", 5.0f), 5.0f) << c.label;
        // The default itself, not its six-decimal text read back.
        EXPECT_FLOAT_EQ(c.ini->GetFloat(c.section, "Key", 1.0e-7f), 1.0e-7f) << c.label;
        EXPECT_FLOAT_EQ(c.ini->GetFloat(c.section, "Key", 3.0e30f), 3.0e30f) << c.label;
        bool result = false;
        EXPECT_EQ(Text(*c.ini, c.section, "Key", "fallback", &result), "fallback") << c.label;
        EXPECT_TRUE(result) << c.label;
        EXPECT_EQ(Text(*c.ini, c.section, "Key", "", &result), "") << c.label;
        EXPECT_EQ(result, c.stringResultWithEmptyDefault) << c.label;
    }
    // Looking up a value must not create the file.
    EXPECT_FALSE(FileExists("absent.cfg"));
}

TEST(IniFileRead, ReadsNumbersFromTheirLeadingDigits)
{
    ScopedTempDir dir;
    veyIniFile ini("vey.cfg");
    // The integer stops at the first character that is not a digit, while the float also takes a
    // fraction and an exponent: "1e3" is 1 for GetInt and 1000 for GetFloat. The bool follows the
    // integer, so "-0.75" is false although its float is not zero. 4294967295 is 2^32 - 1 and
    // wraps to -1.
    struct Case {
        const char* stored;
        INT asInt;
        bool asBool;
        float asFloat;
    } cases[] = {
        {"12abc", 12, true, 12.0f},
        {"-1", -1, true, -1.0f},
        {"+5", 5, true, 5.0f},
        {"abc", 0, false, 0.0f},
        {"0", 0, false, 0.0f},
        {"2", 2, true, 2.0f},
        {"2.5abc", 2, true, 2.5f},
        {"-0.75", 0, false, -0.75f},
        {".5", 0, false, 0.5f},
        {"4294967295", -1, true, 4294967295.0f}, // wraps as 32-bit arithmetic does
        {"2147483648", INT(0x80000000u), true, 2147483648.0f},
        {"1e3", 1, true, 1000.0f},
    };
    // The defaults 99 and true differ from what "abc" gives, so a present value without digits is
    // seen to read as 0 and false, not as the default.
    for (const Case& c : cases) {
        WriteFileText("vey.cfg", std::string("[VEY]\nValue=") + c.stored + "\n");
        EXPECT_EQ(ini.GetInt("VEY", "Value", 99), c.asInt) << c.stored;
        EXPECT_EQ(ini.GetBool("VEY", "Value", true), c.asBool) << c.stored;
        EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "Value", 99.0f), c.asFloat) << c.stored;
    }

    WriteFileText("vey.cfg", "[VEY]\nHuge=1e999\nTiny=-1e-999\nEmpty=\n");
    EXPECT_TRUE(std::isinf(ini.GetFloat("VEY", "Huge", 0.0f)));
    // The value underflows to zero. Negative and positive zero compare equal, so the sign is left
    // open here.
    EXPECT_EQ(ini.GetFloat("VEY", "Tiny", 1.0f), 0.0f);
    EXPECT_EQ(ini.GetInt("VEY", "Empty", 42), 42);
    // An empty value is treated differently by type: GetInt above falls back to its default 42,
    // but GetFloat gives 0 and not 4.5.
    EXPECT_EQ(ini.GetFloat("VEY", "Empty", 4.5f), 0.0f);
}

TEST(IniFileRead, CutsValuesToTheBuffer)
{
    ScopedTempDir dir;
    const std::string longValue(400, 'v');
    WriteFileText("vey.cfg", "[VEY]\nLong=" + longValue + "\nShort=abc\nNumber=1234567890123456789\n");
    veyIniFile ini("vey.cfg");

    // The size counts the terminating zero, so 5 leaves room for "vvvv" and 4 is just enough for
    // "abc". With size 1 the terminator alone fits, and the result is false as for an empty text.
    // Defaults are cut in the same way: "default" in 4 becomes "def".
    struct Case {
        const char* key;
        const char* fallback;
        DWORD size;
        std::string expected;
        bool result;
    } cases[] = {
        {"Long", "", 5, "vvvv", true},
        {"Short", "", 4, "abc", true},
        {"Short", "", 3, "ab", true},
        {"Short", "", 1, "", false},
        {"Missing", "default", 4, "def", true},
        {"Long", "", 255, std::string(254, 'v'), true},
    };
    for (const Case& c : cases) {
        char buffer[512];
        // The filler makes an overrun visible: the byte just past the stated size has to be '#'
        // still. The largest size is 255, so that index lies inside the 512 bytes.
        std::memset(buffer, '#', sizeof(buffer));
        bool result = ini.GetString(buffer, c.size, "VEY", c.key, c.fallback);
        EXPECT_EQ(std::string(buffer), c.expected) << c.key << " in " << c.size;
        EXPECT_EQ(result, c.result) << c.key << " in " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer: " << c.key << " in " << c.size;
    }

    // Without a stated size, the string form keeps 253 of the 400 characters. The key below
    // carries its own size, 255, and so keeps 254.
    EXPECT_EQ(Text(ini, "VEY", "Long", ""), std::string(253, 'v'));
    std::string exe;
    ini.GetString(exe, VEY::veyTextKey{"VEY", "Long", "", 255});
    EXPECT_EQ(exe, std::string(254, 'v'));
    // Only 18 characters reach the number.
    EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "Number", 0.0f), 123456789012345678.0f);

    // With size 0 there is no room even for the terminator, so the buffer must stay as it was.
    char untouched = '#';
    EXPECT_FALSE(ini.GetString(&untouched, 0, "VEY", "Short", "x"));
    EXPECT_EQ(untouched, '#');
}

TEST(IniFileWrite, KeepsEverythingItDoesNotChange)
{
    ScopedTempDir dir;
    WriteFileText("vey.cfg",
                  "; written by hand\r\n"
                  "[VEY]\r\n"
                  "Adapter = 0\r\n"
                  "Unknown=kept\r\n"
                  "\r\n"
                  "; the game's own keys\r\n"
                  "[Chompa]\r\n"
                  "Name=Finn\r\n");
    veyIniFile ini("vey.cfg");
    // The key is found in any case, and just the value changes: the file's own spelling and the
    // blanks around the equals sign stay, giving "Adapter = 3".
    EXPECT_NE(ini.WriteInt("vey", "ADAPTER", 3), 0);
    // A new key goes after the section's last key and before the blank line, so the comment above
    // [Chompa] stays next to its header.
    EXPECT_NE(ini.WriteString("VEY", "Music", "1"), 0);
    // A section that does not exist yet is added at the end behind a blank line, with the CRLF
    // ends the file already uses.
    EXPECT_NE(ini.WriteString("Deployment", "HomePage", "http://127.0.0.1/"), 0);
    EXPECT_EQ(ReadFileText("vey.cfg"),
              "; written by hand\r\n"
              "[VEY]\r\n"
              "Adapter = 3\r\n"
              "Unknown=kept\r\n"
              "Music=1\r\n"
              "\r\n"
              "; the game's own keys\r\n"
              "[Chompa]\r\n"
              "Name=Finn\r\n"
              "\r\n"
              "[Deployment]\r\n"
              "HomePage=http://127.0.0.1/\r\n");
}

TEST(IniFileWrite, CompletesALastLineWithoutLineEnd)
{
    ScopedTempDir dir;
    WriteFileText("vey.cfg", "[VEY]\nA=1");
    veyIniFile ini("vey.cfg");
    // The unfinished last line has to be ended first; otherwise the new key would be glued on as
    // "A=1B=2".
    EXPECT_NE(ini.WriteString("VEY", "B", "2"), 0);
    EXPECT_EQ(ReadFileText("vey.cfg"), "[VEY]\nA=1\nB=2\n");
    EXPECT_NE(ini.WriteString("Other", "C", "3"), 0);
    EXPECT_EQ(ReadFileText("vey.cfg"), "[VEY]\nA=1\nB=2\n\n[Other]\nC=3\n");
}

TEST(IniFileWrite, CreatesTheFileAndStoresDecimalText)
{
    ScopedTempDir dir;
    veyIniFile ini("vey.cfg");
    EXPECT_NE(ini.WriteInt("VEY", "Resolution", -1), 0);
    EXPECT_NE(ini.WriteFloat("VEY", "GUI", 2.5f), 0);
    // These keys bring their section along: IsSetup joins the existing [VEY], while AutoUpload
    // opens [Chompa]. The first section of a new file gets no blank line before it, the second one
    // does.
    EXPECT_NE(ini.WriteInt(VEY::ConfigKeys::Tool::IsSetup, 1), 0);
    EXPECT_NE(ini.WriteBool(VEY::ConfigKeys::Chompa::AutoUpload, true), 0);
    EXPECT_EQ(ReadFileText("vey.cfg"), "[VEY]\nResolution=-1\nGUI=2.500000\nIsSetup=1\n\n[Chompa]\nAutoUpload=1\n");
    EXPECT_EQ(ini.GetInt("VEY", "Resolution", 0), -1);
    EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "GUI", 0.0f), 2.5f);

    // A write is seen at once by another object on the same file.
    veyIniFile other("vey.cfg");
    EXPECT_NE(ini.WriteString("VEY", "EXE", "chompa"), 0);
    EXPECT_EQ(Text(other, "VEY", "EXE", ""), "chompa");
}

TEST(IniFileWrite, RemovesKeysAndSections)
{
    ScopedTempDir dir;
    WriteFileText("vey.cfg", "[VEY]\nA=1\nB=2\n[Gone]\nC=3\n; note\n[VEY]\nA=again\n");
    veyIniFile ini("vey.cfg");
    // A null value removes the key from both [VEY] sections. Since reads search repeated sections
    // too, a remaining "A=again" would come to light and read as 0 instead of the default -1.
    EXPECT_NE(ini.WriteString("VEY", "a", nullptr), 0);
    // A null key removes the whole section, including the comment inside it.
    EXPECT_NE(ini.WriteString("gone", nullptr, nullptr), 0);
    EXPECT_EQ(ReadFileText("vey.cfg"), "[VEY]\nB=2\n[VEY]\n");
    EXPECT_EQ(ini.GetInt("VEY", "A", -1), -1);
}

TEST(IniFileWrite, RefusesWhatWouldBreakTheFile)
{
    ScopedTempDir dir;
    const std::string original = "[VEY]\nEXE=chompa\n";
    WriteFileText("vey.cfg", original);
    veyIniFile ini("vey.cfg");
    // Each row would read back as something else. A line break in a value would start new lines,
    // here a forged IsSetup; "A=B" would be split at its first equals sign into key A; a leading
    // ';' or '[' would turn the key into a comment or a header; and a ']' would end the section
    // name early.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"VEY", "Name", "Finn\n[VEY]\nIsSetup=1"},
        {"VEY", "Name", "line\rbreak"},
        {"VEY", "A=B", "1"},
        {"VEY", "Two\nLines", "1"},
        {"VEY", "", "1"},
        {"VEY", ";Comment", "1"},
        {"VEY", "[Header]", "1"},
        {"V]EY", "Key", "1"},
        {"VEY\n", "Key", "1"},
        {nullptr, "Key", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), 0) << c.key;
        // Checked after each row, so a refusal that still altered the file is tied to the row that
        // caused it.
        EXPECT_EQ(ReadFileText("vey.cfg"), original) << c.key;
    }

    veyIniFile unnamed;
    EXPECT_EQ(unnamed.WriteString("VEY", "EXE", "x"), 0);
    EXPECT_EQ(unnamed.WriteInt("VEY", "EXE", 1), 0);
    EXPECT_EQ(unnamed.WriteFloat("VEY", "EXE", 1.0f), 0);
}

TEST(IniFileWrite, ReplacesTheFileWhole)
{
    ScopedTempDir dir;
    // Many keys, so that a write in place would be seen half done.
    std::string original = "; keep me\n[VEY]\n";
    for (int i = 0; i < 300; ++i)
        original += "Key" + std::to_string(i) + "=" + std::string(40, 'x') + "\n";
    WriteFileText("vey.cfg", original);
    // A replacement is a new file, so the mode has to be carried over to it; the check after the
    // loop expects 0640 again.
    std::filesystem::permissions("vey.cfg", std::filesystem::perms(0640));

    veyIniFile writer("vey.cfg");
    veyIniFile reader("vey.cfg");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The values are runs of 'x', which read as 0, so -1 can come just from a missing key. Key0
    // and Key299 are the first and last keys, and a file caught half written would lack at least
    // the last.
    std::thread watcher([&] {
        while (!done) {
            if (reader.GetInt("VEY", "Key299", -1) == -1 || reader.GetInt("VEY", "Key0", -1) == -1)
                ++torn;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(writer.WriteInt("VEY", "Key150", i), 0);
    // Has to come before the join, because the watcher loops until it sees the flag.
    done = true;
    watcher.join();
    EXPECT_EQ(torn, 0);

    EXPECT_EQ(writer.GetInt("VEY", "Key150", -1), 199);
    EXPECT_EQ(std::filesystem::status("vey.cfg").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    // No temporary file is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "vey.cfg");
}

TEST(IniFileWrite, WritesThroughALinkToTheFile)
{
    ScopedTempDir dir;
    std::filesystem::create_directory("real");
    WriteFileText("real/vey.cfg", "[VEY]\nA=1\n");
    std::filesystem::create_symlink("real/vey.cfg", "vey.cfg");
    veyIniFile ini("vey.cfg");
    // A rename onto the link itself would turn it into a plain file and leave real/vey.cfg at A=1.
    // The link therefore has to be followed before the file is replaced.
    EXPECT_NE(ini.WriteInt("VEY", "A", 2), 0);
    EXPECT_TRUE(std::filesystem::is_symlink("vey.cfg"));
    EXPECT_EQ(ReadFileText("real/vey.cfg"), "[VEY]\nA=2\n");
}

TEST(IniFileWrite, WritesFromTwoThreadsLoseNothing)
{
    ScopedTempDir dir;
    // Two objects with different spellings of one path. Each write reads the file, changes it and
    // puts it back, so two writes that overlap would drop one of the keys. Locking per object or
    // per spelling would not prevent that.
    veyIniFile first("vey.cfg");
    veyIniFile second("./vey.cfg");
    auto writeKeys = [](const veyIniFile& ini, const char* prefix) {
        for (int i = 0; i < 40; ++i)
            ini.WriteInt("VEY", (prefix + std::to_string(i)).c_str(), i);
    };
    // std::thread copies its arguments; cref makes it pass the object itself.
    std::thread a(writeKeys, std::cref(first), "A");
    std::thread b(writeKeys, std::cref(second), "B");
    a.join();
    b.join();
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(first.GetInt("VEY", ("A" + std::to_string(i)).c_str(), -1), i);
        EXPECT_EQ(first.GetInt("VEY", ("B" + std::to_string(i)).c_str(), -1), i);
    }
}

namespace {

// Sets a locale whose decimal mark is a comma for the life of the object: an installed
// one, or one compiled into the test's folder when the tools for that are at hand.
class CommaLocale {
public:
    explicit CommaLocale(const std::string& folder)
    {
        const char* installed[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"};
        for (const char* name : installed)
            if (Use(name))
                return;
        // Compiles the locale into the given folder. The exit status decides whether it is used,
        // and the tool's output is discarded.
        std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            // Set before Use, because glibc consults LOCPATH when setlocale loads a locale.
            setenv("LOCPATH", folder.c_str(), 1);
            Use("de_DE.UTF-8");
        }
    }
    // Goes back to the "C" locale, not to whichever one was set before.
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        unsetenv("LOCPATH");
    }
    bool Active() const { return active; }

private:
    // Accepts a locale just when its decimal mark really is a comma; otherwise it returns to "C",
    // so that the next name starts from a known state.
    bool Use(const char* name)
    {
        if (!std::setlocale(LC_ALL, name))
            return false;
        if (std::localeconv()->decimal_point[0] != ',') {
            std::setlocale(LC_ALL, "C");
            return false;
        }
        // std::locale throws for a name it cannot build. The C library's locale is already
        // switched by then, so the object still counts as active.
        try {
            std::locale::global(std::locale(name));
        } catch (const std::exception&) {
        }
        active = true;
        return true;
    }

    bool active = false;
};

} // namespace

TEST(IniFileLocale, NumbersStayInTheCLocale)
{
    ScopedTempDir dir;
    // Declared after the folder and so destroyed before it: the locale is reset while its compiled
    // files still exist.
    CommaLocale locale(dir.Path());
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');

    veyIniFile ini("vey.cfg");
    EXPECT_NE(ini.WriteFloat("VEY", "GUI", 2.5f), 0);
    EXPECT_NE(ini.WriteInt("VEY", "Channels", 1234567), 0);
    // Neither a decimal comma nor grouping marks such as "1.234.567" may reach the file.
    EXPECT_EQ(ReadFileText("vey.cfg"), "[VEY]\nGUI=2.500000\nChannels=1234567\n");
    EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "GUI", 0.0f), 2.5f);
    WriteFileText("vey.cfg", "[VEY]\nGUI=0.25\nComma=0,25\n");
    EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "GUI", 0.0f), 0.25f);
    // Parsing stops at the comma, so "0,25" gives 0: neither 0.25 nor the default 9.
    EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "Comma", 9.0f), 0.0f);
    EXPECT_FLOAT_EQ(ini.GetFloat("VEY", "Missing", 5.0f), 5.0f);
}
