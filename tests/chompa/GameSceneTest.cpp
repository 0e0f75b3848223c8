/*
 * Runs the complete game on a recording graphics device under a virtual display, and talks to a
 * score server on the loopback address that the tests control. The fixture prepares a folder with
 * assets and a configuration, starts the game and waits for the scene to load; the tests then
 * trigger actions and GUI events, run frames and look at the world, the controls, the console and
 * the files left behind. Uploads and downloads finish in the background, so the tests wait for
 * them before reading results. Settings are written when the game is destroyed, so files are
 * checked after that.
 */
#include "chompa/ChompaStartup.h"
#include "chompa/Game.h"
#include "chompa/GameScene.h"

#include "platform/d3d9/d3d9Recording.h"
#include "platform/dinput/dinputTwin.h"
#include "platform/window/window.h"
#include "tests/support/veyLoopbackHttpServer.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyBase64.h"
#include "vey/core/veyRC4.h"
#include "vey/interaction/veyButton.h"
#include "vey/interaction/veyEditBox.h"
#include "vey/interaction/veyImage.h"
#include "vey/interaction/veyLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace VEY;
using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;
using VEY::Test::XvfbServer;

namespace fs = std::filesystem;

namespace {

// The name holds two characters that the game strips, leaving Bob99, and key code 16 puts steering
// left on Q. There is no deployment section here; tests that need a score server append one, which
// works because this text ends with a line break.
const char* const kConfig = "[VEY]\nIsSetup=1\nFullScreen=0\nFormat=22\nBackBuffer=22\n"
                            "[Chompa]\nCheckForUpdate=0\nName=Bob_99!\nDetail=1\nKeyLeft=16\n";

// The game on the recording device in a folder of its own whose base/ holds the generated
// assets (copied, so a test may damage one).
class GameSceneTest : public ::testing::Test {
protected:
    // Skipping here also skips the test body, but TearDown still runs. The device variable has to
    // be set before a Game is created, and the configuration has to exist before Startup reads it.
    void SetUp() override
    {
        if (!display.Started())
            GTEST_SKIP() << "Xvfb is not available";
        setenv("VEY_D3D9_DEVICE", "recording", 1);
        fs::copy(fs::path(VEY_DIST_FOLDER) / "base", "base", fs::copy_options::recursive);
        WriteFileText("vey.cfg", kConfig);
    }

    // The variable belongs to the whole process and would otherwise carry over to tests that run
    // later.
    void TearDown() override { unsetenv("VEY_D3D9_DEVICE"); }

    // Returns true only when the scene has finished loading. A failed Startup, a failed scene
    // switch, a game that quits while loading and a wait of 60 seconds all give false. A previous
    // game must be destroyed before this is called again, since a second running instance is
    // refused.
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
        // A set-up that fails makes the game quit, and testing for that ends the wait early
        // instead of using up the full minute.
        while (!game->IsSceneLoaded() && !game->IsQuitting() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return game->IsSceneLoaded();
    }

    // The short sleep lets real time pass between frames, because the round advances by the
    // engine's clock and not by the number of frames.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            game->RunOneFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void EatASmallFish(GameWorld& world);

