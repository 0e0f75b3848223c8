/*
 * Checks how the player's options and password travel to and from the configuration file. The
 * password tests call ProtectPassword and UnprotectPassword directly, and the options tests reach
 * them through GameOptions::Read and Write. Protection depends on a key kept under the user's
 * configuration folder, so each test first makes a temporary folder and then points that setting
 * into it; the folder has to come first because the key's path is built from it.
 */
#include "chompa/GameOptions.h"
#include "chompa/PasswordProtection.h"

#include "platform/dpapi/dpapi.h"
#include "platform/win32/winError.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyBase64.h"

#include <gtest/gtest.h>

#include <cstdlib>

using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

// The user's key lives in a folder of the test's own.
class UserConfig {
public:
    // The environment variable belongs to the whole process, and the destructor removes it. Two of
    // these must therefore not be alive at once, or the end of one takes away the other's key
    // folder.
    explicit UserConfig(const std::string& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }
    ~UserConfig() { unsetenv("XDG_CONFIG_HOME"); }
};

} // namespace

TEST(PasswordProtection, RoundTripInAShortValue)
{
    ScopedTempDir dir;
    UserConfig user(dir.Path() + "/user");
    for (const std::string& password : {std::string("hunter2"), std::string("p@ss w0rd!"), std::string(15, 'z')}) {
        std::string stored, error;
        ASSERT_TRUE(ProtectPassword(password, stored, error)) << error;
        EXPECT_EQ(stored.find(password), std::string::npos);
        EXPECT_NE(VEY::Base64Decode(stored), password) << "not merely Base64";
        EXPECT_LE(stored.size(), kMaxStoredPasswordLength) << "the configuration reader returns it whole";
        std::string back;
        ASSERT_TRUE(UnprotectPassword(stored, back, error)) << error;
        EXPECT_EQ(back, password);
    }
    // An empty password gives an empty stored value, replacing what was there. No ciphertext is
    // made for it.
    std::string stored = "old", error;
    ASSERT_TRUE(ProtectPassword("", stored, error));
    EXPECT_EQ(stored, "");
}

TEST(PasswordProtection, AValueMadeUnderAnotherKeyIsRefused)
{
    ScopedTempDir dir;
    std::string stored, error;
    {
        // The inner scope ends before the second key folder is set, so the value is made under one
        // key and read under another.
        UserConfig other(dir.Path() + "/someone-else");
        ASSERT_TRUE(ProtectPassword("hunter2", stored, error));
    }
    UserConfig user(dir.Path() + "/user");
    // The filler shows that a refusal clears the output, so a caller that overlooks the result
    // doesn't go on with an earlier password.
    std::string plain = "x";
    EXPECT_FALSE(UnprotectPassword(stored, plain, error));
    EXPECT_EQ(plain, "");
    EXPECT_FALSE(error.empty());
}

TEST(PasswordProtection, OlderAndDamagedValues)
{
    ScopedTempDir dir;
    UserConfig user(dir.Path() + "/user");
    struct Case {
        std::string stored;
        bool ok;
        std::string plain;
    } cases[] = {
        {"", true, ""},
        {"aHVudGVyMg==", true, "hunter2"},  // plain Base64, as older files hold it
        {"not base64!", false, ""},
        {"aHVudGVyMg", false, ""},            // cut short
        {"AAECAwQFBgc=", false, ""},          // bytes that are no password
    };
    for (const Case& c : cases) {
        // Each case starts from a filler text, so the rejected values must empty the output and
        // not merely leave it alone.
        std::string plain = "untouched", error;
        EXPECT_EQ(UnprotectPassword(c.stored, plain, error), c.ok) << c.stored;
        EXPECT_EQ(plain, c.plain) << c.stored;
    }
}

// A refusal to protect leaves the stored value as it was, unlike a failed read, which clears its
// output. The caller can thus keep the value it already had.
TEST(PasswordProtection, TooLongToReadBackIsNotStored)
{
    ScopedTempDir dir;
    UserConfig user(dir.Path() + "/user");
    std::string stored = "kept", error;
    EXPECT_FALSE(ProtectPassword(std::string(200, 'a'), stored, error));
    EXPECT_EQ(stored, "kept");
    EXPECT_FALSE(error.empty());
}

