// veyAssetGen FOLDER: writes the game's meshes, textures, caustics and sounds into FOLDER.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/font/fontRaster.h"
#include "tools/assetgen/assetFiles.h"

// Returns 2 for a wrong argument count, 1 when the folder or a file could not be made, and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: veyAssetGen FOLDER\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        fprintf(stderr, "veyAssetGen: cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    AssetGen::AssetSink sink(argv[1]);
    AssetGen::MakeMeshes(sink);
    AssetGen::MakeTextures(sink);
    AssetGen::MakeCaustics(sink);
    AssetGen::MakeSounds(sink);
    ReleaseFontCaches();
    // The generators share one sink that counts failures, so the count is read once, after all
    // four have run; a failure in one does not keep the next from starting.
    if (sink.Failures() > 0) {
        fprintf(stderr, "veyAssetGen: %d files could not be made\n", sink.Failures());
        return 1;
    }
    printf("veyAssetGen: %zu files in %s\n", sink.Written().size(), argv[1]);
    return 0;
}
