/*
 * Lists the generated asset files by folder and suffix, in sorted order so that lists can be
 * compared, and reads little-endian numbers out of file bytes.
 */
#include "tests/tools/assetTestFiles.h"

#include <algorithm>
#include <filesystem>

namespace AssetTest {

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FilesEndingIn(const std::string& suffix)
{
    std::vector<std::string> out;
    for (const std::string& name : ListFolder(BaseFolder()))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(name);
    return out;
}

uint32_t ReadLE32(const std::vector<unsigned char>& b, size_t at)
{
    // Bytes 78 56 34 12 (hex) give 0x12345678. The top byte is widened to unsigned first, as
    // shifting it as an int could reach the sign bit. The caller makes sure that at + 3 is inside
    // the vector.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t ReadLE16(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

} // namespace AssetTest
