#pragma once
// Files of the fuzz targets: each process writes under names of its own (its process id),
// so workers that share a folder never read one another's files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace VEY {
namespace Fuzz {

// "fuzz-<pid>.<extension>", or with a tag "fuzz-<pid>-<tag>.<extension>".
inline std::string OwnFileName(const char* extension, const char* tag = nullptr)
{
    std::string name = "fuzz-" + std::to_string(getpid());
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