    // Members are destroyed in reverse order, so the game goes before the folder and the display
    // it runs in. Keep it declared after them.
    XvfbServer display;
    ScopedTempDir folder;
    veyInitParams params;
    std::unique_ptr<Game> game;
    // The fixture never deletes the scene. The pointer is only good while the game exists, so no
    // test may use it after game.reset().
    GameScene* scene = nullptr;
};

// Polls until the condition holds or 30 seconds have gone by. The condition is tested before the
// clock, so one that is already true succeeds at once, and it may do work of its own, such as
// running a frame on each pass.
template <typename Done> bool WaitFor(Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A fish of the test's own, placed where the player is, as the round would spawn one.
void PlaceFishAtPlayer(GameWorld& world, DWORD species, float size, DWORD now)
{
    FishRecord fish;
    fish.species = species;
    fish.size = size;
    fish.position = world.position;
    fish.nextBubbleTime = now + 100000;
    // The fish goes straight into the list, so its box and its world matrix have to be worked out
    // here from the same position, size and angle. If one of them is changed without the other,
    // touch and drawing no longer agree.
    fish.box = world.ScaledSpeciesBox(species, size);
    fish.box.SetPose(fish.position.x, fish.position.y, fish.position.z, 0, fish.turnAngle, 0);
    fish.world = GameWorld::FishWorld(size, fish.turnAngle, fish.position);
    world.fish.push_back(fish);
}

// The only fish, a small one, placed where the player is: the round runs until it is eaten
// and has scored.
void GameSceneTest::EatASmallFish(GameWorld& world)
{
    // Half the player's size makes the fish edible. A failed assertion in here leaves only this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well. The counter
    // must still be 0 on entry, or the wait ends before this fish is eaten.
    world.fish.clear();
    PlaceFishAtPlayer(world, 1, world.size * 0.5f, game->GetTimer().GetMilliseconds());
    ASSERT_TRUE(WaitFor([&] {
        Frames(1);
        return world.counters.fishEaten >= 1;
    }));
    ASSERT_GT(world.score, 0u);
}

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
    // The camera stands at z = -10, so a larger z is farther away. Neighbours may share a depth.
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

    // Drops the calls recorded during loading, so any draw found below was made by these five
    // frames.
    D3D9ClearRecordedCalls(game->GetDevice());
    Frames(5);
    EXPECT_FALSE(D3D9GetRecordedCalls(game->GetDevice(), "DrawPrimitive").empty());

    // Space on the menu starts a round.
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_FALSE(world.gameOver);
    EXPECT_GE(world.fish.size(), 8u);
    EXPECT_TRUE(gui.GetImage(1)->IsHidden());
    Frames(20);
    EXPECT_FALSE(world.gameOver);
    EXPECT_LT(world.position.y, 12.5f);
    // The same action starts a round on the menu and switches the pause on and off within a round,
    // so its effect depends on the state left by the call before it.
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_TRUE(world.paused);
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    EXPECT_FALSE(world.paused);

    // The rebound left key (Q, code 16) and the left arrow both steer, through the bindings.
    GameWorld& round = scene->GetWorld();
    // An empty sea and spawn times 100,000 seconds ahead keep a passing fish or jelly from ending
    // the round while the keys are tried.
    round.fish.clear();
    round.nextFishTime = game->GetTimer().GetMilliseconds() + 100000000;
    round.nextJellyTime = round.nextFishTime;
    // A foreground device can be acquired only while its window is in front, so this has to come
    // before Reacquire.
    DirectInputTwinSetForeground(game->GetWindow());
    ASSERT_EQ(game->GetInput().Reacquire(), S_OK);
    // Q and the left arrow must steer, and A is the counter-check: it must leave the player where
    // it is.
    for (SDL_Scancode key : {SDL_SCANCODE_Q, SDL_SCANCODE_LEFT, SDL_SCANCODE_A}) {
        const bool steers = key != SDL_SCANCODE_A;
        // Position and speed are reset for each key, otherwise movement left from the previous one
        // could pass for steering.
        round.position.x = 0.0f;
        round.velocity = D3DXVECTOR3();
        DirectInputFeedKey(key, true, game->GetWindow());
        Frames(40);
        DirectInputFeedKey(key, false, game->GetWindow());
        // One more frame lets the game take in the release before the next key goes down.
        Frames(1);
        EXPECT_EQ(world.position.x < -0.005f, steers) << "key " << (int)key << " x " << world.position.x;
    }
    DirectInputTwinEnd();

    // Escape ends a round worth points without a score.
    ASSERT_NO_FATAL_FAILURE(EatASmallFish(round));
    scene->OnAction(ActionEscape, (int)0x7FFFFFF0);
    EXPECT_TRUE(world.gameOver);
    EXPECT_FALSE(gui.GetImage(1)->IsHidden());
    // The round has points, since a fish was just eaten, yet the name must be missing from the
    // list: leaving with Escape records nothing.
    EXPECT_EQ(gui.GetLabel(1)->GetText().find("Bob99"), std::string::npos) << gui.GetLabel(1)->GetText();
    Frames(3);

    // Destroying the game is what writes the configuration, so the file is read only afterwards.
    // It must hold the cleaned name next to the settings that were read at the start.
    game.reset();
    std::string config = ReadFileText("vey.cfg");
    EXPECT_NE(config.find("Name=Bob99"), std::string::npos) << config;
    EXPECT_NE(config.find("KeyLeft=16"), std::string::npos) << config;
    EXPECT_NE(config.find("Detail=1"), std::string::npos) << config;
    EXPECT_NE(config.find("IsSetup=1"), std::string::npos) << config;
}

// The game's start-up values at work: its window and caption, the console on F12 over its
// own background, the cursor texture, the exclusive mouse in a window, one instance only.
TEST_F(GameSceneTest, TheGameRunsWithItsOwnStartUpValues)
{
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    char caption[64] = {};
    GetWindowTextA(game->GetWindow(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "Chompa");
    EXPECT_TRUE(game->GetInput().IsExclusiveMouse());
    EXPECT_TRUE(game->GetSound().IsMusicEnabled());

    EXPECT_FALSE(game->GetConsole().IsOpen());
    // 0x7B is the virtual key code of F12. The message goes directly to the window procedure, and
    // the frames after it give the console time to react. The same key closes it again.
    SendMessageA(game->GetWindow(), WM_KEYDOWN, 0x7B, 0);
    Frames(2);
    EXPECT_TRUE(game->GetConsole().IsOpen()) << "F12 opens the console";
    SendMessageA(game->GetWindow(), WM_KEYDOWN, 0x7B, 0);
    Frames(2);
    EXPECT_FALSE(game->GetConsole().IsOpen());

    // The first game is still running at this point, which is the reason the second Startup fails.
    // The second object is released before the first one.
    auto second = std::make_unique<Game>();
    veyInitParams again;
    FillGameInitParams(again, nullptr);
    EXPECT_EQ(second->Startup(again), E_FAIL) << "a second game starts";
    second.reset();

    game.reset();
    std::string log = ReadFileText("output.html");
    for (const char* line : {"Background Texture Filename: \"base/console.tex\"", "Cursor Filename: \"base/gui.tex\""})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // 4294967295 is -1 read as an unsigned 32-bit number, the index that would be logged if the
    // console had no texture.
    EXPECT_EQ(log.find("Background Texture Index: 4294967295"), std::string::npos) << "the console has no background";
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
    // 100 lies below the lowest threshold allowed. It is corrected when the options are closed,
    // and the box must then show the 15000 in use and not the text that was typed.
    gui.GetEditBox(1)->SetText("100");
    scene->OnGuiEvent(ControlOptionsBack);
    EXPECT_FALSE(scene->AreOptionsShown());
    EXPECT_EQ(scene->GetOptions().autoUploadThreshold, 15000u);
    EXPECT_EQ(gui.GetEditBox(1)->GetText(), "15000");
    // Closing the options applies the key bindings again, and the fixed total shows that none were
    // added twice.
    EXPECT_EQ(game->GetInput().GetBindings().GetCount(), 14u);
}

TEST_F(GameSceneTest, AMeshOfTheWrongSizeFailsTheSetUpAndKeepsTheStoredOptions)
{
    // The last field is the number logged after the checksum message, which tells the meshes
    // apart: -1 for the jelly and 2 for cuda.x.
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
        // Written afresh on each pass, because the failed run before it left IsSetup=2 in the
        // file.
        WriteFileText("vey.cfg", kConfig);
        EXPECT_FALSE(Start());
        // The game must be gone before the files are read, and also before the next pass starts
        // another one.
        game.reset();
        std::string log = ReadFileText("output.html");
        size_t at = log.find("Mesh file failed checksum: ");
        ASSERT_NE(at, std::string::npos);
        // The message is 27 characters long, so the search for the number begins right behind it.
        EXPECT_NE(log.find(c.logged, at + 27), std::string::npos);
        std::string config = ReadFileText("vey.cfg");
        // The name still has its underscore and exclamation mark, which shows that a failed set-up
        // doesn't write its options over the stored ones. Only the IsSetup value changes.
        EXPECT_NE(config.find("Name=Bob_99!"), std::string::npos) << config;
        EXPECT_NE(config.find("IsSetup=2"), std::string::npos) << config;
        // Puts the right mesh back; otherwise the next pass would fail on this one and log the
        // wrong number.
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
    // Leading blanks and a sign are accepted, reading stops at the first character that isn't a
    // digit, and text without digits gives 0. A negative number wraps around, so -5 becomes
    // 4294967296 - 5 = 4294967291.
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
    // The first two segments share the point (2, 0.01) and have the same direction, so they become
    // one from (1, 0) to (3, 0.02). The third stays, and the list, changed in place, goes from
    // three entries to two.
    outline.PushBack(veySegment(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(2, 0.01f, 0)));
    outline.PushBack(veySegment(D3DXVECTOR3(2, 0.01f, 0), D3DXVECTOR3(3, 0.02f, 0)));
    outline.PushBack(veySegment(D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(-5, 0, 0)));
    GameScene::MergeOutline(outline);
    ASSERT_EQ(outline.GetCount(), 2u);
    const veySegment& merged = outline.GetHead()->value;
    EXPECT_EQ(merged.start, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(merged.end, D3DXVECTOR3(3, 0.02f, 0));
}

namespace {

// Both the configuration text and the decoding below take the secret from this formula, so they
// agree by construction. The cast keeps the low eight bits once the product passes 255.
BYTE TestSecretByte(size_t i)
{
    return (BYTE)(i * 11 + 5);
}

// The deployment of a test: both score addresses on the loopback server, and a secret.
std::string DeploymentSection(const std::string& base)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < kUploadSecretSize; ++i) {
        // The high half of the byte comes first, so the value 5 is written as 05 and 16 as 10.
        hex += digits[TestSecretByte(i) >> 4];
        hex += digits[TestSecretByte(i) & 15];
    }
    return "[Deployment]\nScoreServer=" + base + "\nScoreSite=" + base + "\nMakerSite=https://id.example\nUploadSecret=" +
           hex + "\n";
}

// The score server's side: undo the swaps and Base64, take the 16 random bytes off the end,
// rebuild the key (secret, then those bytes, reversed) and decipher.
std::vector<std::string> ServerDecode(const std::string& encoded)
{
    std::string text = encoded;
    std::replace(text.begin(), text.end(), '.', '+');
    std::replace(text.begin(), text.end(), ',', ' ');
    std::string data = Base64Decode(text);
    // Anything shorter can't hold the 16 trailing bytes, and the subtraction below would wrap
    // around. The empty result then fails the field count in the calling test.
    if (data.size() < 16)
        return {};
    std::string key;
    for (size_t i = 0; i < kUploadSecretSize; ++i)
        key += (char)TestSecretByte(i);
    key += data.substr(data.size() - 16);
    // The reversal covers the joined key, so the random bytes end up in front of the secret. RC4
    // is its own inverse, which lets the same call that enciphers also decipher here.
    std::reverse(key.begin(), key.end());
    std::string payload = data.substr(0, data.size() - 16);
    if (!RC4Crypt(payload, key))
        return {};
    std::vector<std::string> fields;
    std::stringstream in(payload);
    // An empty field between two colons is kept, but an empty one at the very end is lost. With 22
    // fields and the password last, an empty password would give 21.
    for (std::string field; std::getline(in, field, ':');)
        fields.push_back(field);
    return fields;
}

std::string WithCommas(unsigned long long value)
{
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the number of digits left is a multiple of three:
        // 123456 gets one at i = 3, with three left. The test for i > 0 prevents a leading comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// What the loopback score server answers, changed by the test between requests.
struct ScoreServerState {
    // Guards the reply fields, which the test changes while the server may be answering.
    std::mutex lock;
    std::string uploadReply = "-10";
    int top10Status = 200;
    std::string top10Body;
    // While set, an upload request waits for the test to clear it.
    std::atomic<bool> holdUpload{false};

    HttpReply Answer(const HttpRequest& request)
    {
        if (request.path == "/addchompascore.php") {
            // The wait happens before the lock is taken, so the test can still change replies
            // while a request is held. It is limited to 20000 short sleeps, so a flag that is
            // never cleared can't hold the server forever.
            for (int i = 0; i < 20000 && holdUpload; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> hold(lock);
            return HttpReply::Text(uploadReply);
        }
        std::lock_guard<std::mutex> hold(lock);
        if (request.path == "/top10.php")
            return HttpReply::Text(top10Body, top10Status);
        return HttpReply::Text("", 404);
    }
};


std::vector<ConsoleLine> ConsoleLines(veyEngine& engine)
{
    std::vector<ConsoleLine> out;
    // A background upload may add lines at any moment, so they are copied under the scene lock and
    // examined afterwards without it.
    engine.GetSceneLock().Enter();
    for (const veyConsoleLine& line : engine.GetConsole().GetLines())
        out.push_back({line.color, line.text});
    engine.GetSceneLock().Leave();
    return out;
}

bool HasLine(const std::vector<ConsoleLine>& lines, const std::string& text, DWORD color)
{
    for (const ConsoleLine& line : lines) {
        if (line.text == text && line.color == color)
            return true;
    }
    return false;
}

std::string Listing(const std::vector<ConsoleLine>& lines)
{
    std::string out;
    for (const ConsoleLine& line : lines)
        out += line.text + "\n";
    return out;
}

} // namespace

TEST_F(GameSceneTest, UploadsTheScoreAndSavesALinkWhenTheServerDoesNotTakeIt)
{
    // Declared before the server, and so destroyed after it, because the handler keeps a reference
    // to it.
    ScoreServerState state;
    LoopbackHttpServer server([&state](const HttpRequest& request) { return state.Answer(request); }, 240.0);
    ASSERT_TRUE(server.Started());
    const std::string base = server.Url("");
    WriteFileText("vey.cfg", std::string(kConfig) + DeploymentSection(base));
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    veyGui& gui = game->GetGui();
    gui.GetEditBox(2)->SetText("hunter2");

    struct Case {
        const char* reply;
        const char* firstLine;
        DWORD color;
        bool linkSaved;
        bool buttonShown;
    };
    // A refusal for a wrong password keeps the button but saves no link, since the player can
    // simply try again. Disabled updates and an unreadable reply keep both, while a ban and a
    // success hide the button.
    const Case cases[] = {
        {"1 7 123456 4", "Congratulations! You are ranked #7 with 123,456 points.", kConsoleGreen, false, false},
        {"-10", "Invalid Password, Please Try Again!", kConsoleInformation, false, true},
        {"-6", "OH NO! YOU'VE BEEN BANNED!", kConsoleRed, false, false},
        {"-54", "Updating Scores has been Temporarily Disabled!", kConsoleRed, true, true},
        {"garbage", "An unknown error occured while synching.", kConsoleRed, true, true},
    };
    // The engine's clock moves on with the frames.
    auto nextRound = [&] {
        // Starting a round and leaving it with Escape lifts the waiting time between clicks, so
        // each case can upload at once.
        scene->StartGame();
        scene->OnAction(ActionEscape, (int)0x7FFFFFF0);
        Frames(3);
    };
    size_t uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // A new round lets the next click through at once.
        nextRound();
        // Clears links left by earlier cases, so that one found below was written by this case.
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().extension() == ".lnk")
                fs::remove(entry.path());
        {
            std::lock_guard<std::mutex> hold(state.lock);
            state.uploadReply = c.reply;
        }
        game->GetConsole().ClearLines();
        scene->OnUploadClicked();
        // The upload runs beside the test; only when it has ended are the console lines, the
        // button and the link file final.
        ASSERT_TRUE(WaitFor([&] { return !scene->IsUploadRunning(); }));
        std::vector<ConsoleLine> lines = ConsoleLines(*game);
        EXPECT_TRUE(HasLine(lines, "Attempting to upload score...", kConsoleWhite)) << Listing(lines);
        EXPECT_TRUE(HasLine(lines, c.firstLine, c.color)) << Listing(lines);
        EXPECT_EQ(!gui.GetButton(ControlUploadScore)->IsHidden(), c.buttonShown);

        std::vector<HttpRequest> requests = server.Requests();
        // The server keeps every request it has received, so the running total rises by one per
        // case. This proves that a click sends exactly one request.
        ASSERT_EQ(requests.size(), ++uploads);
        const HttpRequest& request = requests.back();
        EXPECT_EQ(request.path, "/addchompascore.php");
        std::string encoded = request.QueryValue("p");
        std::vector<std::string> fields = ServerDecode(encoded);
        ASSERT_EQ(fields.size(), 22u) << encoded;
        EXPECT_EQ(fields[0], "6000");
        EXPECT_EQ(fields[2], "Bob99");
        EXPECT_EQ(fields[3], "0");
        EXPECT_EQ(fields[21], "hunter2");

        std::string linkName =
            "Bob99 - " + WithCommas(std::stoull(fields[15]) + std::stoull(fields[1])) + ".lnk";
        // The link's name comes from the payload itself: the sum of fields 15 and 1, grouped with
        // commas, after the player's name.
        if (!c.linkSaved) {
            EXPECT_FALSE(fs::exists(linkName));
            EXPECT_FALSE(HasLine(lines, kUploadLinkSavedText, kConsoleInformation)) << Listing(lines);
            continue;
        }
        ASSERT_TRUE(fs::exists(linkName)) << Listing(lines);
        std::string key = encoded;
        // The address in the link carries the same encoded text as the upload, without the Base64
        // padding.
        key.erase(std::remove(key.begin(), key.end(), '='), key.end());
        std::string link = ReadFileText(linkName);
        EXPECT_EQ(link.rfind("[Desktop Entry]\n", 0), 0u) << link;
        EXPECT_NE(link.find("\nType=Link\n"), std::string::npos) << link;
        EXPECT_NE(link.find("\nURL=" + base + "/savedkey.php?key=" + key + "\n"), std::string::npos) << link;
        EXPECT_NE(link.find("\nComment=Chompa Score Update\n"), std::string::npos) << link;
        EXPECT_TRUE(HasLine(lines, kUploadLinkSavedText, kConsoleInformation)) << Listing(lines);
        EXPECT_TRUE(HasLine(lines, "Saved as \"" + linkName + "\" in the game's folder.", kConsoleWhite))
            << Listing(lines);
    }

    // Right after an accepted click the next one waits out the 3000 ms.
    game->GetConsole().ClearLines();
    // No new round is started here, so the waiting time from the last case still applies, and the
    // refused click must not reach the server.
    Frames(1);
    scene->OnUploadClicked();
    EXPECT_TRUE(HasLine(ConsoleLines(*game), "Please wait 3 seconds to update again.", kConsoleWhite))
        << Listing(ConsoleLines(*game));
    EXPECT_EQ(server.Requests().size(), uploads);

    // While one upload waits for its reply, a click is refused; tearing the scene down does
    // not wait for the reply.
    nextRound();
    state.holdUpload = true;
    scene->OnUploadClicked();
    // Waits until the request has arrived, so the upload is certain to be pending. The new round
    // after it lifts the time limit, which leaves the running upload as the only reason for the
    // refusal.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == uploads + 1; }));
    nextRound();
    game->GetConsole().ClearLines();
    scene->OnUploadClicked();
    EXPECT_TRUE(HasLine(ConsoleLines(*game), "There is an upload in progress, please be patient.", kConsoleWhite));
    // The game is destroyed while the reply is still held back. Clearing the flag first would let
    // the upload finish, and the test would no longer show that shutdown doesn't wait.
    game.reset();
    state.holdUpload = false;
}

TEST_F(GameSceneTest, AnUploadWithoutAReplyKeepsTheLinkAndTheButton)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort());
    std::string section = DeploymentSection(closed);
    // Replaces the site alone; the score server keeps the closed port. The saved link must
    // therefore point to the site even though the upload went to another address.
    section.replace(section.find("ScoreSite=" + closed), ("ScoreSite=" + closed).size(),
                    "ScoreSite=https://scores.example");
    WriteFileText("vey.cfg", std::string(kConfig) + section);
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    Frames(2);
    scene->OnUploadClicked();
    ASSERT_TRUE(WaitFor([&] { return !scene->IsUploadRunning(); }));
    std::vector<ConsoleLine> lines = ConsoleLines(*game);
    EXPECT_TRUE(HasLine(lines, "Failed, Check your internet connection and try again!", kConsoleRed)) << Listing(lines);
    EXPECT_TRUE(HasLine(lines, kUploadLinkSavedText, kConsoleInformation)) << Listing(lines);
    EXPECT_FALSE(game->GetGui().GetButton(ControlUploadScore)->IsHidden());
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() == ".lnk")
            links.push_back(entry.path().filename());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].string().rfind("Bob99 - ", 0), 0u) << links[0];
    EXPECT_NE(ReadFileText(links[0].string()).find("\nURL=https://scores.example/savedkey.php?key="), std::string::npos);
}

