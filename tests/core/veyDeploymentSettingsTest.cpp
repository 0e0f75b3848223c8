/*
 * Writes small configuration files, loads them through veyIniFile into veyDeploymentSettings and
 * checks the values that come out. Load returns false for a malformed secret or an out-of-range
 * mask, and GetError then names the offending key. JoinAddress is tested alongside, since it turns
 * a configured server and a script name into one address.
 */
#include "vey/core/veyDeploymentSettings.h"

#include "vey/core/veyIniFile.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace VEY;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

TEST(DeploymentSettings, EmptyWhenNotDeployed)
{
    ScopedTempDir dir;
    // ScoreServer and HomePage are left out while UpdateServer is present but empty: both forms
    // must read as an empty string, and neither makes Load fail.
    WriteFileText("vey.cfg", "[VEY]\nEXE=chompa\n\n[Deployment]\nUpdateServer=\nUploadSecret=\nChecksumMask=0\n");
    veyIniFile ini("vey.cfg");
    veyDeploymentSettings settings;
    EXPECT_TRUE(settings.Load(ini));
    EXPECT_EQ(settings.GetUpdateServer(), "");
    EXPECT_EQ(settings.GetScoreServer(), "");
    EXPECT_EQ(settings.GetHomePage(), "");
    EXPECT_FALSE(settings.HasUploadSecret());
    EXPECT_EQ(settings.GetChecksumMask(), 0u);
    // An unset server gives no address at all, rather than a bare script name.
    EXPECT_EQ(JoinAddress(settings.GetScoreServer(), "upload.php"), "");
}

TEST(DeploymentSettings, ReadsEverySetting)
{
    ScopedTempDir dir;
    // Byte i of the secret is (7 i + 3) mod 256.
    std::string secret;
    const char* digits = "0123456789abcdef";
    // Writes 240 bytes as 480 hex digits, high digit first. The low digit is upper-cased for odd
    // i, so both cases must be accepted: i = 1 gives 10, written "0A", and i = 36 gives 255,
    // written "ff".
    for (int i = 0; i < 240; ++i) {
        int byte = (7 * i + 3) % 256;
        secret += digits[byte >> 4];
        secret += (i % 2) ? char(std::toupper(digits[byte & 15])) : digits[byte & 15];
    }
    // At 422 characters, this value shows that long lines are not cut off.
    const std::string longSite = "http://127.0.0.1:8080/" + std::string(400, 'p');
    // The section name is lower case here and capitalised in the other tests, so it must match
    // regardless of case.
    WriteFileText("vey.cfg", "[deployment]\n"
                             "UpdateServer=http://127.0.0.1:8080/update/\n"
                             "ScoreServer=https://127.0.0.1/scores\n"
                             "ScoreSite=" + longSite + "\n"
                             "MakerSite=http://maker.test\n"
                             "HomePage=http://home.test/\n"
                             "UploadSecret=" + secret + "\n"
                             "ChecksumMask=21845\n");
    veyIniFile ini("vey.cfg");
    veyDeploymentSettings settings;
    EXPECT_TRUE(settings.Load(ini)) << settings.GetError();
    EXPECT_EQ(settings.GetUpdateServer(), "http://127.0.0.1:8080/update/");
    EXPECT_EQ(settings.GetScoreServer(), "https://127.0.0.1/scores");
    EXPECT_EQ(settings.GetScoreSite(), longSite);
    EXPECT_EQ(settings.GetMakerSite(), "http://maker.test");
    EXPECT_EQ(settings.GetHomePage(), "http://home.test/");
    ASSERT_TRUE(settings.HasUploadSecret());
    for (int i = 0; i < 240; ++i)
        EXPECT_EQ(settings.GetUploadSecret()[size_t(i)], (7 * i + 3) % 256) << i;
    EXPECT_EQ(settings.GetChecksumMask(), 21845u);
}

TEST(DeploymentSettings, ReportsAMalformedSecretWithoutQuotingIt)
{
    ScopedTempDir dir;
    // Against the 480 digits of a valid secret, these are one digit too few, the right length with
    // a last pair that is not hex, and one whole byte too many.
    const std::string secret479(479, 'a');
    const std::string notHex = std::string(478, 'a') + "zz";
    const std::string tooLong(482, 'b');
    struct Case {
        std::string value;
        const char* label;
    } cases[] = {{secret479, "short"}, {notHex, "not hex"}, {tooLong, "long"}};
    for (const Case& c : cases) {
        WriteFileText("vey.cfg", "[Deployment]\nUploadSecret=" + c.value + "\nChecksumMask=1\n");
        veyIniFile ini("vey.cfg");
        veyDeploymentSettings settings;
        EXPECT_FALSE(settings.Load(ini)) << c.label;
        EXPECT_FALSE(settings.HasUploadSecret()) << c.label;
        EXPECT_NE(settings.GetError().find("UploadSecret"), std::string::npos) << c.label;
        // The message may name the key but must not leak the value. The first two cases consist of
        // runs of 'a', the third of 'b', so even a partial quote would be found.
        EXPECT_EQ(settings.GetError().find("aaaa"), std::string::npos) << c.label;
        EXPECT_EQ(settings.GetError().find("bbbb"), std::string::npos) << c.label;
    }

    // 40000 is over the accepted range, while 21845 loads in the test above.
    WriteFileText("vey.cfg", "[Deployment]\nChecksumMask=40000\n");
    veyIniFile ini("vey.cfg");
    veyDeploymentSettings settings;
    EXPECT_FALSE(settings.Load(ini));
    EXPECT_NE(settings.GetError().find("ChecksumMask"), std::string::npos);
}

TEST(DeploymentSettings, JoinsAddressesWithOneSlash)
{
    // Slashes on either side of the join collapse to one, however many there are. An empty script
    // still leaves the trailing slash, and an empty base gives an empty result.
    struct Case {
        const char* base;
        const char* script;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1/scores", "upload.php", "http://127.0.0.1/scores/upload.php"},
        {"http://127.0.0.1/scores/", "upload.php", "http://127.0.0.1/scores/upload.php"},
        {"http://127.0.0.1/scores/", "/upload.php", "http://127.0.0.1/scores/upload.php"},
        {"http://127.0.0.1/scores//", "//upload.php", "http://127.0.0.1/scores/upload.php"},
        {"http://127.0.0.1", "bugreport.php", "http://127.0.0.1/bugreport.php"},
        {"http://127.0.0.1", "", "http://127.0.0.1/"},
        {"", "upload.php", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinAddress(c.base, c.script), c.expected) << c.base << " + " << c.script;
}
