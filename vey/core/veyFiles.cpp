#include "vey/core/veyFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace VEY {

DWORD GetFileSize(const char* name)
{
    if (!name)
        return 0xFFFFFFFFu;
    std::error_code error;
    fs::path path(ResolveFileName(name));
    if (!fs::is_regular_file(path, error))
        return 0xFFFFFFFFu;
    uintmax_t size = fs::file_size(path, error);
    // 0xFFFFFFFF is the failure value, so a file of that size or more cannot be reported.
    if (error || size >= 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return (DWORD)size;
}

bool ReadFileHead(const char* name, size_t limit, std::vector<BYTE>& bytes, bool& longer)
{
    bytes.clear();
    longer = false;
    if (!name)
        return false;
    FILE* file = OpenFile(name, "rb");
    if (!file)
        return false;
    BYTE chunk[65536];
    bool failed = false;
    for (;;) {
        size_t room = limit - bytes.size();
        size_t want = room < sizeof(chunk) ? room : sizeof(chunk);
        if (want == 0) {
            // One more byte tells whether the file goes on.
            longer = std::fread(chunk, 1, 1, file) == 1;
            failed = !longer && std::ferror(file) != 0;
            break;
        }
        size_t got = std::fread(chunk, 1, want, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < want) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (failed)
        bytes.clear();
    return !failed;
}

bool ReadWholeFile(const char* name, std::vector<BYTE>& bytes)
{
    // The sizes are 32-bit numbers.
    bool longer = false;
    if (ReadFileHead(name, 0xFFFFFFFEu, bytes, longer) && !longer)
        return true;
    bytes.clear();
    return false;
}

std::unique_ptr<BYTE[]> ReadWholeFile(const char* name, DWORD& size)
{
    size = 0;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(name, bytes))
        return nullptr;
    // One byte is allocated for an empty file, because a null pointer means failure.
    std::unique_ptr<BYTE[]> buffer(new BYTE[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    size = (DWORD)bytes.size();
    return buffer;
}

namespace {

// The file a name stands for: a link is followed, so that replacing it keeps the link.
bool TargetOf(const char* name, std::string& target)
{
    fs::path path(ResolveFileName(name));
    if (path.empty() || !path.has_filename())
        return false;
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        path = fs::canonical(path, error);
        if (error)
            return false;
    }
    target = path.string();
    return true;
}

} // namespace

bool WriteWholeFile(const char* name, const void* data, DWORD length)
{
    if (!name || (!data && length > 0))
        return false;
    std::string target;
    if (!TargetOf(name, target)) {
        std::fprintf(stderr, "WriteWholeFile: \"%s\" names no file that can be written\n", name);
        return false;
    }
    std::string reason;
    if (!ReplaceFileWhole(target, data, length, reason)) {
        std::fprintf(stderr, "WriteWholeFile: %s is not written: %s\n", target.c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool CanWriteWholeFile(const char* name, std::string& reason)
{
    std::string target;
    if (!name || !TargetOf(name, target)) {
        reason = "no file name";
        return false;
    }
    return CanReplaceFile(target, reason);
}

bool WriteTextFile(const char* name, const std::string& a, const std::string& b)
{
    std::string text = a + "\n" + b;
    return WriteWholeFile(name, text.data(), (DWORD)text.size());
}

} // namespace VEY
