// The engine on the real OpenGL device under a private X server: what a scene draws
// reaches the engine's own screenshot and its log is written at shut-down.
#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyFader.h"
#include "vey/graphics/veySkyBox.h"
#include "vey/graphics/veyVertexFormats.h"

#include "tests/core/veyEngineOnXvfb.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::EngineDisplay;
using VEY::Test::Pixel;
using VEY::Test::PixelAt;
using VEY::Test::ReadFileBytes;
using VEY::Test::ReadFileText;

namespace {

const int kWidth = 320;
// At 3 bytes a pixel a row takes 960 bytes, a multiple of four, so a 24-bit BMP of this width
// needs no row padding; the file-size check below relies on that.
const int kHeight = 240;

enum class Picture { Quads, SkyBox, Faded };

// Draws one of three pictures: two quads (one coloured, one textured) on the clear
// colour, a sky box of one texture all round, or the quads under an opaque fade.
class PictureScene : public veyScene {
public:
    explicit PictureScene(veyEngine& engine)
        : engine(engine)
    {
    }

    HRESULT Init() override
    {
        // The name differs in case from the yellow.bmp the test writes, so on a case-sensitive
        // file system Init succeeds only if the lookup ignores case.
        texture = engine.GetTextures().LoadTextureNoMip("./Yellow.BMP");
        skyTexture = engine.GetTextures().LoadTextureNoMip("./green.bmp");
        if (texture < 0 || skyTexture < 0)
            return E_FAIL;
        sky = std::make_unique<veySkyBox>(&engine);
        int faces[veySkyBox::kFaces];
        for (int& face : faces)
            face = skyTexture;
        sky->SetFaces(faces);
        return S_OK;
    }
    HRESULT Reinit() override { return S_OK; }
    HRESULT Invalidate() override { return S_OK; }
    HRESULT Render() override
    {
        if (picture == Picture::SkyBox) {
            // Build is put off until the sky box is first drawn and runs once. A failure leaves
            // the flag false, so the next Render would try again.
            if (!built && FAILED(sky->Build()))
                return E_FAIL;
            built = true;
            engine.GetCamera().Begin3D();
            return sky->Render(true);
        }
        IDirect3DDevice9* device = engine.GetDevice();
        engine.GetCamera().Begin2D();
        engine.SetFVF(veyVertex::FVF);
        veyVertex quads[8];
        // Each quad takes four consecutive vertices, starting at 0 and 4, and a strip of four
        // vertices gives the two triangles drawn below.
        MakeQuad(quads, 0, 80.0f, 80.0f, 0xFFFF0000);
        // White vertices leave the texture's colour unchanged when the two are multiplied, so this
        // quad should come out pure yellow.
        MakeQuad(quads, 4, 80.0f, 80.0f, 0xFFFFFFFF);
        D3DXMATRIX world;
        // Index -1 stands for no texture, leaving the first quad its red vertex colour alone.
        engine.GetTextures().SetTexture(-1, 0);
        D3DXMatrixTranslation(&world, 60.0f, 120.0f, 0.0f);
        device->SetTransform(D3DTS_WORLD, &world);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[0], sizeof(veyVertex));
        engine.GetTextures().SetTexture(texture, 0);
        D3DXMatrixTranslation(&world, 260.0f, 120.0f, 0.0f);
        device->SetTransform(D3DTS_WORLD, &world);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[4], sizeof(veyVertex));
        // The fade is drawn last so that it covers both quads. Without a fader this picture would
        // equal the plain quads, and the black checks in the test would fail.
        if (picture == Picture::Faded && engine.GetFader()) {
            engine.GetFader()->SetColor(0.0f, 0.0f, 0.0f);
            engine.GetFader()->SetOpaque();
            engine.GetFader()->Update();
        }
        return S_OK;
    }
    HRESULT Destroy() override
    {
        sky.reset();
        return S_OK;
    }
    HRESULT Update() override { return S_OK; }
    void OnAction(int, int) override {}
    void OnGuiEvent(int) override {}

    // The test changes this between frames; Render reads it afresh on each call.
    Picture picture = Picture::Quads;

