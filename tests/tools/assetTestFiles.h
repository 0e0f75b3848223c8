#pragma once
// Where the generated assets are, and small readers shared by the asset tests.
#include <cstdint>
#include <string>
#include <vector>

namespace AssetTest {

inline std::string BaseFolder()
{
    return std::string(VEY_DIST_FOLDER) + "/base";
}

inline std::string AssetPath(const std::string& name)
{
    return BaseFolder() + "/" + name;
}

// The names of the files in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);
std::vector<std::string> FilesEndingIn(const std::string& suffix);

uint32_t ReadLE32(const std::vector<unsigned char>& b, size_t at);
uint16_t ReadLE16(const std::vector<unsigned char>& b, size_t at);

} // namespace AssetTest