TEST_F(GameSceneTest, GlobalTopTenIsDownloadedRetriedAfterAFailureAndThenKept)
{
    ScoreServerState state;
    state.top10Status = 404;
    LoopbackHttpServer server([&state](const HttpRequest& request) { return state.Answer(request); }, 240.0);
    ASSERT_TRUE(server.Started());
    WriteFileText("vey.cfg", std::string(kConfig) + DeploymentSection(server.Url("")));
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    veyGui& gui = game->GetGui();
    const std::string topTen = "1. Ann 50,000\n2. Bob 40,000";

    // Switches only when the local list is showing, then waits for the download and reads the
    // label under the scene lock, as the text may be set from the background. toLocal below
    // switches every time, so it expects the global list to be on screen.
    auto toGlobal = [&] {
        if (scene->IsShowingLocalTop10())
            scene->OnGuiEvent(ControlToggleTop10);
        EXPECT_TRUE(WaitFor([&] { return !scene->IsTop10Running(); }));
        game->GetSceneLock().Enter();
        std::string text = gui.GetLabel(1)->GetText();
        game->GetSceneLock().Leave();
        return text;
    };
    auto toLocal = [&] {
        scene->OnGuiEvent(ControlToggleTop10);
        EXPECT_TRUE(scene->IsShowingLocalTop10());
    };
    auto topTenRequests = [&] {
        size_t count = 0;
        for (const HttpRequest& request : server.Requests())
            count += request.path == "/top10.php";
        return count;
    };

    EXPECT_EQ(toGlobal(), "Global Top 10:\nFailed Downloading!");
    EXPECT_EQ(topTenRequests(), 1u);
    EXPECT_FALSE(HasLine(ConsoleLines(*game), "Successfully downloaded top 10 scores.", kConsoleWhite));

    {
        // The failed answer is replaced before the list is switched away and back, since showing
        // the global list again is what triggers the retry.
        std::lock_guard<std::mutex> hold(state.lock);
        state.top10Status = 200;
        state.top10Body = topTen;
    }
    toLocal();
    EXPECT_EQ(toGlobal(), "Global Top 10:\n" + topTen);
    EXPECT_EQ(topTenRequests(), 2u);
    EXPECT_TRUE(HasLine(ConsoleLines(*game), "Successfully downloaded top 10 scores.", kConsoleWhite));

    // A good list is kept for the next fifty minutes without asking again.
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // If the list were fetched again, this text would appear in the label and the request
        // count would reach 3.
        state.top10Body = "changed";
    }
    toLocal();
    EXPECT_EQ(toGlobal(), "Global Top 10:\n" + topTen);
    EXPECT_EQ(topTenRequests(), 2u);
    toLocal();
    EXPECT_NE(gui.GetLabel(1)->GetText().find("Top"), std::string::npos);
}

