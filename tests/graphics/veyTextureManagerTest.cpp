/*
 * Drives a texture manager through an engine whose device calls are recorded, and checks both what
 * the manager returns and which create and bind calls it causes. Each test starts from small image
 * files written to disk, loads them to get integer indices, then passes those indices back to
 * query, bind, delete or reload. An index stays with its record while the device texture behind it
 * comes and goes, so many tests look at IsValid and IsLoaded separately. The recorder keeps adding
 * calls until it is cleared, so tests that count calls clear it just before the step they measure.
 */
#include "vey/graphics/veyTextureManager.h"

#include "tests/support/veyTestSupport.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace VEY;
using VEY::Test::Address;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteBmp;

namespace {

// A cube file: six 4x4 faces of one colour each, X8R8G8B8, one level.
void WriteCubeDds(const std::string& path)
{
    // The tag is followed by a 124-byte header of 31 four-byte values (4 + 3 + 11 + 8 + 5) and
    // then the texels. With 6 faces of 16 texels at 4 bytes, the file is 4 + 124 + 384 = 512
    // bytes. Adding or dropping one put shifts everything after it.
    std::string b = "DDS ";
    // Writes the low byte first whatever the host's byte order, as the format requires: 0x1007
    // becomes the bytes 07 10 00 00.
    auto put = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((char)(v >> (8 * i)));
    };
    put(124);
    put(0x1007);
    put(4);
    put(4);
    // Writes 0, 0, 1: the last of the three is the mip level count.
    for (int i = 0; i < 3; ++i)
        put(i == 2 ? 1 : 0);
    for (int i = 0; i < 11; ++i)
        put(0);
    // The three masks pick red, green and blue out of a 32-bit texel, and the final zero means no
    // alpha mask, which is what makes this X8R8G8B8.
    const uint32_t pixelFormat[8] = {32, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    for (uint32_t v : pixelFormat)
        put(v);
    put(0x1008);
    // This value marks the file as a cube with all six faces present: 0x200 for the cube and
    // 0xFC00 for the six face bits. Without it the file would describe a flat 4x4 image.
    put(0xFE00);
    for (int i = 0; i < 3; ++i)
        put(0);
    // Faces follow one another with no padding. Face 0 is 0x00101010 and face 5 is 0x00606060; the
    // factor stays small enough that no colour byte carries into the next.
    for (uint32_t face = 0; face < 6; ++face)
        for (int i = 0; i < 16; ++i)
            put(0x00101010u * (face + 1));
    VEY::Test::WriteFileText(path, b);
}

// GoogleTest builds a new fixture for every test, so each one begins with an empty manager. That
// is why tests can expect exact indices such as 0 and 1.
class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir("base", 0755);
        WriteBmp("base/back.bmp", 4, 4);
        // Neither side is a power of two, so the file's own size can be told apart from the size
        // of the texture created for it.
        WriteBmp("base/odd.bmp", 3, 5);
        WriteCubeDds("base/sky.dds");
    }

    veyTextureManager& Textures() { return r.engine.textures; }

    // Declared before the engine so that it is constructed first and destroyed last; the engine is
    // gone before the folder is.
    ScopedTempDir folder;
    RecordingEngine r;
};

} // namespace

TEST_F(TextureManagerTest, NamesDifferingInCaseAndSeparatorsShareOneRecord)
{
    int first = Textures().LoadTextureNoMip("./base/back.bmp");
    ASSERT_EQ(first, 0);
    struct Case {
        const char* name;
    } cases[] = {{".\\BASE\\Back.BMP"}, {"./Base/back.bmp"}, {".\\base/BACK.bmp"}};
    for (const Case& c : cases)
        EXPECT_EQ(Textures().LoadTexture(c.name, 0, 1, 0), first) << c.name;
    // The count shows that the three later loads found the existing record and appended nothing.
    EXPECT_EQ(Textures().GetCount(), 1);
    std::string text;
    Textures().Describe(first, text);
    EXPECT_EQ(text, "\"./base/back.bmp\"");

    // The first load decides what is stored: an upper-case first name is kept lowered.
    int odd = Textures().LoadTexture("./BASE\\ODD.BMP", 0, 1, 0);
    ASSERT_EQ(odd, 1);
    Textures().Describe(odd, text);
    EXPECT_EQ(text, "\"./base/odd.bmp\"");
}

