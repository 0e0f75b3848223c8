// The generated meshes read back by the engine's own loader on the recording device: each
// loads with its skin and passes the game's size check against the extents it was built to.
#include <gtest/gtest.h>

#include <cmath>

#include "chompa/ChompaMeshExtents.h"
#include "tests/graphics/veyRecordingEngine.h"
#include "tests/tools/assetTestFiles.h"
#include "vey/graphics/veyMesh.h"

using namespace AssetTest;
using namespace VEY;

namespace {

struct MeshCase {
    const MeshExtent* expected;
    const char* skin;
};

const MeshCase kMeshes[] = {
    {&kSpeciesMeshExtents[0], "shark.tga"}, {&kSpeciesMeshExtents[1], "scales.tga"},
    {&kSpeciesMeshExtents[2], "cuda.tga"},  {&kSpeciesMeshExtents[3], "marlin.tga"},
    {&kSpeciesMeshExtents[4], "fisho.tga"}, {&kJellyMeshExtent, "jelly.tga"},
};

} // namespace

TEST(AssetMeshLoad, EveryMeshLoadsAndPassesTheSizeCheck)
{
    const std::string directory = BaseFolder() + "/";
    std::vector<std::string> checked;
    for (const MeshCase& c : kMeshes) {
        SCOPED_TRACE(c.expected->file);
        checked.push_back(c.expected->file);
        VEY::Test::RecordingEngine recording;
        veyMesh mesh(&recording.engine);
        ASSERT_TRUE(mesh.LoadFromX(AssetPath(c.expected->file).c_str(), directory.c_str()));
        ASSERT_GT(mesh.GetNumFaces(), 0u);

        veyBoundingBox box;
        veyOrientedBox oriented;
        ASSERT_TRUE(mesh.ComputeBounds(box, oriented, nullptr));
        const float x = box.maximum.x - box.minimum.x;
        const float y = box.maximum.y - box.minimum.y;
        const float z = box.maximum.z - box.minimum.z;
        EXPECT_TRUE(ExtentsMatch(*c.expected, x, y, z))
            << "loaded " << x << " x " << y << " x " << z << ", built for " << c.expected->x << " x "
            << c.expected->y << " x " << c.expected->z;

        // The skin named in the file is found beside it and loads: a material carries it.
        bool textured = false;
        for (DWORD m = 0; m < mesh.GetMaterialCount(); ++m)
            textured = textured || mesh.GetMaterials()[m].textures[0] >= 0;
        EXPECT_TRUE(textured);
        EXPECT_EQ(recording.engine.GetTextures().GetFailureCount(), 0u);
        std::string skin = AssetPath(c.skin);
        EXPECT_GE(recording.engine.GetTextures().Find(skin, 0, TextureFromFile), 0) << c.skin;
    }
    // A mesh the generator adds must be added to the check as well.
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(FilesEndingIn(".x"), checked);
}
