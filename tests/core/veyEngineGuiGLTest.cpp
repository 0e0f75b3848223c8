// The console and the GUI on the real OpenGL device under a private X server, driven by key
// messages through the window and by mouse events through the input devices: what they
// show is read back from the engine's own screenshots.
#include "vey/core/veyEngine.h"

#include "platform/dinput/dinputTwin.h"
#include "platform/window/window.h"
#include "tests/core/veyEngineOnXvfb.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::EngineDisplay;
using VEY::Test::Pixel;
using VEY::Test::PixelAt;
using VEY::Test::ReadFileBytes;

namespace {

const int kWidth = 640;
const int kHeight = 480;

bool Near(const Pixel& p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 10 && std::abs(p.g - g) <= 10 && std::abs(p.b - b) <= 10;
}

int CountInBox(const std::vector<unsigned char>& bmp, int left, int bottom, int right, int top,
               bool (*wanted)(const Pixel&))
{
    int count = 0;
    for (int y = bottom; y < top; ++y)
        for (int x = left; x < right; ++x)
            count += wanted(PixelAt(bmp, x, y)) ? 1 : 0;
    return count;
}

bool IsRed(const Pixel& p)
{
    return p.r > 180 && p.g < 90 && p.b < 90;
}

bool IsWhite(const Pixel& p)
{
    return p.r > 200 && p.g > 200 && p.b > 200;
}

// Two overlapping buttons (red, hovered green; and blue), a white label, and the control
// ids of the clicks.
class WidgetScene : public veyScene {
public:
    explicit WidgetScene(veyEngine& owner)
        : engine(owner)
    {
    }
    HRESULT Init() override
    {
        veyTextureManager& textures = engine.GetTextures();
        int red = textures.LoadTextureNoMip("./red.bmp");
        int green = textures.LoadTextureNoMip("./green.bmp");
        int blue = textures.LoadTextureNoMip("./blue.bmp");
        if (red < 0 || green < 0 || blue < 0)
            return E_FAIL;
        veyGui& gui = engine.GetGui();
        // Pixels 50..200 by 47..141 on the 640 x 480 screen; the blue one lies under it.
        gui.AddButton(100, 100, 300, 200, 41, red, green);
        gui.AddButton(300, 100, 300, 200, 42, blue, blue);
        gui.AddLabel(800, 300, 0xFFFFFFFF, "HELLO WORLD");
        return S_OK;
    }
    HRESULT Reinit() override { return S_OK; }
    HRESULT Invalidate() override { return S_OK; }
    HRESULT Render() override
    {
        engine.GetCamera().Begin2D();
        engine.GetGui().Render();
        engine.GetConsole().Render();
        return S_OK;
    }
    HRESULT Destroy() override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    void OnAction(int, int) override {}
    void OnGuiEvent(int controlId) override { clicks.push_back(controlId); }

    std::vector<int> clicks;

private:
    veyEngine& engine;
};

// Posts the messages to the engine window and lets the window procedure have them, as the
// main loop does.
void SendKeys(veyEngine& engine, const std::vector<std::pair<UINT, WPARAM>>& keys)
{
    for (const auto& key : keys)
        PostMessageA(engine.GetWindow(), key.first, key.second, 0);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::vector<std::pair<UINT, WPARAM>> Typed(const std::string& text)
{
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (char c : text)
        keys.push_back({WM_CHAR, (WPARAM)(unsigned char)c});
    return keys;
}

std::vector<unsigned char> Shoot(veyEngine& engine)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(engine.Frame(), S_OK);
    std::remove("Shot.bmp");
    EXPECT_TRUE(engine.ScreenShot());
    return ReadFileBytes("Shot.bmp");
}

} // namespace

