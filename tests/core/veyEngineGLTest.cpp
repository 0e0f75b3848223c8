// The engine on the real OpenGL device under a private X server: what a scene draws
// reaches the engine's own screenshot and its log is written at shut-down.
#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/graphics/veyFader.h"
#include "vey/graphics/veySkyBox.h"
#include "vey/graphics/veyVertexFormats.h"

#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VEY;
using VEY::Test::ReadFileBytes;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;
using VEY::Test::XvfbServer;

namespace {

// The X display is created at this size and the engine must report the same width. A row of 320 *
// 3 = 960 bytes is a multiple of four, so the size check further down needs no padding.
const int kWidth = 320;
const int kHeight = 240;

struct Pixel {
    int r, g, b;
};

// A 4x4 24-bit BMP of one colour, written by hand.
void WriteSolidBmp(const char* name, BYTE r, BYTE g, BYTE b)
{
    // A 54-byte header and 48 bytes of pixels. Each row of four pixels takes 12 bytes, already a
    // multiple of four, so no padding is needed.
    std::vector<BYTE> file(54 + 4 * 4 * 3, 0);
    // Stores the low bytes of a value, least significant first, as the format requires: the file
    // size 102 becomes 66 00 00 00 in hex.
    auto put = [&](size_t at, DWORD value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = (BYTE)(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, (DWORD)file.size(), 4);
    // Pixel data starts at byte 54, right after the 14-byte file header and the 40-byte info
    // header. The positive height below means the rows run from the bottom up.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 4, 4);
    put(22, 4, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, 48, 4);
    // Pixels are stored blue, green, red.
    for (size_t i = 54; i < file.size(); i += 3) {
        file[i] = b;
        file[i + 1] = g;
        file[i + 2] = r;
    }
    WriteFileText(name, std::string(file.begin(), file.end()));
}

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
        // The case differs from the file on disk, yellow.bmp, so loading must find it regardless.
        // A negative index means the load failed.
        texture = engine.GetTextures().LoadTextureNoMip("./Yellow.BMP");
        skyTexture = engine.GetTextures().LoadTextureNoMip("./green.bmp");
        if (texture < 0 || skyTexture < 0)
            return E_FAIL;
        sky = std::make_unique<veySkyBox>(&engine);
        // All six sides share one texture, so every view direction shows the same colour.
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
            // Built on the first sky box frame and then kept. If building fails the flag stays
            // false, so the next frame tries again.
            if (!built && FAILED(sky->Build()))
                return E_FAIL;
            built = true;
            engine.GetCamera().Begin3D();
            return sky->Render(true);
        }
        IDirect3DDevice9* device = engine.GetDevice();
        engine.GetCamera().Begin2D();
        engine.SetFVF(veyVertex::FVF);
        // Vertices 0 to 3 form the coloured quad and 4 to 7 the textured one; each is a strip of
        // two triangles.
        veyVertex quads[8];
        MakeQuad(quads, 0, 80.0f, 80.0f, 0xFFFF0000);
        MakeQuad(quads, 4, 80.0f, 80.0f, 0xFFFFFFFF);
        D3DXMATRIX world;
        // No texture is bound, so the red comes from the vertices alone. The second quad has white
        // vertices, which leave its texture's colour unchanged.
        engine.GetTextures().SetTexture(-1, 0);
        D3DXMatrixTranslation(&world, 60.0f, 120.0f, 0.0f);
        device->SetTransform(D3DTS_WORLD, &world);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[0], sizeof(veyVertex));
        engine.GetTextures().SetTexture(texture, 0);
        D3DXMatrixTranslation(&world, 260.0f, 120.0f, 0.0f);
        device->SetTransform(D3DTS_WORLD, &world);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[4], sizeof(veyVertex));
        // Comes after both quads because the fade has to cover them.
        if (picture == Picture::Faded && engine.GetFader()) {
            engine.GetFader()->SetColor(0.0f, 0.0f, 0.0f);
            engine.GetFader()->SetOpaque();
            engine.GetFader()->Update();
        }
        return S_OK;
    }
    HRESULT Destroy() override
    {
        // The sky box was given a pointer to the engine, so it is released here, while the engine
        // still exists.
        sky.reset();
        return S_OK;
    }
    HRESULT Update() override { return S_OK; }
    void OnAction(int, int) override {}
    void OnGuiEvent(int) override {}

    // Changed by the test between frames to choose what the next one draws.
    Picture picture = Picture::Quads;

private:
    veyEngine& engine;
    int texture = -1;
    int skyTexture = -1;
    bool built = false;
    std::unique_ptr<veySkyBox> sky;
};

// Initialize has nothing to do because the test sets the scene itself after Startup.
class TestEngine : public veyEngine {
public:
    HRESULT Initialize() override { return S_OK; }
};

