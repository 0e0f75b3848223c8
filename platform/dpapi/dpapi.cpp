/*
 * Seals and opens byte blobs with libsodium's secretbox under a key kept in a file of the user's.
 * A blob is the 4-byte magic, a random nonce, then the authentication tag and ciphertext. Both
 * directions get their key from BlobKey, which has UserKey read the file, or create it on first
 * use, and mixes in the caller's entropy. The key is not cached, so each call reads the file
 * again.
 */
#include "platform/dpapi/dpapi.h"

#include "platform/win32/winError.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr BYTE kMagic[4] = {'V', 'D', 'P', '1'};
// With a 24-byte nonce the header is 4 + 24 = 28 bytes.
constexpr size_t kHeaderSize = sizeof(kMagic) + crypto_secretbox_NONCEBYTES;
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

// A HOME that is unset or not absolute is passed over for the effective user's entry in the
// password database. Empty when neither gives an absolute path.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// A relative XDG_CONFIG_HOME is ignored, as it would make the key's place depend on the current
// directory.
std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/.config";
}

// Always false, so a caller can report and return in one statement. The error is an errno value,
// passed in before the printing here could change errno.
bool Fail(int error, const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "dpapi: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    SetLastError((DWORD)error);
    return false;
}

// Makes each level in turn: for "/home/u/.config" that is "/home", "/home/u", then the whole path
// when no slash is left. The search starts at 1 to skip the root's slash, and levels that exist
// are accepted.
bool MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(errno, "cannot make the key folder", part);
        if (slash == std::string::npos)
            return true;
    }
}

// The checks use the open descriptor, not the name, so the file checked is the file read even if
// the name is replaced meanwhile. A key open to group or others is narrowed to 0600 rather than
// refused.
bool ReadKey(int fd, BYTE key[kKeySize], const std::string& name)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Fail(EINVAL, "the key is not a regular file", name);
    if (info.st_uid != geteuid())
        return Fail(EACCES, "the key belongs to another user", name);
    if ((info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)
        return Fail(errno, "cannot make the key private", name);
    if (info.st_size != (off_t)kKeySize)
        return Fail(EINVAL, "the key file has the wrong size", name);
    size_t got = 0;
    while (got < kKeySize) {
        ssize_t n = read(fd, key + got, kKeySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early although its size was right a moment ago; errno says
        // nothing then, so EIO stands in.
        if (n <= 0)
            return Fail(n < 0 ? errno : EIO, "cannot read the key", name);
        got += (size_t)n;
    }
    return true;
}

// missing is true only when there is no such file. That case is silent, because UserKey answers it
// by making a key; other failures are reported. O_NOFOLLOW refuses a symbolic link in the key's
// place.
bool OpenExistingKey(const std::string& name, BYTE key[kKeySize], bool& missing)
{
    missing = false;
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return missing ? false : Fail(errno, "cannot open the key", name);
    }
    bool ok = ReadKey(fd, key, name);
    close(fd);
    return ok;
}

// write may take only part of the bytes or be interrupted by a signal, so it is repeated from
// where it stopped.
bool WriteAll(int fd, const BYTE* bytes, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// The user's key, made on first use. A new key is written beside its place and linked in,
// so two programs making it at once end with the same key and never with half a file.
bool UserKey(BYTE key[kKeySize])
{
    if (sodium_init() < 0)
        return Fail(EIO, "the cipher library did not start");
    std::string folder = ConfigFolder();
    if (folder.empty())
        return Fail(ENOENT, "no home folder for the key");
    std::string name = folder + "/vey/userkey";
    bool missing = false;
    if (OpenExistingKey(name, key, missing))
        return true;
    // A key that exists but cannot be used is never replaced: blobs sealed under it could not be
    // opened with a new one.
    if (!missing || !MakeFolders(folder + "/vey"))
        return false;

    BYTE fresh[kKeySize];
    randombytes_buf(fresh, sizeof(fresh));
    std::string temporary = name + ".new." + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(errno, "cannot write the key", temporary);
    // The bytes are flushed to disk before the link gives them their final name.
    bool written = WriteAll(fd, fresh, sizeof(fresh)) && fsync(fd) == 0;
    close(fd);
    // link fails with EEXIST when the name is taken, where rename would overwrite the key another
    // program just put there. Its errno is saved before unlink can change it.
    bool linked = written && link(temporary.c_str(), name.c_str()) == 0;
    int linkError = errno;
    unlink(temporary.c_str());
    sodium_memzero(fresh, sizeof(fresh));
    if (!written)
        return Fail(EIO, "cannot write the key", temporary);
    if (!linked && linkError != EEXIST)
        return Fail(linkError, "cannot put the key in place", name);
    // The key is read back from its final place instead of being copied from fresh, since another
    // program's key may have won.
    return OpenExistingKey(name, key, missing) || Fail(EIO, "the key vanished", name);
}

// The key of one blob: the user's key bound to the caller's entropy (none counts as empty).
bool BlobKey(const DATA_BLOB* entropy, BYTE out[kKeySize])
{
    BYTE user[kKeySize];
    if (!UserKey(user))
        return false;
    const BYTE* extra = entropy && entropy->cbData ? entropy->pbData : nullptr;
    size_t extraLength = extra ? entropy->cbData : 0;
    // A keyed hash: the user's key is the hash key and the entropy is the message. Other entropy
    // gives an unrelated key, while a null blob and one of zero length give the same.
    crypto_generichash(out, kKeySize, extra, extraLength, user, sizeof(user));
    sodium_memzero(user, sizeof(user));
    return true;
}

// At least one byte is asked for, so null means only a failed allocation, even when an opened blob
// holds no data.
BYTE* Allocate(size_t size)
{
    // LocalFree releases it.
    return (BYTE*)std::malloc(size ? size : 1);
}

} // namespace

