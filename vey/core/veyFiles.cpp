/*
 * Measures, reads and writes whole files, with sizes kept within a DWORD. Both forms of reading
 * share one chunked loop, and text writing goes through WriteWholeFile. That function writes and
 * closes a temporary file before renaming it over the target, so the target changes only in the
 * last step.
 */
#include "vey/core/veyFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

bool ReadWholeFile(const char* name, std::vector<BYTE>& bytes)
{
    bytes.clear();
    if (!name)
        return false;
    FILE* file = OpenFile(name, "rb");
    if (!file)
        return false;
    BYTE chunk[65536];
    bool failed = false;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Stopping here guarantees that the other overload can cast the size to a DWORD without
        // loss.
        if (bytes.size() >= 0xFFFFFFFFu) {
            failed = true;
            break;
        }
        if (got < sizeof(chunk)) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (failed)
        bytes.clear();
    return !failed;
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

bool WriteWholeFile(const char* name, const void* data, DWORD length)
{
    if (!name || (!data && length > 0))
        return false;
    fs::path target(ResolveFileName(name));
    if (target.empty() || !target.has_filename())
        return false;
    std::error_code error;
    // Renaming over a link would cut it; replace the file it points to instead.
    if (fs::is_symlink(target, error)) {
        target = fs::canonical(target, error);
        if (error)
            return false;
    }
    // Looked up before writing, as both the refusal of directories and other special files and the
    // later copy of the permissions depend on it. A missing target is no error.
    fs::file_status old = fs::status(target, error);
    bool replacing = fs::exists(old);
    if (replacing && !fs::is_regular_file(old))
        return false;

    static std::atomic<unsigned> serial{0};
    std::string temporary;
    FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        // The clock helps separate processes, and the serial number separates calls within this
        // one.
        temporary = target.string() + ".tmp" + std::to_string((unsigned long long)now % 1000000007ull) + "-" +
                    std::to_string(serial++);
        // "x": never take over a file that is already there.
        file = OpenFile(temporary.c_str(), "wbx");
    }
    if (!file)
        return false;
    bool written = length == 0 || std::fwrite(data, 1, length, file) == length;
    // Flush and close run even after a failed write, and their errors count, since buffered bytes
    // may reach the disk only now.
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    // Done before the rename, so the file never appears under its final name with the wrong
    // permissions.
    if (written && replacing)
        fs::permissions(temporary, old.permissions(), fs::perm_options::replace, error);
    if (written) {
        fs::rename(temporary, target, error);
        written = !error;
    }
    if (!written)
        fs::remove(temporary, error);
    return written;
}

bool WriteTextFile(const char* name, const std::string& a, const std::string& b)
{
    std::string text = a + "\n" + b;
    return WriteWholeFile(name, text.data(), (DWORD)text.size());
}

} // namespace VEY