TEST_F(TextureManagerTest, FindNormalisesTheCallersNameAndMatchesOnlyItsKind)
{
    int texture = Textures().LoadTextureNoMip("./base/back.bmp");
    int secondary = Textures().LoadSecondaryTexture("./base/back.bmp", 0, 1);
    ASSERT_GE(texture, 0);
    ASSERT_GE(secondary, 0);
    EXPECT_NE(texture, secondary);

    std::string name = ".\\BASE\\BACK.BMP";
    // Find takes the string by reference and rewrites it in its stored form, so the lookups after
    // this one already pass the normalised name.
    EXPECT_EQ(Textures().Find(name, 0, TextureFromFile), texture);
    EXPECT_EQ(name, "./base/back.bmp");
    EXPECT_EQ(Textures().Find(name, 0, SecondaryTextureFromFile), secondary);
    EXPECT_EQ(Textures().Find(name, 0, CubeTextureFromFile), -1);
    // The stored name is a prefix of this one, so a comparison that stopped at the stored length
    // would wrongly match.
    std::string longer = "./base/back.bmpx";
    EXPECT_EQ(Textures().Find(longer, 0, TextureFromFile), -1) << "length counts";
    std::string none;
    EXPECT_EQ(Textures().Find(none, 0, RenderTargetTexture), -1);
}

TEST_F(TextureManagerTest, LoadsPassDefaultSizesTheRequestedLevelsAndTheManagersPool)
{
    int odd = Textures().LoadTextureMip3("./base/odd.bmp");
    ASSERT_GE(odd, 0);
    auto creates = r.Calls("CreateTexture");
    ASSERT_EQ(creates.size(), 1u);
    // The image's size rounded up to powers of two; 3 levels; usage 0; managed.
    EXPECT_EQ(D3D9FormatCall(creates[0]).substr(0, 26), "CreateTexture(4, 8, 3, 0, ");
    EXPECT_EQ(creates[0].args[5], (DWORD_PTR)D3DPOOL_MANAGED);

    D3DXIMAGE_INFO info{};
    ASSERT_TRUE(Textures().GetImageInfo(info, odd));
    // The info keeps the size found in the file, 3x5, and not the 4x8 of the texture that was
    // created.
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 5u);
    EXPECT_TRUE(Textures().IsLoaded(odd));
    EXPECT_NE(Textures().GetTexture(odd), nullptr);
}

TEST_F(TextureManagerTest, AMissingFileFailsEachTimeItIsTried)
{
    EXPECT_EQ(Textures().LoadTextureNoMip("./base/Missing.bmp"), -1);
    EXPECT_EQ(Textures().GetFailureCount(), 1u);
    EXPECT_EQ(Textures().GetFailureTexts(), std::vector<std::string>{"Failed: ./base/missing.bmp"});
    // A failure is not remembered as a record: the second try reaches the file again, adds to the
    // failure count and still leaves the manager empty.
    EXPECT_EQ(Textures().LoadTextureNoMip("./base/missing.bmp"), -1);
    EXPECT_EQ(Textures().GetFailureCount(), 2u);
    EXPECT_EQ(Textures().GetCount(), 0);

    // Resources are not part of this program; the text names no file.
    EXPECT_EQ(Textures().LoadTextureFromResource(101, 0, 1), -1);
    EXPECT_EQ(Textures().GetFailureTexts().back(), "Failed: Resource ID");
    EXPECT_EQ(Textures().GetFailureCount(), 3u);
}

