/*
 * Reads whole files into memory and replaces files through a temporary neighbour that is renamed
 * into place. The replacement resolves the target and any link first, writes and closes the
 * temporary file, copies the old permissions to it and renames it last. Until that rename the
 * target is untouched, and a failure removes the temporary file.
 */
#include "vey/core/veyFileReplace.h"

#include "platform/win32/winFiles.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace VEY {

namespace {

// A name next to `target` that no other writer, in this process or another, is using.
std::string TempNameFor(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned processTag = std::random_device{}();
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[64];
    // The random tag tells processes apart and the counter tells calls apart; attempt 3 ends in
    // "03.tmp".
    std::snprintf(suffix, sizeof(suffix), ".%08x%04x%02x.tmp", processTag,
                  (counter.fetch_add(1) + static_cast<unsigned>(ticks)) & 0xFFFFu, attempt & 0xFFu);
    return target + suffix;
}

} // namespace

bool LoadFileBytes(const char* name, std::vector<BYTE>& bytes)
{
    bytes.clear();
    FILE* file = OpenFile(name, "rb");
    if (!file)
        return false;
    BYTE chunk[4096];
    bool ok = true;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read means end of file or an error, and ferror tells which. A file of exactly
        // 4096 bytes takes a second read that returns 0.
        if (got < sizeof(chunk)) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok)
        bytes.clear();
    return ok;
}

bool ReplaceFileAtomically(const char* name, const void* data, size_t size)
{
    if (!name || !*name || (size && !data))
        return false;
    namespace fs = std::filesystem;
    std::error_code error;
    std::string target = ResolveFileName(name);
    // Replacing a link would cut it; write where it points instead.
    if (fs::is_symlink(target, error)) {
        fs::path real = fs::canonical(target, error);
        if (error)
            return false;
        target = real.string();
    }

    std::string temp;
    FILE* file = nullptr;
    for (unsigned attempt = 0; attempt < 16 && !file; ++attempt) {
        temp = TempNameFor(target, attempt);
        // The "x" makes opening fail if the name exists, and the next attempt then uses another
        // name.
        file = OpenFile(temp.c_str(), "wbx");
    }
    if (!file)
        return false;

    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The call stands before "&& ok" so that it runs even after a failed write. Buffered data can
    // still fail here or at the close, for example on a full disk.
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (ok) {
        fs::file_status old = fs::status(target, error);
        if (!error && fs::exists(old))
            fs::permissions(temp, old.permissions(), error);
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    }
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

} // namespace VEY