namespace {

} // namespace

// A whole round: the player eats, is eaten, the score enters the local top ten, and the
// upload reaches the score server, whose reply shows on the console.
TEST_F(GameSceneTest, ARoundEndsInTheLocalTopTenAndItsUploadIsAnswered)
{
    ScoreServerState state;
    state.uploadReply = "1 7 123456 4";
    LoopbackHttpServer server([&state](const HttpRequest& request) { return state.Answer(request); }, 240.0);
    ASSERT_TRUE(server.Started());
    WriteFileText("vey.cfg", std::string(kConfig) + DeploymentSection(server.Url("")));
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    GameWorld& world = scene->GetWorld();

    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    ASSERT_FALSE(world.gameOver);
    Frames(3);
    ASSERT_NO_FATAL_FAILURE(EatASmallFish(world));
    // Remembered before the deadly fish is placed, so the check below can show that being eaten
    // doesn't change the score.
    const DWORD score = world.score;

    world.fish.clear();
    // Five times the player's size makes this fish the one that eats. The sea was emptied first,
    // so nothing else decides the round.
    PlaceFishAtPlayer(world, 0, world.size * 5.0f, game->GetTimer().GetMilliseconds());
    ASSERT_TRUE(WaitFor([&] {
        Frames(1);
        return world.gameOver;
    }));
    EXPECT_EQ(world.score, score);
    EXPECT_FALSE(world.IsRoundFlagged());

    // The local top ten shows the round under the player's name.
    ASSERT_TRUE(scene->IsShowingLocalTop10());
    const std::string top10 = game->GetGui().GetLabel(1)->GetText();
    EXPECT_NE(top10.find("Bob99 &9" + WithCommas(score)), std::string::npos) << top10;

    game->GetGui().GetEditBox(2)->SetText("hunter2");
    game->GetConsole().ClearLines();
    scene->OnUploadClicked();
    ASSERT_TRUE(WaitFor([&] { return !scene->IsUploadRunning(); }));
    std::vector<ConsoleLine> lines = ConsoleLines(*game);
    EXPECT_TRUE(HasLine(lines, "Congratulations! You are ranked #7 with 123,456 points.", kConsoleGreen))
        << Listing(lines);
    std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::string> fields = ServerDecode(requests[0].QueryValue("p"));
    ASSERT_EQ(fields.size(), 22u);
    // The server rebuilds the score from the round's counters: the player and the one catch.
    EXPECT_EQ(fields[2], "Bob99");
    EXPECT_EQ(fields[5], "1");
    EXPECT_EQ(fields[21], "hunter2");

    // The table is kept on disk at the end of the run.
    game.reset();
    // Checked only after the game has been destroyed, when the table must be on disk.
    EXPECT_TRUE(FileExists("scores.dat"));
}