// The pixel x (from the left), y (from the bottom) of a 24-bit bottom-up BMP.
Pixel PixelAt(const std::vector<unsigned char>& bmp, int x, int y)
{
    // Reads four bytes, least significant first. The casts to DWORD keep a high top byte from
    // being shifted into the sign bit of an int.
    auto word = [&](size_t at) {
        return (int)((DWORD)bmp[at] | (DWORD)bmp[at + 1] << 8 | (DWORD)bmp[at + 2] << 16 | (DWORD)bmp[at + 3] << 24);
    };
    int width = word(18);
    // Rows are padded to a multiple of four bytes: for a width of 320, (960 + 3) & ~3 stays 960.
    int rowSize = (width * 3 + 3) & ~3;
    // Nothing is range-checked here, so x and y must lie inside the picture.
    size_t at = 54 + (size_t)y * rowSize + (size_t)x * 3;
    return Pixel{bmp[at + 2], bmp[at + 1], bmp[at]};
}

// Allows a difference of 8 per channel, so small rounding in rendering does not fail the test.
void ExpectColor(const Pixel& p, int r, int g, int b, const char* what)
{
    EXPECT_NEAR(p.r, r, 8) << what;
    EXPECT_NEAR(p.g, g, 8) << what;
    EXPECT_NEAR(p.b, b, 8) << what;
}

} // namespace

TEST(EngineOnOpenGL, DrawsQuadsSkyBoxAndFadeIntoItsScreenShot)
{
    XvfbServer display(kWidth, kHeight);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    ScopedTempDir folder;
    unsetenv("VEY_D3D9_DEVICE");
    // The configuration and both textures must exist before the engine starts and the scene loads
    // them.
    WriteFileText("vey.cfg", "[VEY]\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n");
    WriteSolidBmp("yellow.bmp", 255, 255, 0);
    WriteSolidBmp("green.bmp", 0, 200, 0);

    {
        // The inner block ends the engine's life before output.html is read, since the log is
        // complete only after shut-down.
        TestEngine engine;
        veyInitParams params;
        params.caption = "GL Picture Test";
        params.enableSound = false;
        ASSERT_EQ(engine.Startup(params), S_OK);
        engine.SetClearColor(0xFF0000FF);

        // The pointer is kept just to switch pictures; the test never deletes the scene.
        auto* scene = new PictureScene(engine);
        engine.SetNextScene(scene);
        ASSERT_TRUE(engine.SwitchScene());
        // Loading goes on without this thread, which only sleeps and polls. The deadline turns a
        // hang into a failed assertion.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!engine.IsSceneLoaded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(engine.IsSceneLoaded());
        ASSERT_EQ(engine.GetScreenWidth(), (float)kWidth);

        // Screenshots never overwrite each other: the first takes the plain name and later ones a
        // number from 0, so the order here fixes the file names.
        struct Shot {
            Picture picture;
            const char* file;
        } shots[] = {{Picture::Quads, "Shot.bmp"}, {Picture::SkyBox, "Shot0.bmp"}, {Picture::Faded, "Shot1.bmp"}};
        for (const Shot& shot : shots) {
            scene->picture = shot.picture;
            // After two frames, neither buffer of a front and back pair would still hold the
            // previous picture.
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(engine.Frame(), S_OK);
            ASSERT_TRUE(engine.ScreenShot());
            ASSERT_TRUE(FileExists(shot.file)) << shot.file;
        }
    }

    std::vector<unsigned char> quads = ReadFileBytes("Shot.bmp");
    ASSERT_EQ(quads.size(), 54u + (size_t)kWidth * 3 * kHeight);
    ExpectColor(PixelAt(quads, 60, 120), 255, 0, 0, "the coloured quad");
    ExpectColor(PixelAt(quads, 260, 120), 255, 255, 0, "the textured quad");
    ExpectColor(PixelAt(quads, 160, 120), 0, 0, 255, "the clear colour between them");
    ExpectColor(PixelAt(quads, 60, 200), 0, 0, 255, "the clear colour above the quad");

    std::vector<unsigned char> sky = ReadFileBytes("Shot0.bmp");
    // Samples near the edges and in the middle, so a gap at a border would show as the blue clear
    // colour.
    for (int x : {10, 160, 310})
        for (int y : {10, 120, 230})
            ExpectColor(PixelAt(sky, x, y), 0, 200, 0, "the sky box all round");

    std::vector<unsigned char> faded = ReadFileBytes("Shot1.bmp");
    // The same height as the quads and the gap between them: all three must be black.
    for (int x : {60, 160, 260})
        ExpectColor(PixelAt(faded, x, 120), 0, 0, 0, "under the opaque fade");

    std::string page = ReadFileText("output.html");
    // Searching backwards from position 0 can match only at the very start, so the page must begin
    // with this text.
    EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"", 0), 0u);
    EXPECT_NE(page.find("<b>Created a device!</b>"), std::string::npos);
    EXPECT_NE(page.find("Wrote screenshot to file: \"./Shot.bmp\""), std::string::npos);
}