// Thresholds below 15000 are raised to it, so 100 reads as 15000 while 20000 stays. Numbers are
// unsigned: -1 becomes 4294967295, which passes as a threshold but is cut to 3 as a detail. A key
// or name that isn't in the file falls back to its default, the name to the user name passed in.
TEST(GameOptions, ReadsWithDefaultsAndLimits)
{
    ScopedTempDir dir;
    UserConfig user(dir.Path() + "/user");
    struct Case {
        const char* file;
        DWORD threshold;
        DWORD detail;
        DWORD fish;
        DWORD keyLeft;
        const char* name;
    } cases[] = {
        {"", 15000, 3, 0, 30, "tester"},
        {"[Chompa]\nAutoUploadThreshold=100\nDetail=7\nFish=9\nKeyLeft=16\nName=Anna Lee\n", 15000, 3, 3, 16,
         "Anna Lee"},
        {"[Chompa]\nAutoUploadThreshold=-1\nDetail=-1\nFish=2\n", 4294967295u, 3, 2, 30, "tester"},
        {"[Chompa]\nAutoUploadThreshold=20000\nDetail=1\n", 20000, 1, 0, 30, "tester"},
    };
    for (const Case& c : cases) {
        WriteFileText("vey.cfg", c.file);
        VEY::veyIniFile ini("./vey.cfg");
        GameOptions options;
        std::string error;
        EXPECT_TRUE(options.Read(ini, "tester", error)) << error;
        EXPECT_EQ(options.autoUploadThreshold, c.threshold) << c.file;
        EXPECT_EQ(options.detail, c.detail) << c.file;
        EXPECT_EQ(options.fish, c.fish) << c.file;
        EXPECT_EQ(options.keyCodes[KeySlotLeft], c.keyLeft) << c.file;
        EXPECT_EQ(options.keyCodes[KeySlotSpecial], 18u) << c.file;
        EXPECT_EQ(options.name, c.name) << c.file;
        EXPECT_FALSE(options.disableColdet);
        EXPECT_FALSE(options.autoUpload);
        EXPECT_EQ(options.password, "");
    }
    WriteFileText("vey.cfg", "");
    VEY::veyIniFile ini("./vey.cfg");
    GameOptions options;
    std::string error;
    // The user name is only a fallback if it fits; these 20 characters don't, so the fixed name is
    // used.
    options.Read(ini, "a-user-name-too-long", error);
    EXPECT_EQ(options.name, "Chompa");
}

TEST(GameOptions, WritesItsKeysAndLeavesDetailAlone)
{
    ScopedTempDir dir;
    UserConfig user(dir.Path() + "/user");
    WriteFileText("vey.cfg", "[Chompa]\nDetail=1\nCheckForUpdate=0\n");
    VEY::veyIniFile ini("./vey.cfg");
    GameOptions options;
    std::string error;
    ASSERT_TRUE(options.Read(ini, "tester", error));
    options.name = "Bob";
    options.password = "hunter2";
    options.fish = 2;
    options.keyCodes[KeySlotLeft] = 16;
    options.autoUpload = true;
    options.disableColdet = true;
    options.autoUploadThreshold = 40000;
    // Set to differ from the file, so that the 1 read back below proves Write skipped it.
    options.detail = 3;
    ASSERT_TRUE(options.Write(ini, error)) << error;

    std::string text = ReadFileText("vey.cfg");
    EXPECT_NE(text.find("Detail=1"), std::string::npos) << "a hand-edited Detail survives";
    EXPECT_NE(text.find("CheckForUpdate=0"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << "the password is never written in plain";
    EXPECT_EQ(text.find("aHVudGVyMg"), std::string::npos) << "nor as its Base64";

    // A fresh object holds nothing from the first, so what it reports came through the
    // configuration. The right key wasn't touched and shows its default.
    GameOptions back;
    ASSERT_TRUE(back.Read(ini, "tester", error)) << error;
    EXPECT_EQ(back.name, "Bob");
    EXPECT_EQ(back.password, "hunter2");
    EXPECT_EQ(back.fish, 2u);
    EXPECT_EQ(back.keyCodes[KeySlotLeft], 16u);
    EXPECT_EQ(back.keyCodes[KeySlotRight], 32u);
    EXPECT_TRUE(back.autoUpload);
    EXPECT_TRUE(back.disableColdet);
    EXPECT_EQ(back.autoUploadThreshold, 40000u);
    EXPECT_EQ(back.detail, 1u);
}

TEST(GameOptions, APasswordThatCannotBeProtectedIsNotWrittenInPlain)
{
    ScopedTempDir dir;
    // A key file of the wrong size: protection fails, and the stored value stays.
    UserConfig user(dir.Path() + "/user");
    std::string keyFolder = dir.Path() + "/user/vey";
    // The key file must exist before anything is protected. Its three bytes are found and
    // rejected, and no new key replaces them.
    ASSERT_EQ(system(("mkdir -p '" + keyFolder + "'").c_str()), 0);
    WriteFileText(keyFolder + "/userkey", "bad");
    WriteFileText("vey.cfg", "[Chompa]\nPassword=aHVudGVyMg==\n");
    VEY::veyIniFile ini("./vey.cfg");
    GameOptions options;
    std::string error;
    // Plain Base64 needs no key, so reading works even with the broken key file.
    EXPECT_TRUE(options.Read(ini, "tester", error)) << "an older plain Base64 value still loads";
    EXPECT_EQ(options.password, "hunter2");
    options.password = "newsecret";
    // Write reports the failure, and the old password line must survive it: neither the new
    // password nor an empty one may take its place.
    EXPECT_FALSE(options.Write(ini, error));
    EXPECT_FALSE(error.empty());
    std::string text = ReadFileText("vey.cfg");
    EXPECT_EQ(text.find("newsecret"), std::string::npos);
    EXPECT_NE(text.find("Password=aHVudGVyMg=="), std::string::npos);
}
