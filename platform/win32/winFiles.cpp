#include "platform/win32/winFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of a folder whose name equals `part` without regard to case, or `part` itself.
std::string MatchInFolder(const std::string& folder, const std::string& part)
{
    if (PathExists(folder + part))
        return part;
    // The folder is still empty for the first part of a relative name, which means the current
    // folder.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return part;
    std::string found = part;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

std::string ResolveFileName(const char* name)
{
    if (!name)
        return std::string();
    std::string given(name);
    if (given.empty() || PathExists(given))
        return given;

    std::string slashed(given);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    if (PathExists(slashed))
        return slashed;

    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept: "/Data/a" splits into "", "Data" and "a", and the <= gives "Data/" a
    // last empty part, so its slash survives.
    while (start <= slashed.size()) {
        size_t end = slashed.find('/', start);
        if (end == std::string::npos)
            end = slashed.size();
        parts.push_back(slashed.substr(start, end - start));
        start = end + 1;
    }

    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = (i + 1 == parts.size());
        // An empty part adds nothing but the slash below, which is how the root of "/Data/a" comes
        // back.
        if (part.empty() || part == "." || part == "..")
            result += part;
        else
            result += MatchInFolder(result, part);
        if (!last)
            result += '/';
    }
    return result;
}

FILE* OpenFile(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    return std::fopen(ResolveFileName(name).c_str(), mode);
}

bool FileExists(const char* name)
{
    if (!name)
        return false;
    struct stat st;
    return stat(ResolveFileName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Counted before the closed flag is read, so that a closer which saw no replacement under way
// can be sure no other will create a file.
std::atomic<int> replacementsUnderWay{0};
std::atomic<bool> replacementsClosed{false};

struct ReplacementUnderWay {
    ReplacementUnderWay() { ++replacementsUnderWay; }
    ~ReplacementUnderWay() { --replacementsUnderWay; }
    ReplacementUnderWay(const ReplacementUnderWay&) = delete;
    ReplacementUnderWay& operator=(const ReplacementUnderWay&) = delete;
};

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string ErrorText(int code)
{
    char buffer[128];
    return strerror_r(code, buffer, sizeof(buffer));
}

// Whether `path` may be replaced: absent, or a regular file the user may write. `old`
// holds its state when it exists.
bool MayReplace(const std::string& path, bool& exists, struct stat& old, std::string& reason)
{
    exists = false;
    if (path.empty() || path.back() == '/') {
        reason = "no file name";
        return false;
    }
    if (lstat(path.c_str(), &old) != 0) {
        if (errno == ENOENT)
            return true;
        reason = ErrorText(errno);
        return false;
    }
    exists = true;
    if (!S_ISREG(old.st_mode)) {
        reason = "it is not a regular file";
        return false;
    }
    // The rename would go past a file's own mode; a file made read-only stays as it is,
    // for every user.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        reason = "it is read-only";
        return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
        reason = "this user may not write it";
        return false;
    }
    return true;
}

// A new file beside `path` under a name nobody else holds; O_EXCL never opens what is
// there already, a planted link included.
int CreateBeside(const std::string& path, std::string& temporary, std::string& reason)
{
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        temporary = path + ".tmp" + std::to_string((long)getpid()) + "-" + std::to_string(serial++) + "-" +
                    std::to_string((long)now.tv_nsec);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            reason = "cannot create a file in " + FolderOf(path) + ": " + ErrorText(errno);
            return -1;
        }
    }
    reason = "no free temporary name beside it";
    return -1;
}

bool WriteAll(int fd, const void* data, size_t length, std::string& reason)
{
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t wrote = write(fd, at, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            reason = ErrorText(wrote < 0 ? errno : EIO);
            return false;
        }
        at += wrote;
        length -= (size_t)wrote;
    }
    return true;
}

bool SyncAndClose(int fd, std::string& reason)
{
    bool synced = fsync(fd) == 0;
    if (!synced)
        reason = ErrorText(errno);
    bool closed = close(fd) == 0;
    if (synced && !closed)
        reason = ErrorText(errno);
    return synced && closed;
}

bool SyncFolder(const std::string& folder, std::string& reason)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = ErrorText(errno);
        return false;
    }
    bool synced = fsync(fd) == 0;
    if (!synced)
        reason = ErrorText(errno);
    close(fd);
    return synced;
}

// The start of every replacement: a uniquely named file made beside the one it replaces,
// open for writing; -1 with the reason when the file may not be replaced.
int BeginReplacement(const std::string& path, bool& exists, struct stat& old, std::string& temporary,
                     std::string& reason)
{
    if (replacementsClosed) {
        reason = "the program is ending";
        return -1;
    }
    if (!MayReplace(path, exists, old, reason))
        return -1;
    return CreateBeside(path, temporary, reason);
}

} // namespace

bool ReplaceFileWhole(const std::string& path, const void* data, size_t length, std::string& reason,
                      unsigned extraMode)
{
    reason.clear();
    ReplacementUnderWay busy;
    if (!data && length > 0) {
        reason = "no data";
        return false;
    }
    bool exists = false;
    struct stat old;
    std::string temporary;
    int fd = BeginReplacement(path, exists, old, temporary, reason);
    if (fd < 0)
        return false;
    bool done = WriteAll(fd, data, length, reason);
    if (done && (exists || extraMode)) {
        mode_t mode = exists ? (old.st_mode & 07777) : 0;
        if (!exists) {
            struct stat made;
            mode = fstat(fd, &made) == 0 ? (made.st_mode & 07777) : 0644;
        }
        if (fchmod(fd, mode | (extraMode & 07777)) != 0) {
            reason = "cannot set its permissions: " + ErrorText(errno);
            done = false;
        }
    }
    if (done)
        done = SyncAndClose(fd, reason);
    else
        close(fd);
    if (done && rename(temporary.c_str(), path.c_str()) != 0) {
        reason = ErrorText(errno);
        done = false;
    }
    if (!done) {
        unlink(temporary.c_str());
        return false;
    }
    // The new name is only lasting once the folder is on disk too.
    std::string folderReason;
    if (!SyncFolder(FolderOf(path), folderReason))
        fprintf(stderr, "ReplaceFileWhole: %s was replaced but its folder was not synced: %s\n", path.c_str(),
                folderReason.c_str());
    return true;
}

bool FinishFileReplacements(double seconds)
{
    replacementsClosed = true;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (replacementsUnderWay.load() == 0)
            return true;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds)
            return false;
        usleep(1000);
    }
}

bool CanReplaceFile(const std::string& path, std::string& reason)
{
    reason.clear();
    ReplacementUnderWay busy;
    bool exists = false;
    struct stat old;
    std::string temporary;
    int fd = BeginReplacement(path, exists, old, temporary, reason);
    if (fd < 0)
        return false;
    // As many bytes as the file has now (up to a bound): replacing it needs that much room.
    const off_t bound = 1 << 20;
    std::vector<char> bytes(exists && old.st_size > 0 ? (size_t)std::min(old.st_size, bound) : 1, '\n');
    bool done = WriteAll(fd, bytes.data(), bytes.size(), reason);
    if (done)
        done = SyncAndClose(fd, reason);
    else
        close(fd);
    unlink(temporary.c_str());
    return done;
}