TEST_F(GameSceneTest, TheGameOverLabelShowsACatchOfTheStepThatEndsTheRound)
{
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    GameWorld& world = scene->GetWorld();
    scene->OnAction(ActionPause, (int)0x7FFFFFF0);
    ASSERT_FALSE(world.gameOver);
    Frames(3);
    // A small fish and a big one reach the player together: the catch comes first, then death.
    world.fish.clear();
    // Both fish get the same time and the player's position, so neither arrives before the other.
    DWORD now = game->GetTimer().GetMilliseconds();
    PlaceFishAtPlayer(world, 1, world.size * 0.5f, now);
    PlaceFishAtPlayer(world, 0, world.size * 5.0f, now);
    ASSERT_TRUE(WaitFor([&] {
        Frames(1);
        return world.gameOver;
    }));
    ASSERT_EQ(world.counters.fishEaten, 1u);
    ASSERT_GT(world.score, 0u);
    // The last points are gained in the same step that ends the round, so the label must be
    // brought up to date after the catch and not keep an earlier score.
    veyLabel* label = game->GetGui().GetLabel(14);
    EXPECT_FALSE(label->IsHidden());
    EXPECT_EQ(label->GetText(), WithCommas(world.score));
    EXPECT_NE(game->GetGui().GetLabel(1)->GetText().find("Bob99 &9" + WithCommas(world.score)), std::string::npos);
}

