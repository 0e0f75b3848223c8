// A line of coloured text drawn with the font on the OpenGL device under Xvfb: each
// glyph's pixels in its own colour, nothing drawn beside the text.
#include "vey/graphics/veyFont.h"

#include "tests/graphics/veyGLEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VEY;

TEST(FontOnGL, ColourCodesColourTheGlyphsInThePicture)
{
    VEY::Test::GLEngine gl(640, 512);
    if (!gl.Ready())
        GTEST_SKIP() << "no X server or OpenGL device";
    veyEngine& engine = gl.Engine();
    IDirect3DDevice9* device = gl.Device();
    veyFont font(&engine);
    ASSERT_EQ(font.Create("Verdana", 25, false, false, false), S_OK);
    engine.GetCamera().SetProjection(1.0f, 1000.0f, 0.0f, 1.0f, 0.7853982f, 1.25f);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    engine.GetCamera().Begin2D();
    engine.SetAlphaBlend(true);
    RECT rect;
    // Virtual (100, 800) on a half-size screen: the pen at pixel x 50, y 400 - 25 upward.
    font.DrawText(rect, 100, 800, 0xFFFFFFFF, "&2HH&3HH&4HH&0HH");
    device->EndScene();

    UINT w = 0, h = 0;
    std::vector<D3DCOLOR> pixels = gl.Read(nullptr, w, h);
    ASSERT_EQ(pixels.size(), 640u * 512u);
    const veyGlyphRect g = font.GetGlyph('H');
    const float glyphW = (g.u1 - g.u0) * font.GetAtlasWidth() * 0.5f;
    const float glyphH = (g.v1 - g.v0) * font.GetAtlasHeight() * 0.5f;
    const float penX = 50.0f, baseUp = 400.0f - 25.0f;
    const int top = (int)(h - (baseUp + glyphH)), bottom = (int)(h - baseUp);
    struct Channel {
        int shift; // of the channel that must carry the ink; -1 for white
    };
    const Channel channels[4] = {{16}, {8}, {0}, {-1}};
    for (int i = 0; i < 8; ++i) {
        const int x0 = (int)(penX + i * glyphW), x1 = (int)(penX + (i + 1) * glyphW);
        const Channel c = channels[i / 2];
        int ink = 0;
        for (int y = std::max(0, top); y < std::min((int)h, bottom); ++y) {
            for (int x = x0; x < x1; ++x) {
                D3DCOLOR p = pixels[y * w + x];
                int r = (p >> 16) & 255, gg = (p >> 8) & 255, b = p & 255;
                if (r + gg + b < 60)
                    continue;
                ++ink;
                if (c.shift < 0) {
                    ASSERT_TRUE(r == gg && gg == b) << "glyph " << i << " at " << x << "," << y;
                } else {
                    int carried = (p >> c.shift) & 255;
                    ASSERT_EQ(r + gg + b, carried) << "glyph " << i << " at " << x << "," << y << std::hex << " " << p;
                }
            }
        }
        // The stems of an H some twenty pixels tall.
        EXPECT_GT(ink, 20) << "glyph " << i;
    }
    // Nothing beside the line.
    for (int y = 0; y < (int)h; ++y) {
        for (int x = 0; x < (int)w; ++x) {
            bool nearText = y >= top - 2 && y < bottom + 2 && x >= (int)penX - 2 && x < (int)(penX + 8 * glyphW) + 2;
            if (!nearText) {
                ASSERT_EQ(pixels[y * w + x] & 0xFFFFFF, 0u) << x << "," << y;
            }
        }
    }
}
