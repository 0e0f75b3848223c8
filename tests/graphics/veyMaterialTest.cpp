/*
 * Checks how a material fills its defaults, counts its texture layers, hands itself to the device
 * and manages a shared state block. Most tests run against a recording engine, so a result is read
 * back from the calls the device received or from the state it ended in. A state block comes
 * either from a begin and end pair around device calls or from a capture of the current state, and
 * Apply replays it after setting the material. The block is reference counted, so several tests
 * follow who holds it.
 */
#include "vey/graphics/veyMaterial.h"

#include "tests/support/veyTestSupport.h"
#include "veyRecordingEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace VEY;
using VEY::Test::RecordingEngine;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteBmp;

// Only the diffuse colour starts lit; the other three start black, yet all four carry an alpha of
// 255. The values are set constants, so exact float comparison is right here.
TEST(veyMaterial, StartsWhiteWithNoLayersAndNoStateBlock)
{
    veyMaterial material;
    EXPECT_EQ(material.stateBlock, nullptr);
    const D3DMATERIAL9& m = material.material;
    EXPECT_EQ(m.Diffuse.r, 255.0f);
    EXPECT_EQ(m.Diffuse.g, 255.0f);
    EXPECT_EQ(m.Diffuse.b, 255.0f);
    EXPECT_EQ(m.Diffuse.a, 255.0f);
    for (const D3DCOLORVALUE* c : {&m.Ambient, &m.Specular, &m.Emissive}) {
        EXPECT_EQ(c->r, 0.0f);
        EXPECT_EQ(c->g, 0.0f);
        EXPECT_EQ(c->b, 0.0f);
        EXPECT_EQ(c->a, 255.0f);
    }
    EXPECT_EQ(m.Power, 0.0f);
    for (int layer : material.textures)
        EXPECT_EQ(layer, -1);
    EXPECT_EQ(material.shininess, 0.0f);
    EXPECT_TRUE(material.name.empty());
}

// Counting stops at the first layer holding -1, so {5, -1, 7} gives 1 and the 7 behind the gap is
// not counted. With all eight layers in use there is no -1 to stop at, and the count must end at
// 8.
TEST(veyMaterial, LayerCountIsTheFirstUnusedLayer)
{
    struct Case {
        std::vector<int> layers;
        int count;
    } cases[] = {
        {{}, 0},
        {{3, 4}, 2},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8},
        {{5, -1, 7}, 1},
    };
    for (const Case& c : cases) {
        veyMaterial material;
        for (size_t i = 0; i < c.layers.size(); ++i)
            material.textures[i] = c.layers[i];
        EXPECT_EQ(material.GetLayerCount(), c.count) << c.layers.size();
    }
}

TEST(veyMaterial, ApplyBindsEveryStageAndSetsTheMaterial)
{
    // Declared before the engine, so it is destroyed after it.
    ScopedTempDir folder;
    RecordingEngine r;
    WriteBmp("a.bmp", 2, 2);
    WriteBmp("b.bmp", 2, 2);
    int a = r.engine.textures.LoadTextureNoMip("a.bmp");
    int b = r.engine.textures.LoadTextureNoMip("b.bmp");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Earlier drawing left textures on stages beyond the material's layers.
    for (DWORD stage = 0; stage < 8; ++stage)
        r.engine.textures.SetTexture(a, stage);

    veyMaterial material;
    material.textures[0] = b;
    material.textures[1] = a;
    material.material.Power = 12.5f;
    // Drops the calls made during the setup, so that the single SetMaterial expected below is the
    // one from Apply.
    r.Clear();
    EXPECT_EQ(material.Apply(&r.engine), S_OK);
    EXPECT_EQ(r.BoundTexture(0), r.engine.textures.GetTexture(b));
    EXPECT_EQ(r.BoundTexture(1), r.engine.textures.GetTexture(a));
    // Stages 2 to 7 still held texture a. A material with two layers has to unbind them, or the
    // earlier texture would go on taking part in the drawing.
    for (DWORD stage = 2; stage < 8; ++stage)
        EXPECT_EQ(r.BoundTexture(stage), nullptr) << stage;
    auto set = r.Calls("SetMaterial");
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(set[0].data.size(), sizeof(D3DMATERIAL9));
    // Comparing the raw bytes covers the whole structure at once, including the Power of 12.5 set
    // above.
    EXPECT_EQ(std::memcmp(set[0].data.data(), &material.material, sizeof(D3DMATERIAL9)), 0);
}

