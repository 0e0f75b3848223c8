// The generated textures read back by the engine's texture manager on the recording device,
// each with the mip levels its user asks for, and described by the image-info reader as a
// power-of-two picture of the right kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/d3dx/d3dx9tex.h"
#include "tests/graphics/veyRecordingEngine.h"
#include "tests/tools/assetTestFiles.h"
#include "vey/graphics/veyTextureManager.h"

using namespace AssetTest;
using namespace VEY;

namespace {

enum Load { Levels7, Levels3, NoMip, MeshSkin };

struct TextureCase {
    const char* file;
    Load load;
    bool blended; // drawn over the scene, so its alpha must survive the load
};

// As the game's set-up, the engine's start-up (console and cursor) and the mesh loader
// (the skins, with a mip-mapping device's default chain of 9) ask for them.
const TextureCase kTextures[] = {
    {"sand.tex", Levels7, false},     {"plane.tex", Levels7, true},      {"frenzy.tex", NoMip, true},
    {"yes.tex", NoMip, true},         {"no.tex", NoMip, true},           {"arrowr.tex", NoMip, true},
    {"arrowg.tex", NoMip, true},      {"indicator.tex", NoMip, true},    {"jellybonus.tex", NoMip, true},
    {"sw1.tex", Levels7, true},       {"sw2.tex", Levels7, true},        {"sw3.tex", Levels7, true},
    {"sw4.tex", Levels7, true},       {"sw5.tex", Levels7, true},        {"gulp.tex", NoMip, true},
    {"crunch.tex", NoMip, true},      {"back.tex", Levels3, false},      {"ff.tex", NoMip, true},
    {"levelup.tex", NoMip, true},     {"bubble.tex", NoMip, true},       {"btn1-1.tex", NoMip, true},
    {"btn1-2.tex", NoMip, true},      {"btn2-1.tex", NoMip, true},       {"btn2-2.tex", NoMip, true},
    {"btn3-1.tex", NoMip, true},      {"btn3-2.tex", NoMip, true},       {"btn4-1.tex", NoMip, true},
    {"btn4-2.tex", NoMip, true},      {"synch1.tex", NoMip, true},       {"synch2.tex", NoMip, true},
    {"title.tex", NoMip, true},       {"gameover.tex", NoMip, true},     {"console.tex", NoMip, false},
    {"gui.tex", NoMip, true},         {"shark.tga", MeshSkin, false},    {"scales.tga", MeshSkin, false},
    {"cuda.tga", MeshSkin, false},    {"marlin.tga", MeshSkin, false},   {"fisho.tga", MeshSkin, false},
    {"jelly.tga", MeshSkin, false},
};

UINT RequestedLevels(Load load)
{
    switch (load) {
    case Levels7:
        return 7;
    case Levels3:
        return 3;
    case NoMip:
        return 1;
    case MeshSkin:
        return 9;
    }
    return 1;
}

bool PowerOfTwo(UINT v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Levels down to 1 x 1 of the longer side.
UINT FullChain(UINT width, UINT height)
{
    UINT levels = 1;
    for (UINT side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

bool CarriesAlpha(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8;
}

bool IsColour(D3DFORMAT format)
{
    return format == D3DFMT_R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    std::string end(suffix);
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void CheckTexture(veyTextureManager& textures, const std::string& path, UINT requested, bool blended)
{
    D3DXIMAGE_INFO file{};
    ASSERT_EQ(D3DXGetImageInfoFromFile(path.c_str(), &file), D3D_OK);
    EXPECT_TRUE(PowerOfTwo(file.Width)) << file.Width;
    EXPECT_TRUE(PowerOfTwo(file.Height)) << file.Height;
    EXPECT_EQ(file.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(file.ImageFileFormat, EndsWith(path, ".tga") ? D3DXIFF_TGA : D3DXIFF_PNG);
    EXPECT_TRUE(IsColour(file.Format)) << file.Format;
    if (blended) {
        EXPECT_TRUE(CarriesAlpha(file.Format)) << file.Format;
    }

    const int index = requested == 1 ? textures.LoadTextureNoMip(path.c_str())
                                     : textures.LoadTexture(path.c_str(), 0, requested, 0);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(textures.IsLoaded(index));
    D3DXIMAGE_INFO held{};
    ASSERT_TRUE(textures.GetImageInfo(held, index));
    EXPECT_EQ(held.Width, file.Width);
    EXPECT_EQ(held.Height, file.Height);
    EXPECT_EQ(held.Format, file.Format);

    auto* texture = static_cast<IDirect3DTexture9*>(textures.GetTexture(index));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), std::min(requested, FullChain(file.Width, file.Height)));
    D3DSURFACE_DESC top{};
    ASSERT_EQ(texture->GetLevelDesc(0, &top), D3D_OK);
    // Power-of-two pictures go onto the device at their own size.
    EXPECT_EQ(top.Width, file.Width);
    EXPECT_EQ(top.Height, file.Height);
    if (blended) {
        EXPECT_TRUE(CarriesAlpha(top.Format)) << top.Format;
    }
}

} // namespace

TEST(AssetTextureLoad, EveryTextureLoadsWithTheLevelsItsUserAsksFor)
{
    VEY::Test::RecordingEngine recording;
    veyTextureManager& textures = recording.engine.textures;
    std::vector<std::string> checked;
    for (const TextureCase& c : kTextures) {
        SCOPED_TRACE(c.file);
        checked.push_back(c.file);
        CheckTexture(textures, AssetPath(c.file), RequestedLevels(c.load), c.blended);
    }
    for (int frame = 0; frame < 32; ++frame) {
        std::string name = "caust" + std::to_string(frame) + ".tga";
        SCOPED_TRACE(name);
        checked.push_back(name);
        CheckTexture(textures, AssetPath(name), 7, false);
    }
    EXPECT_EQ(textures.GetFailureCount(), 0u);

    // A texture the generator adds must be added here as well.
    std::vector<std::string> written = FilesEndingIn(".tex");
    for (const std::string& name : FilesEndingIn(".tga"))
        written.push_back(name);
    std::sort(written.begin(), written.end());
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(written, checked);
}