TEST(EngineGuiOnOpenGL, ConsoleAndWidgetsAnswerKeysAndTheMouse)
{
    EngineDisplay display(kWidth, kHeight);
    if (!display.Started())
        GTEST_SKIP() << "Xvfb is not available";
    VEY::Test::WriteBmp("red.bmp", 4, 4, 255, 0, 0);
    VEY::Test::WriteBmp("green.bmp", 4, 4, 0, 255, 0);
    VEY::Test::WriteBmp("blue.bmp", 4, 4, 0, 0, 255);

    VEY::Test::ReadyEngine engine;
    veyInitParams params;
    params.caption = "GL GUI Test";
    params.enableSound = false;
    params.enableFader = false;
    ASSERT_EQ(engine.Startup(params), S_OK);
    ASSERT_EQ(engine.GetScreenWidth(), (float)kWidth);
    engine.SetClearColor(0xFF000000);

    auto* scene = new WidgetScene(engine);
    ASSERT_NO_FATAL_FAILURE(VEY::Test::LoadScene(engine, scene));
    // One poll per frame: a clock that stands still accumulates no fixed steps.
    engine.timer = veyTimer(1000, [] { return LONGLONG(0); });
    DirectInputTwinSetForeground(engine.GetWindow());
    engine.GetInput().Reacquire();

    // The first-added button is on top where the two overlap; the label is white.
    std::vector<unsigned char> shot = Shoot(engine);
    ASSERT_EQ(shot.size(), 54u + (size_t)kWidth * 3 * kHeight);
    EXPECT_TRUE(Near(PixelAt(shot, 100, 60), 255, 0, 0)) << "the first button";
    EXPECT_TRUE(Near(PixelAt(shot, 180, 60), 255, 0, 0)) << "the first button over the second";
    EXPECT_TRUE(Near(PixelAt(shot, 280, 60), 0, 0, 255)) << "the second button beside it";
    EXPECT_GT(CountInBox(shot, 400, 110, 640, 141, IsWhite), 20) << "the label's text";

    // The cursor starts in the middle (320, 240); the mouse moves it onto the first button,
    // which turns to its hover texture.
    DirectInputFeedMouseMotion(-220, 170, engine.GetWindow());
    shot = Shoot(engine);
    EXPECT_FLOAT_EQ(engine.GetGui().GetCursor()->GetX(), 100.0f);
    EXPECT_FLOAT_EQ(engine.GetGui().GetCursor()->GetY(), 70.0f);
    EXPECT_TRUE(Near(PixelAt(shot, 60, 130), 0, 255, 0)) << "the hovered button";
    EXPECT_TRUE(Near(PixelAt(shot, 280, 60), 0, 0, 255)) << "the other button stays";

    DirectInputFeedMouseButton(1, true, engine.GetWindow());
    DirectInputFeedMouseButton(1, false, engine.GetWindow());
    ASSERT_EQ(engine.Frame(), S_OK);
    EXPECT_EQ(scene->clicks, (std::vector<int>{41}));

    // The grave accent opens the console; a typed command prints a red line at the top.
    SendKeys(engine, {{WM_CHAR, 96}});
    ASSERT_TRUE(engine.GetConsole().IsOpen());
    std::vector<std::pair<UINT, WPARAM>> keys = Typed("echo &2REDREDRED");
    keys.push_back({WM_KEYDOWN, VK_RETURN});
    SendKeys(engine, keys);
    ASSERT_FALSE(engine.GetConsole().GetLines().empty());
    EXPECT_EQ(engine.GetConsole().GetLines().back().text, "&2REDREDRED");

    // While the console is open the mouse does not move the cursor.
    DirectInputFeedMouseMotion(200, 0, engine.GetWindow());
    shot = Shoot(engine);
    EXPECT_FLOAT_EQ(engine.GetGui().GetCursor()->GetX(), 100.0f);
    // The background: white at opacity 0.75 over the black clear colour, upper half only.
    EXPECT_TRUE(Near(PixelAt(shot, 620, 300), 191, 191, 191)) << "the console background";
    EXPECT_TRUE(Near(PixelAt(shot, 620, 200), 0, 0, 0)) << "below the console";
    // The line's text in red at the top left, under the two screenshot lines; the white
    // screenshot lines hold no red.
    EXPECT_GT(CountInBox(shot, 0, 380, 200, 480, IsRed), 20) << "the echoed line";
    EXPECT_GT(CountInBox(shot, 0, 440, 200, 480, IsWhite), 20) << "the screenshot lines";

    // Escape closes the console; the mouse moves the cursor again.
    SendKeys(engine, {{WM_KEYDOWN, VK_ESCAPE}});
    EXPECT_FALSE(engine.GetConsole().IsOpen());
    shot = Shoot(engine);
    EXPECT_TRUE(Near(PixelAt(shot, 620, 300), 0, 0, 0)) << "the console is gone";
    // The device kept what the mouse did meanwhile, as its buffer does, and reports it now.
    EXPECT_FLOAT_EQ(engine.GetGui().GetCursor()->GetX(), 300.0f);
    DirectInputFeedMouseMotion(100, 0, engine.GetWindow());
    ASSERT_EQ(engine.Frame(), S_OK);
    EXPECT_FLOAT_EQ(engine.GetGui().GetCursor()->GetX(), 400.0f);
    DirectInputTwinEnd();
}
