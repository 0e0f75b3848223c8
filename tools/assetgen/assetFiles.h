#pragma once
// Where the generator's files go: one folder, each file written whole under a
// temporary name and renamed, so a stopped run leaves no half-written asset.
#include <cstdint>
#include <string>
#include <vector>

namespace AssetGen {

class AssetSink {
public:
    explicit AssetSink(std::string folder) : folder(std::move(folder)) {}

    // False (and one line on stderr) when the file cannot be written.
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes);
    bool Write(const std::string& name, const std::string& text);

    int Failures() const { return failures; }
    const std::vector<std::string>& Written() const { return written; }

private:
    std::string folder;
    std::vector<std::string> written;
    int failures = 0;
};

void MakeTextures(AssetSink& sink);
void MakeCaustics(AssetSink& sink);
void MakeMeshes(AssetSink& sink);
void MakeSounds(AssetSink& sink);

} // namespace AssetGen
