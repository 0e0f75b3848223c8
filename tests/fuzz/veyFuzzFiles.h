#pragma once
// Files of the fuzz targets: each process writes in a folder of its own, so workers that share
// a folder never read one another's files. The folder is in memory (/dev/shm) where there is
// one, as the file layer syncs every file it replaces; it goes when the process ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace VEY {
namespace Fuzz {

inline const std::string& OwnFolder()
{
    // Never destroyed: the exit handler that removes the folder runs after static destructors.
    static const std::string& folder = *new std::string([] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::current_path().string();
        std::string name = base + "/vey-fuzz-" + std::to_string(getpid());
        mkdir(name.c_str(), 0700);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(OwnFolder(), ignored);
        });
        return name;
    }());
    return folder;
}

// "<folder>/fuzz.<extension>", or with a tag "<folder>/fuzz-<tag>.<extension>".
inline std::string OwnFileName(const char* extension, const char* tag = nullptr)
{
    std::string name = OwnFolder() + "/fuzz";
    if (tag)
        name += std::string("-") + tag;
    return name + "." + extension;
}

// False when the bytes could not all be written.
inline bool WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace Fuzz
} // namespace VEY
