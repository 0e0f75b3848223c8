#include "chompa/ChompaStartup.h"
#include "chompa/Game.h"
#include "chompa/GameScene.h"

#include "platform/d3d9/d3d9Recording.h"
#include "tests/support/veyTestSupport.h"
#include "vey/interaction/veyButton.h"
#include "vey/interaction/veyEditBox.h"
#include "vey/interaction/veyImage.h"
#include "vey/interaction/veyLabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;
using VEY::Test::XvfbServer;

namespace fs = std::filesystem;

namespace {

const char* const kConfig = "[VEY]\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n"
                            "[Chompa]\nCheckForUpdate=0\nName=Bob_99!\nDetail=1\nKeyLeft=16\n";

// The game on the recording device in a folder of its own whose base/ holds the generated
// assets (copied, so a test may damage one).
class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.Started())
            GTEST_SKIP() << "Xvfb is not available";
        setenv("VEY_D3D9_DEVICE", "recording", 1);
        fs::copy(fs::path(VEY_DIST_FOLDER) / "base", "base", fs::copy_options::recursive);
        WriteFileText("vey.cfg", kConfig);
    }

    void TearDown() override { unsetenv("VEY_D3D9_DEVICE"); }

    bool Start()
    {
        game = std::make_unique<Game>();
        FillGameInitParams(params, nullptr);
        if (FAILED(game->Startup(params)))
            return false;
        scene = new GameScene(game.get());
        game->SetNextScene(scene);
        if (!game->SwitchScene())
            return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!game->IsSceneLoaded() && !game->IsQuitting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return game->IsSceneLoaded();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            game->RunOneFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    XvfbServer display;
    ScopedTempDir folder;
    veyInitParams params;
    std::unique_ptr<Game> game;
    GameScene* scene = nullptr;
};

} // namespace

TEST_F(GameSceneTest, LoadsTheAssetsShowsTheMenuAndPlaysARound)
{
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    ASSERT_TRUE(scene->IsReady());
    const GameWorld& world = scene->GetWorld();
    EXPECT_TRUE(world.gameOver);
    // Nothing of the player is drawn until the first round.
    EXPECT_EQ(world.size, 0.02f);
    // Detail 1: fifty seaweed sprites, back to front.
    ASSERT_EQ(world.seaweed.size(), 50u);
    for (size_t i = 1; i < world.seaweed.size(); ++i)
        EXPECT_GE(world.seaweed[i - 1].position.z, world.seaweed[i].position.z);
    EXPECT_EQ(scene->GetPlayerName(), "Bob99");
    // The outlines were cut from the meshes, so the precise touch test has shapes.
    for (DWORD s = 0; s < kSpeciesCount; ++s)
        EXPECT_GT(world.speciesOutline[s].GetCount(), 1u) << "species " << s;
    // Camera placed by the game.
    EXPECT_EQ(game->GetCamera().GetPosition(), D3DXVECTOR3(0.0f, 10.0f, -10.0f));

    veyGui& gui = game->GetGui();
    EXPECT_FALSE(gui.GetImage(0)->IsHidden());
    EXPECT_TRUE(gui.GetImage(1)->IsHidden());
    EXPECT_FALSE(gui.GetButton(ControlPlayNow)->IsHidden());
    EXPECT_TRUE(gui.GetButton(ControlOptionsBack)->IsHidden());
    EXPECT_EQ(gui.GetEditBox(0)->GetText(), "Bob99");

    D3D9ClearRecordedCalls(game->GetDevice());
    Frames(5);
    EXPECT_FALSE(D3D9GetRecordedCalls(game->GetDevice(), "DrawPrimitive").empty());

    // Space on the menu starts a round; the rebound left key and the arrow both steer.
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_FALSE(world.gameOver);
    EXPECT_GE(world.fish.size(), 8u);
    EXPECT_TRUE(gui.GetImage(1)->IsHidden());
    Frames(20);
    EXPECT_FALSE(world.gameOver);
    EXPECT_LT(world.position.y, 12.5f);
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_TRUE(world.paused);
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_FALSE(world.paused);

    // Escape ends the round without a score.
    scene->OnAction(ActionEscape, (int)0x7FFFFFF0);
    EXPECT_TRUE(world.gameOver);
    EXPECT_FALSE(gui.GetImage(1)->IsHidden());
    Frames(3);

    game.reset();
    std::string config = ReadFileText("vey.cfg");
    EXPECT_NE(config.find("Name=Bob99"), std::string::npos) << config;
    EXPECT_NE(config.find("KeyLeft=16"), std::string::npos) << config;
    EXPECT_NE(config.find("Detail=1"), std::string::npos) << config;
    EXPECT_NE(config.find("IsSetup=1"), std::string::npos) << config;
}

