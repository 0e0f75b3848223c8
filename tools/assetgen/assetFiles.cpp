/*
 * Puts finished buffers on disk and records each outcome, with the text overload passing its
 * characters through the byte overload.
 */
#include "tools/assetgen/assetFiles.h"

#include <cstdio>

namespace AssetGen {

bool AssetSink::Write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = folder + "/" + name;
    std::string temporary = path + ".part";
    FILE* file = fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok && !bytes.empty())
        ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data, so a write error may surface only here; it has to happen
    // before the rename gives the file its final name.
    if (file && fclose(file) != 0)
        ok = false;
    if (ok)
        ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        fprintf(stderr, "veyAssetGen: cannot write %s\n", path.c_str());
        remove(temporary.c_str());
        ++failures;
        return false;
    }
    written.push_back(name);
    return true;
}

bool AssetSink::Write(const std::string& name, const std::string& text)
{
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace AssetGen