private:
    veyEngine& engine;
    int texture = -1;
    int skyTexture = -1;
    bool built = false;
    std::unique_ptr<veySkyBox> sky;
};

// Allows 8 levels of difference per channel, so an expected 200 accepts 192 to 208.
void ExpectColor(const Pixel& p, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(p.r, r, 8) << what;
    EXPECT_NEAR(p.g, g, 8) << what;
    EXPECT_NEAR(p.b, b, 8) << what;
}

} // namespace

TEST(EngineOnOpenGL, DrawsQuadsSkyBoxAndFadeIntoItsScreenShot)
{
    EngineDisplay display(kWidth, kHeight);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    // Both textures must be on disk before the scene is loaded, because its Init reads them.
    VEY::Test::WriteBmp("yellow.bmp", 4, 4, 255, 255, 0);
    VEY::Test::WriteBmp("green.bmp", 4, 4, 0, 200, 0);

    {
        // The engine lives only in this block: its destruction ends the run, so the log read at
        // the end of the test is complete.
        VEY::Test::ReadyEngine engine;
        veyInitParams params;
        params.caption = "GL Picture Test";
        params.enableSound = false;
        ASSERT_EQ(engine.Startup(params), S_OK);
        engine.SetClearColor(0xFF0000FF);

        auto* scene = new PictureScene(engine);
        // A fatal failure inside a helper only returns from that helper; this wrapper makes it
        // stop the test as well.
        ASSERT_NO_FATAL_FAILURE(VEY::Test::LoadScene(engine, scene));
        ASSERT_EQ(engine.GetScreenWidth(), (float)kWidth);

        struct Shot {
            // ScreenShot takes no file name, so the order of these entries has to match the names
            // the engine gives to successive shots.
            Picture picture;
            const char* file;
        } shots[] = {{Picture::Quads, "Shot.bmp"}, {Picture::SkyBox, "Shot0.bmp"}, {Picture::Faded, "Shot1.bmp"}};
        for (const Shot& shot : shots) {
            scene->picture = shot.picture;
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(engine.Frame(), S_OK);
            ASSERT_TRUE(engine.ScreenShot());
            ASSERT_TRUE(FileExists(shot.file)) << shot.file;
        }
    }

    std::vector<unsigned char> quads = ReadFileBytes("Shot.bmp");
    // 54 header bytes plus 320 x 3 x 240 make 230454. The assertion stops the test before pixels
    // are read from a missing or short file.
    ASSERT_EQ(quads.size(), 54u + (size_t)kWidth * 3 * kHeight);
    ExpectColor(PixelAt(quads, 60, 120), 255, 0, 0, "the coloured quad");
    ExpectColor(PixelAt(quads, 260, 120), 255, 255, 0, "the textured quad");
    // x = 160 is 100 units from either quad's translation, more than their 80-unit size, so
    // neither can reach it.
    ExpectColor(PixelAt(quads, 160, 120), 0, 0, 255, "the clear colour between them");
    ExpectColor(PixelAt(quads, 60, 200), 0, 0, 255, "the clear colour above the quad");

    std::vector<unsigned char> sky = ReadFileBytes("Shot0.bmp");
    for (int x : {10, 160, 310})
        for (int y : {10, 120, 230})
            ExpectColor(PixelAt(sky, x, y), 0, 200, 0, "the sky box all round");

    std::vector<unsigned char> faded = ReadFileBytes("Shot1.bmp");
    // The same columns were red, blue and yellow in the first shot, so black here shows that the
    // fade covers the quads and the background alike.
    for (int x : {60, 160, 260})
        ExpectColor(PixelAt(faded, x, 120), 0, 0, 0, "under the opaque fade");

    std::string page = ReadFileText("output.html");
    // A reverse search limited to position 0 can match only at the start, so this checks that the
    // page begins with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"", 0), 0u);
    EXPECT_NE(page.find("<b>Created a device!</b>"), std::string::npos);
    EXPECT_NE(page.find("Wrote screenshot to file: \"./Shot.bmp\""), std::string::npos);
}