TEST(veyMaterial, StateBlockOperationsNeedAnEngine)
{
    veyMaterial material;
    EXPECT_EQ(material.CreateStateBlock(nullptr), E_FAIL);
    EXPECT_EQ(material.Capture(nullptr), E_FAIL);
    EXPECT_EQ(material.BeginStateBlock(nullptr), E_FAIL);
    EXPECT_EQ(material.EndStateBlock(nullptr), E_FAIL);
    EXPECT_EQ(material.Apply(nullptr), E_FAIL);
    // Releasing takes no engine and succeeds even when no block is held, so it may be called at
    // any time.
    EXPECT_EQ(material.ReleaseStateBlock(), S_OK);
}

TEST(veyMaterial, ARecordedStateBlockIsAppliedAfterTheMaterial)
{
    RecordingEngine r;
    veyMaterial material;
    ASSERT_EQ(material.BeginStateBlock(&r.engine), S_OK);
    r.Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(material.EndStateBlock(&r.engine), S_OK);
    ASSERT_NE(material.stateBlock, nullptr);

    // Sets a different cull mode first, so D3DCULL_NONE can only come back through the block that
    // Apply replays.
    r.Device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    EXPECT_EQ(material.Apply(&r.engine), S_OK);
    EXPECT_EQ(r.RenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_NONE);

    // A second recording replaces the first block.
    IDirect3DStateBlock9* first = material.stateBlock;
    // This extra reference keeps the first block alive while it is replaced. The new block
    // therefore cannot get the same address, and the final Release returns 0 only if the material
    // has given up its own reference.
    first->AddRef();
    ASSERT_EQ(material.BeginStateBlock(&r.engine), S_OK);
    ASSERT_EQ(material.EndStateBlock(&r.engine), S_OK);
    EXPECT_NE(material.stateBlock, first);
    EXPECT_EQ(first->Release(), 0u) << "the material gave its reference back";
}

TEST(veyMaterial, CreateOnlyWhenMissingAndCaptureTakesTheCurrentState)
{
    RecordingEngine r;
    veyMaterial material;
    // Capture makes the block itself when there is none. CreateStateBlock then succeeds but leaves
    // the existing block in place.
    ASSERT_EQ(material.Capture(&r.engine), S_OK);
    IDirect3DStateBlock9* block = material.stateBlock;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(material.CreateStateBlock(&r.engine), S_OK);
    EXPECT_EQ(material.stateBlock, block);

    // The second capture must refresh the existing block: it takes FALSE, the device moves on to
    // TRUE, and Apply brings FALSE back.
    r.Device()->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(material.Capture(&r.engine), S_OK);
    r.Device()->SetRenderState(D3DRS_ZENABLE, TRUE);
    material.Apply(&r.engine);
    EXPECT_EQ(r.RenderState(D3DRS_ZENABLE), (DWORD)FALSE);
}

TEST(veyMaterial, CopiesShareTheStateBlockEachHoldingItsOwnReference)
{
    RecordingEngine r;
    // Held by pointer so that the original can be destroyed while its copies live on.
    auto original = std::make_unique<veyMaterial>();
    original->name = "kelp";
    original->textures[0] = 4;
    original->shininess = 0.5f;
    original->material.Power = 3.0f;
    ASSERT_EQ(original->CreateStateBlock(&r.engine), S_OK);
    IDirect3DStateBlock9* block = original->stateBlock;

    veyMaterial copy(*original);
    veyMaterial assigned;
    assigned = *original;
    EXPECT_EQ(copy.stateBlock, block);
    EXPECT_EQ(assigned.stateBlock, block);
    EXPECT_EQ(copy.name, "kelp");
    EXPECT_EQ(assigned.textures[0], 4);
    EXPECT_EQ(assigned.shininess, 0.5f);
    EXPECT_EQ(assigned.material.Power, 3.0f);

    // Three materials hold the block at this point. Destroying the original leaves two references,
    // and releasing through the copy leaves one.
    original.reset();
    copy.ReleaseStateBlock();
    // Only the assigned copy holds it now: one more reference and its release leave one.
    EXPECT_EQ(block->AddRef(), 2u);
    EXPECT_EQ(block->Release(), 1u);
    EXPECT_EQ(assigned.Apply(&r.engine), S_OK);

    // By now this material is the only holder. Assigning it to itself must not drop that last
    // reference before taking it again, as the block would be destroyed in between.
    veyMaterial& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.stateBlock, block);
}