TEST_F(TextureManagerTest, ValidityAndClampingOfIndices)
{
    EXPECT_FALSE(Textures().IsValid(0));
    EXPECT_FALSE(Textures().IsValid(-1));
    EXPECT_EQ(Textures().ClampIndex(0), -1);
    D3DXIMAGE_INFO info{};
    // A marker value: if the failing call wrote to the caller's struct, 77 would be lost.
    info.Width = 77;
    EXPECT_FALSE(Textures().GetImageInfo(info, 0));
    EXPECT_EQ(info.Width, 77u);

    ASSERT_EQ(Textures().LoadTextureNoMip("./base/back.bmp"), 0);
    ASSERT_EQ(Textures().LoadTextureNoMip("./base/odd.bmp"), 1);
    ASSERT_EQ(Textures().CreateRenderTarget(16, 8, 0, 1), 2);
    // Three records make 2 the last index. Negative indices clamp to the last record too, not to
    // 0, so -7 and 1000 both give 2.
    struct Case {
        int index;
        bool valid;
        int clamped;
    } cases[] = {{-1, false, 2}, {0, true, 0}, {2, true, 2}, {3, false, 2}, {1000, false, 2}, {-7, false, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(Textures().IsValid(c.index), c.valid) << c.index;
        EXPECT_EQ(Textures().ClampIndex(c.index), c.clamped) << c.index;
    }
    // Past the end reads the last record.
    ASSERT_TRUE(Textures().GetImageInfo(info, 9));
    EXPECT_EQ(info.Width, 16u);
}

TEST_F(TextureManagerTest, DeleteLeavesAnEmptySlotThatIsNeverReused)
{
    ASSERT_EQ(Textures().LoadTextureNoMip("./base/back.bmp"), 0);
    ASSERT_EQ(Textures().LoadTextureNoMip("./base/odd.bmp"), 1);
    EXPECT_TRUE(Textures().DeleteTexture(1));
    EXPECT_FALSE(Textures().DeleteTexture(1));
    EXPECT_FALSE(Textures().DeleteTexture(-1));
    EXPECT_FALSE(Textures().IsValid(1));
    EXPECT_FALSE(Textures().IsLoaded(1));
    EXPECT_EQ(Textures().GetTexture(1), nullptr);
    // The count includes the deleted slot. Records are not moved down, so indices that callers
    // already hold keep their meaning.
    EXPECT_EQ(Textures().GetCount(), 2);

    // The deleted slot is the last one, so a clamped lookup lands on it.
    D3DXIMAGE_INFO info{};
    info.Width = 77;
    EXPECT_FALSE(Textures().GetImageInfo(info, 1));
    EXPECT_FALSE(Textures().GetImageInfo(info, 50));
    EXPECT_EQ(info.Width, 77u);
    std::string text = "unchanged";
    Textures().Describe(1, text);
    EXPECT_EQ(text, "unchanged");

    // The deleted record no longer answers to its name, so the same file is loaded into a new slot
    // at the end.
    EXPECT_EQ(Textures().LoadTextureNoMip("./base/odd.bmp"), 2);
    r.Clear();
    // Binding a deleted index still clears stage 2, and no second call follows because there is no
    // texture to set.
    Textures().SetTexture(1, 2);
    EXPECT_EQ(r.Formatted({"SetTexture"}), std::vector<std::string>{"SetTexture(2, 0)"});
}

TEST_F(TextureManagerTest, SetTextureAlwaysClearsTheStageFirst)
{
    int back = Textures().LoadTextureNoMip("./base/back.bmp");
    IDirect3DBaseTexture9* texture = Textures().GetTexture(back);
    r.Clear();
    Textures().SetTexture(back, 3);
    auto calls = r.Calls("SetTexture");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<DWORD_PTR>{3, 0}));
    EXPECT_EQ(calls[1].args, (std::vector<DWORD_PTR>{3, Address(texture)}));
    EXPECT_EQ(r.BoundTexture(3), texture);

    // Here -1 unbinds the stage. It is not clamped to the last record, as ClampIndex would do.
    Textures().SetTexture(-1, 3);
    EXPECT_EQ(r.BoundTexture(3), nullptr);
    Textures().SetTexture(back);
    EXPECT_EQ(r.BoundTexture(0), texture);
}

TEST_F(TextureManagerTest, DefaultPoolTexturesAreReleasedAtInvalidationAndMadeAgainOnUse)
{
    // Set before the load, because the pool in force at that point is the one the create call
    // receives.
    Textures().SetPool(D3DPOOL_DEFAULT);
    int back = Textures().LoadTextureNoMip("./base/back.bmp");
    ASSERT_GE(back, 0);
    EXPECT_EQ(r.Calls("CreateTexture").back().args[5], (DWORD_PTR)D3DPOOL_DEFAULT);
    Textures().InvalidateDeviceObjects();
    EXPECT_FALSE(Textures().IsLoaded(back));
    EXPECT_TRUE(Textures().IsValid(back));

    r.Clear();
    Textures().SetTexture(back, 0);
    EXPECT_TRUE(Textures().IsLoaded(back));
    // Exactly one create shows that the bind itself remade the texture from its file.
    EXPECT_EQ(r.Calls("CreateTexture").size(), 1u);
    EXPECT_EQ(r.BoundTexture(0), Textures().GetTexture(back));
    EXPECT_NE(r.BoundTexture(0), nullptr);

    // A second load of the name returns the index without loading, even while released.
    Textures().InvalidateDeviceObjects();
    r.Clear();
    EXPECT_EQ(Textures().LoadTextureNoMip("./base/back.bmp"), back);
    EXPECT_TRUE(r.Calls("CreateTexture").empty());
    EXPECT_FALSE(Textures().IsLoaded(back));
}