TEST_F(GameSceneTest, OptionsRebindAndClampTheThreshold)
{
    ASSERT_TRUE(Start());
    veyGui& gui = game->GetGui();
    scene->OnGuiEvent(ControlOptions);
    EXPECT_TRUE(scene->AreOptionsShown());
    EXPECT_TRUE(gui.GetButton(ControlPlayNow)->IsHidden());
    EXPECT_FALSE(gui.GetButton(ControlOptionsBack)->IsHidden());
    // Space does not start a round while the options are open.
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_TRUE(scene->GetWorld().gameOver);
    gui.GetEditBox(1)->SetText("100");
    scene->OnGuiEvent(ControlOptionsBack);
    EXPECT_FALSE(scene->AreOptionsShown());
    EXPECT_EQ(scene->GetOptions().autoUploadThreshold, 15000u);
    EXPECT_EQ(gui.GetEditBox(1)->GetText(), "15000");
    EXPECT_EQ(game->GetInput().GetBindings().GetCount(), 14u);
}

TEST_F(GameSceneTest, AMeshOfTheWrongSizeFailsTheSetUpAndKeepsTheStoredOptions)
{
    struct Case {
        const char* replaced;
        const char* with;
        const char* logged;
    };
    const Case cases[] = {
        {"jelly.x", "fish.x", "-1"},
        {"cuda.x", "fish.x", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced);
        fs::copy_file(fs::path("base") / c.with, fs::path("base") / c.replaced, fs::copy_options::overwrite_existing);
        WriteFileText("vey.cfg", kConfig);
        EXPECT_FALSE(Start());
        game.reset();
        std::string log = ReadFileText("output.html");
        size_t at = log.find("Mesh file failed checksum: ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(log.find(c.logged, at + 27), std::string::npos);
        std::string config = ReadFileText("vey.cfg");
        EXPECT_NE(config.find("Name=Bob_99!"), std::string::npos) << config;
        EXPECT_NE(config.find("IsSetup=2"), std::string::npos) << config;
        fs::copy_file(fs::path(VEY_DIST_FOLDER) / "base" / c.replaced, fs::path("base") / c.replaced,
                      fs::copy_options::overwrite_existing);
    }
}

TEST(GameSceneRules, ThresholdEntryReadsLikeADecimalInteger)
{
    struct Case {
        const char* text;
        DWORD value;
    };
    const Case cases[] = {
        {"15000", 15000u}, {"  42x", 42u}, {"+7", 7u}, {"-5", 4294967291u}, {"abc", 0u}, {"", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameScene::ParseThreshold(c.text), c.value) << c.text;
}

TEST(GameSceneRules, OutlineSegmentsThatMeetInLineAreMerged)
{
    // Two segments continuing each other in the same direction from the origin's view
    // merge; one at a sharp angle stays.
    veySegmentList outline;
    outline.PushBack(veySegment(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(2, 0.01f, 0)));
    outline.PushBack(veySegment(D3DXVECTOR3(2, 0.01f, 0), D3DXVECTOR3(3, 0.02f, 0)));
    outline.PushBack(veySegment(D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(-5, 0, 0)));
    GameScene::MergeOutline(outline);
    ASSERT_EQ(outline.GetCount(), 2u);
    const veySegment& merged = outline.GetHead()->value;
    EXPECT_EQ(merged.start, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(merged.end, D3DXVECTOR3(3, 0.02f, 0));
}