// Only builds the name, without touching the disk. It must match the path UserKey builds.
std::string DpapiKeyFileName()
{
    std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/vey/userkey";
}

BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR, DATA_BLOB* optionalEntropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                      DWORD, DATA_BLOB* dataOut)
{
    if (!dataIn || !dataOut || (dataIn->cbData && !dataIn->pbData))
        return Fail(EINVAL, "CryptProtectData: missing data");
    BYTE key[kKeySize];
    if (!BlobKey(optionalEntropy, key))
        return FALSE;
    // The 16-byte tag comes on top of the header: 10 bytes of data make 28 + 16 + 10 = 54.
    size_t size = kHeaderSize + crypto_secretbox_MACBYTES + dataIn->cbData;
    BYTE* out = Allocate(size);
    if (!out) {
        sodium_memzero(key, sizeof(key));
        return Fail(ENOMEM, "CryptProtectData: out of memory");
    }
    std::memcpy(out, kMagic, sizeof(kMagic));
    BYTE* nonce = out + sizeof(kMagic);
    // A new nonce for each blob, since one must not be used twice under the same key. Sealing the
    // same data twice therefore gives different blobs.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + kHeaderSize, dataIn->pbData, dataIn->cbData, nonce, key);
    sodium_memzero(key, sizeof(key));
    dataOut->pbData = out;
    dataOut->cbData = (DWORD)size;
    return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* optionalEntropy, void*,
                        CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* dataOut)
{
    if (description)
        *description = nullptr;
    if (!dataIn || !dataOut || (dataIn->cbData && !dataIn->pbData))
        return Fail(EINVAL, "CryptUnprotectData: missing data");
    // The shortest blob is 28 + 16 = 44 bytes, which holds empty data. This test also keeps the
    // two subtractions below from wrapping.
    if (dataIn->cbData < kHeaderSize + crypto_secretbox_MACBYTES ||
        std::memcmp(dataIn->pbData, kMagic, sizeof(kMagic)) != 0)
        return Fail(EINVAL, "CryptUnprotectData: not a protected blob");
    BYTE key[kKeySize];
    if (!BlobKey(optionalEntropy, key))
        return FALSE;
    size_t sealed = dataIn->cbData - kHeaderSize;
    size_t size = sealed - crypto_secretbox_MACBYTES;
    BYTE* out = Allocate(size);
    if (!out) {
        sodium_memzero(key, sizeof(key));
        return Fail(ENOMEM, "CryptUnprotectData: out of memory");
    }
    int opened = crypto_secretbox_open_easy(out, dataIn->pbData + kHeaderSize, sealed,
                                            dataIn->pbData + sizeof(kMagic), key);
    sodium_memzero(key, sizeof(key));
    // The tag did not match. Changed bytes, another user's key and different entropy all end here
    // and cannot be told apart.
    if (opened != 0) {
        std::free(out);
        return Fail(EACCES, "CryptUnprotectData: the blob does not open under this user's key");
    }
    // dataOut is filled in only on success; after a failure it is as the caller left it.
    dataOut->pbData = out;
    dataOut->cbData = (DWORD)size;
    return TRUE;
}