TEST_F(TextureManagerTest, ManagedTexturesSurviveInvalidationAndComeBackAfterReleaseAll)
{
    int back = Textures().LoadTextureNoMip("./base/back.bmp");
    Textures().InvalidateDeviceObjects();
    EXPECT_TRUE(Textures().IsLoaded(back));
    Textures().ReloadTexture(back);
    Textures().ReleaseTexture(back);
    EXPECT_TRUE(Textures().IsLoaded(back)) << "reload and release leave managed records alone";

    // Released for good would leave the texture blank for the rest of the run: the next
    // use loads it again, as a released texture of any other pool is.
    Textures().ReleaseAll();
    EXPECT_FALSE(Textures().IsLoaded(back));
    r.Clear();
    Textures().SetTexture(back, 0);
    EXPECT_TRUE(Textures().IsLoaded(back));
    EXPECT_EQ(r.Calls("CreateTexture").size(), 1u);
    EXPECT_NE(r.BoundTexture(0), nullptr);
    EXPECT_EQ(r.BoundTexture(0), Textures().GetTexture(back));
}

TEST_F(TextureManagerTest, RenderTargetsAreNeverSharedNorMadeAgainOnUse)
{
    // The two calls have identical arguments and must still give separate records, since a shared
    // target would let one user draw over the other's picture.
    int a = Textures().CreateRenderTarget(64, 32, 0xFF00FF00, 5);
    int b = Textures().CreateRenderTarget(64, 32, 0xFF00FF00, 5);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    // The arguments are width, height, levels, usage, format and pool: one level,
    // D3DUSAGE_RENDERTARGET, and the default pool, which is why targets are lost at invalidation.
    EXPECT_EQ(r.Formatted({"CreateTexture"}),
              (std::vector<std::string>{"CreateTexture(64, 32, 1, 1, 21, 0)", "CreateTexture(64, 32, 1, 1, 21, 0)"}));
    D3DXIMAGE_INFO info{};
    ASSERT_TRUE(Textures().GetImageInfo(info, a));
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.Depth, 0u);
    // The requested 5 is reported in the info, although the device texture was created with one
    // level.
    EXPECT_EQ(info.MipLevels, 5u);
    std::string text = "unchanged";
    Textures().Describe(a, text);
    EXPECT_EQ(text, "unchanged");

    Textures().InvalidateDeviceObjects();
    EXPECT_FALSE(Textures().IsLoaded(a));
    // Unlike a file texture, a released target is not remade by a bind, so the stage is left
    // empty. ReloadAll below is what brings it back.
    Textures().SetTexture(a, 1);
    EXPECT_EQ(r.BoundTexture(1), nullptr);
    EXPECT_FALSE(Textures().IsLoaded(a));

    r.Clear();
    Textures().ReloadAll();
    EXPECT_TRUE(Textures().IsLoaded(a));
    EXPECT_TRUE(Textures().IsLoaded(b));
    EXPECT_EQ(r.Formatted({"CreateTexture"}),
              (std::vector<std::string>{"CreateTexture(64, 32, 1, 1, 21, 0)", "CreateTexture(64, 32, 1, 1, 21, 0)"}));
    Textures().SetTexture(a, 1);
    EXPECT_EQ(r.BoundTexture(1), Textures().GetTexture(a));
}