TEST_F(GameSceneTest, TheScenesScoreOperationsKeepADamagedFileAndEncodeForTheServer)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("", 404); }, 60.0);
    ASSERT_TRUE(server.Started());
    WriteFileText("vey.cfg", std::string(kConfig) + DeploymentSection(server.Url("")));
    // The literal is split because a hex escape would otherwise take the A of Ann as another
    // digit. Its length of 8 is given explicitly, as the text contains zero bytes. The lone byte
    // 200 at the end has nothing after it, which makes the file incomplete.
    const std::string damaged = std::string("\x03" "Ann\x05\0\0\0", 8) + std::string(1, (char)200);
    WriteFileText("scores.dat", damaged);
    ASSERT_TRUE(Start()) << ReadFileText("output.html");
    // Loading counts as failed, yet the entry read before the damage is still shown.
    EXPECT_FALSE(scene->AreScoresLoaded());
    EXPECT_NE(game->GetGui().GetLabel(1)->GetText().find("Ann"), std::string::npos);

    std::string payload = "1:2:Bob99:4";
    // The payload is encoded in place. A plus sign in a query reads as a space, so neither may
    // remain in the result.
    scene->EncodePayload(payload);
    EXPECT_EQ(payload.find_first_of("+ "), std::string::npos);
    EXPECT_EQ(ServerDecode(payload), (std::vector<std::string>{"1", "2", "Bob99", "4"}));

    // Neither this call nor the shutdown after it may replace a score file that wasn't fully read,
    // so the bytes must come back unchanged.
    scene->SaveScores();
    game.reset();
    EXPECT_EQ(ReadFileText("scores.dat"), damaged);
}
