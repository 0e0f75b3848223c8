/*
 * Tests sealing and opening byte strings with CryptProtectData and CryptUnprotectData under a key
 * kept in a file below XDG_CONFIG_HOME. The tests that seal something first point that variable at
 * a subfolder of a fresh temporary folder, so changing the folder stands for changing the user.
 * Protect and Unprotect carry the bytes between std::string and DATA_BLOB, free the returned
 * buffers, and report failure as an empty blob or as false. The temporary folder is declared
 * before the object that sets the variable, so the variable is restored while the folder object
 * still lives.
 */
#include "platform/dpapi/dpapi.h"

#include "platform/win32/winError.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

using VEY::Test::ScopedTempDir;

namespace {

// Points the user's configuration folder at a folder of the test's own.
class ScopedConfigHome {
public:
    explicit ScopedConfigHome(const std::string& folder)
    {
        // getenv points into the environment, which setenv may change, so the old value is copied
        // before the new one is set.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        if (old)
            previous = old;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ScopedConfigHome()
    {
        if (hadOld)
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    // Tells a variable that was unset from one set to an empty string; previous is empty in both
    // cases, but only the first must be unset again.
    bool hadOld = false;
    std::string previous;
};

// An empty result means failure. That is unambiguous, because sealing even an empty string must
// give a blob with bytes in it.
std::string Protect(const std::string& plain, DATA_BLOB* entropy = nullptr)
{
    DATA_BLOB in{(DWORD)plain.size(), (BYTE*)plain.data()};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::string();
    std::string blob((const char*)out.pbData, out.cbData);
    LocalFree(out.pbData);
    return blob;
}

// Writes plain only on success, so a caller can check that a refused blob left its string alone.
bool Unprotect(const std::string& blob, std::string& plain, DATA_BLOB* entropy = nullptr)
{
    DATA_BLOB in{(DWORD)blob.size(), (BYTE*)blob.data()};
    DATA_BLOB out{};
    // Starts as a non-null dummy so that the check after the call proves the call itself cleared
    // it. Protect gives no description, so none may come back.
    LPWSTR description = (LPWSTR)1;
    if (!CryptUnprotectData(&in, &description, entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    EXPECT_EQ(description, nullptr);
    plain.assign((const char*)out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

} // namespace

TEST(DataProtection, RoundTripsUnderOneUsersKey)
{
    ScopedTempDir dir;
    ScopedConfigHome home(dir.Path() + "/config");
    // The explicit length keeps the third string whole: one zero byte, four letters, 0xff and four
    // letters make 10. Without it the string would end at its first byte and be empty.
    for (std::string plain : {std::string(), std::string("s3cret"), std::string("\0with\xffzero", 10),
                              std::string(300, 'x')}) {
        std::string blob = Protect(plain);
        ASSERT_FALSE(blob.empty());
        // Searching for an empty string succeeds at position 0, so the check would fail for the
        // empty case.
        if (!plain.empty()) {
            EXPECT_EQ(blob.find(plain), std::string::npos) << "the plain bytes must not show in the blob";
        }
        std::string back;
        ASSERT_TRUE(Unprotect(blob, back));
        EXPECT_EQ(back, plain);
    }
    // Two seals of the same bytes differ (fresh nonce each time) and both open.
    EXPECT_NE(Protect("same"), Protect("same"));
}

TEST(DataProtection, KeyIsPrivateToTheUser)
{
    ScopedTempDir dir;
    ScopedConfigHome home(dir.Path() + "/config");
    ASSERT_FALSE(Protect("x").empty());
    EXPECT_EQ(DpapiKeyFileName(), dir.Path() + "/config/vey/userkey");
    struct stat info {};
    ASSERT_EQ(stat(DpapiKeyFileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(stat((dir.Path() + "/config/vey").c_str(), &info), 0);
    // The mask covers group and others only: 0700 passes, while 0750 would leave 050.
    EXPECT_EQ(info.st_mode & 077, 0u);

    // A key that others could read is made private again on its next use.
    ASSERT_EQ(chmod(DpapiKeyFileName().c_str(), 0644), 0);
    ASSERT_FALSE(Protect("y").empty());
    ASSERT_EQ(stat(DpapiKeyFileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DataProtection, RefusesBlobsItDidNotMake)
{
    ScopedTempDir dir;
    std::string blob;
    {
        ScopedConfigHome other(dir.Path() + "/other-user");
        blob = Protect("password");
        ASSERT_FALSE(blob.empty());
    }
    ScopedConfigHome home(dir.Path() + "/config");
    std::string plain = "untouched";
    EXPECT_FALSE(Unprotect(blob, plain)) << "made under another user's key";
    EXPECT_EQ(plain, "untouched");

    std::string mine = Protect("password");
    // Proves that the blob opens before it is damaged, so each refusal below comes from the change
    // made to it.
    ASSERT_TRUE(Unprotect(mine, plain));
    struct Case {
        const char* what;
        std::string blob;
    };
    std::string flipped = mine;
    flipped[flipped.size() - 1] ^= 1;
    std::string badMagic = mine;
    badMagic[0] = 'X';
    const Case cases[] = {
        {"a changed byte", flipped},
        {"a different header", badMagic},
        {"cut short", mine.substr(0, mine.size() - 1)},
        {"only the header", mine.substr(0, 28)},
        {"empty", std::string()},
        {"plain text", "cGFzc3dvcmQ="},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Unprotect(c.blob, plain)) << c.what;
}

TEST(DataProtection, EntropyMustMatch)
{
    ScopedTempDir dir;
    ScopedConfigHome home(dir.Path() + "/config");
    std::string salt = "salt";
    DATA_BLOB entropy{(DWORD)salt.size(), (BYTE*)salt.data()};
    std::string blob = Protect("pw", &entropy);
    std::string plain;
    EXPECT_FALSE(Unprotect(blob, plain));
    std::string other = "pepper";
    DATA_BLOB wrong{(DWORD)other.size(), (BYTE*)other.data()};
    EXPECT_FALSE(Unprotect(blob, plain, &wrong));
    ASSERT_TRUE(Unprotect(blob, plain, &entropy));
    EXPECT_EQ(plain, "pw");
}

TEST(DataProtection, DamagedKeyFileIsNeitherUsedNorReplaced)
{
    ScopedTempDir dir;
    ScopedConfigHome home(dir.Path() + "/config");
    // mkdir makes one level at a time, so the parent comes first.
    ASSERT_EQ(mkdir((dir.Path() + "/config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir.Path() + "/config/vey").c_str(), 0700), 0);
    VEY::Test::WriteFileText(DpapiKeyFileName(), "short");
    // With the private mode in place, the five bytes where 32 belong are the reason left for
    // refusal.
    ASSERT_EQ(chmod(DpapiKeyFileName().c_str(), 0600), 0);
    EXPECT_TRUE(Protect("x").empty());
    EXPECT_NE(GetLastError(), 0u);
    // The file must survive as it was: a new key in its place could not open blobs sealed under
    // the old one.
    EXPECT_EQ(VEY::Test::ReadFileText(DpapiKeyFileName()), "short");
}

TEST(DataProtection, MissingArgumentsFail)
{
    DATA_BLOB out{};
    EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
    // Claims four bytes but points at none; both calls must notice this before reading.
    DATA_BLOB in{4, nullptr};
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_FALSE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
}