TEST_F(TextureManagerTest, FindResourceNeedsAnIdAndNoName)
{
    // The first three cases break the rule of an id without a name. The last one keeps it, but
    // finds nothing because no resource record exists.
    struct Case {
        const char* name;
        UINT id;
    } cases[] = {{"./base/back.bmp", 5}, {nullptr, 0}, {"", 0}, {nullptr, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(Textures().FindResource(c.name, c.id), -1) << (c.name ? c.name : "null") << " " << c.id;
}

TEST_F(TextureManagerTest, InitializeReadsTheDevicesTextureMemory)
{
    EXPECT_EQ(Textures().GetAvailableTextureMemory(), r.Device()->GetAvailableTextureMem());
    // A manager without a device reports failure through its return values. The file it is asked
    // for does exist, so the -1 comes from the missing device.
    veyTextureManager alone;
    alone.Initialize(nullptr);
    EXPECT_EQ(alone.GetAvailableTextureMemory(), 0u);
    EXPECT_EQ(alone.LoadTextureNoMip("./base/back.bmp"), -1);
    EXPECT_EQ(alone.SetTexture(0, 0), E_FAIL);
}

// The loader thread appends records while the main thread binds and queries them.
TEST_F(TextureManagerTest, LoaderThreadAppendsWhileTheMainThreadBinds)
{
    const int files = 40;
    // Written before the thread starts, so the loader only reads files that are already complete.
    for (int i = 0; i < files; ++i)
        WriteBmp("base/t" + std::to_string(i) + ".bmp", 2, 2, (unsigned char)i, 0, 0);
    const int targets = 200;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // The first 40 rounds append a target and a file texture each, the other 160 a target
        // alone, giving 240 records.
        for (int i = 0; i < targets; ++i) {
            Textures().CreateRenderTarget(4, 4, 0, 1);
            if (i < files)
                Textures().LoadTextureNoMip(("./base/t" + std::to_string(i) + ".bmp").c_str());
        }
        done = true;
    });
    int binds = 0;
    // The second condition forces at least one pass over the records even if the loader finishes
    // before this loop begins.
    while (!done || binds == 0) {
        // A snapshot is enough: nothing is deleted here, so every index below it stays valid while
        // the loader appends. Newer records are picked up on the next pass.
        int count = Textures().GetCount();
        for (int i = 0; i < count; ++i) {
            Textures().SetTexture(i, 0);
            D3DXIMAGE_INFO info{};
            EXPECT_TRUE(Textures().GetImageInfo(info, i));
            std::string text;
            Textures().Describe(i, text);
            ++binds;
        }
        if (count == 0)
            std::this_thread::yield();
    }
    // The lambda uses this function's locals by reference, so the thread has to end before they go
    // out of scope, and before the totals are read.
    loader.join();
    EXPECT_EQ(Textures().GetCount(), targets + files);
    EXPECT_EQ(Textures().GetFailureCount(), 0u);
}

TEST_F(TextureManagerTest, CubeTexturesLoadFromFilesAndComeBackLikeOtherFileTextures)
{
    Textures().SetPool(D3DPOOL_DEFAULT);
    int sky = Textures().LoadCubeTexture(".\\Base\\SKY.dds", 0, 1);
    ASSERT_GE(sky, 0);
    ASSERT_NE(Textures().GetTexture(sky), nullptr);
    EXPECT_EQ(Textures().GetTexture(sky)->GetType(), D3DRTYPE_CUBETEXTURE);
    auto creates = r.Calls("CreateCubeTexture");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].args[0], 4u) << "edge";
    // The pool is argument 4 here and 5 for CreateTexture, because a cube takes one edge length in
    // place of a width and a height.
    EXPECT_EQ(creates[0].args[4], (DWORD_PTR)D3DPOOL_DEFAULT);
    D3DXIMAGE_INFO info{};
    ASSERT_TRUE(Textures().GetImageInfo(info, sky));
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    std::string text;
    Textures().Describe(sky, text);
    EXPECT_EQ(text, "\"./base/sky.dds\"");
    EXPECT_EQ(Textures().LoadCubeTexture("./base/sky.dds", 0, 1), sky);
    EXPECT_NE(Textures().LoadTexture("./base/back.bmp", 0, 1), sky) << "kinds are looked up apart";

    // Released at a reset, made again on use, bound as a cube.
    Textures().InvalidateDeviceObjects();
    EXPECT_FALSE(Textures().IsLoaded(sky));
    r.Clear();
    Textures().SetTexture(sky, 1);
    EXPECT_EQ(r.Calls("CreateCubeTexture").size(), 1u);
    ASSERT_NE(r.BoundTexture(1), nullptr);
    EXPECT_EQ(r.BoundTexture(1), Textures().GetTexture(sky));
    EXPECT_EQ(r.BoundTexture(1)->GetType(), D3DRTYPE_CUBETEXTURE);
    Textures().ReloadTexture(sky);
    EXPECT_TRUE(Textures().IsLoaded(sky));

    // A cube of a file's image, and resources, which this program does not carry.
    EXPECT_GE(Textures().LoadCubeTexture("./base/back.bmp", 0, 1), 0);
    EXPECT_EQ(Textures().LoadCubeTextureFromResource(7, 0, 1), -1);
    EXPECT_EQ(Textures().GetFailureTexts().back(), "Failed: Resource ID");
    EXPECT_EQ(Textures().LoadCubeTexture("./base/missing.dds", 0, 1), -1);
    EXPECT_EQ(Textures().GetFailureTexts().back(), "Failed: ./base/missing.dds");
}
