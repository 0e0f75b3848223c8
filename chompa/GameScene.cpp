/*
 * Runs the game for the engine. Init loads everything under the scene lock, and updating, drawing
 * and input return early until it has set ready. Input events set the swim flags, Update hands
 * them with the clock to the world, which holds the rules, and Render draws the world's state and
 * clears the flags for the next frame. The world calls back for sounds, screen points and the end
 * of a round. Two worker threads upload a score and fetch the online list; they take the scene
 * lock to write to console and widgets, and StopWorkers ends them before resources go.
 */
#include "chompa/GameScene.h"

#include "chompa/CausticStage.h"
#include "chompa/ChompaMeshExtents.h"
#include "chompa/CreditsTicker.h"
#include "chompa/GameScoring.h"
#include "chompa/HudPlan.h"
#include "chompa/PlayerName.h"
#include "chompa/ScoreUpload.h"
#include "platform/shelllink/shellLink.h"
#include "platform/win32/winShell.h"
#include "vey/core/veyBuilders.h"
#include "vey/core/veyText.h"
#include "vey/graphics/veyColor.h"
#include "vey/graphics/veyFader.h"
#include "vey/graphics/veyFont.h"
#include "vey/graphics/veyGeometry.h"
#include "vey/interaction/veyButton.h"
#include "vey/interaction/veyCheckBox.h"
#include "vey/interaction/veyEditBox.h"
#include "vey/interaction/veyImage.h"
#include "vey/interaction/veyInputCodes.h"
#include "vey/interaction/veyLabel.h"
#include "vey/interaction/veyRadioButton.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace VEY;

namespace {

// The result of WaitForAnyInput that OnGuiEvent takes as no key chosen; the key slots then stay as
// they are.
constexpr DWORD kNoInput = 0x7FFFFFFF;
// Event values OnAction compares with. The swim actions treat every event other than kReleased as
// the key being down, while the toggles look for a press so that a held key does not flip them
// again and again.
constexpr int kPressed = (int)0x7FFFFFF0;
constexpr int kReleased = (int)0x7FFFFFF1;
constexpr float kPi = 3.14159265358979f;

// These helpers return their matrix by value so that products can be written in one expression.
// D3DX transforms row vectors, so the leftmost factor acts first: Scaling * RotationY *
// Translation sizes a mesh, turns it about its own origin and then moves it. Swapping the last two
// would swing it around the world's origin.
D3DXMATRIX Scaling(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, x, y, z);
    return m;
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX Translation(const D3DXVECTOR3& v)
{
    return Translation(v.x, v.y, v.z);
}

D3DXMATRIX RotationY(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, angle);
    return m;
}

D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, angle);
    return m;
}

// The account's name, or an empty string when Windows does not give one. The length passed is one
// less than the zeroed buffer, so the text ends with a zero in any case.
std::string UserName()
{
    char buffer[256] = {};
    DWORD length = 255;
    if (!GetUserNameA(buffer, &length))
        return std::string();
    return std::string(buffer);
}

// In KeySlot order, because MakeWidgets pairs caption i with the key name of slot i.
const char* const kBindCaptions[KeySlotCount] = {"Swim Left:", "Swim Right:", "Swim Up:",
                                                 "Swim Down:", "Pause:", "Special:"};

} // namespace

// The world receives this scene as the target of its events while the scene is still being
// constructed, so its constructor must not call back into it. Settings are read here, before Init,
// because Init already needs the detail level, the name and the keys.
GameScene::GameScene(veyEngine* owner)
    : engine(owner), random(owner->GetRandom()), world(random, *this, owner->GetTimer().GetMilliseconds())
{
    // -1 stands for no texture.
    for (int& texture : causticTextures)
        texture = -1;
    std::string error;
    std::string user = UserName();
    // A failed read is logged and the game goes on with the options it has; the password is empty
    // in that case.
    if (!options.Read(engine->GetConfig(), user.c_str(), error))
        engine->GetLog().AddLine(error.c_str());
    world.detail = options.detail;
    world.disableColdet = options.disableColdet;
    // Loading may also fail without an error text, and that case is passed over without a log
    // line.
    if (!deployment.Load(engine->GetConfig()) && !deployment.GetError().empty())
        engine->GetLog().AddLine(deployment.GetError().c_str());
    // The thread procedures cast this pointer straight back to GameScene, so exactly a GameScene
    // pointer must be passed, not one of a base class.
    uploadThread.SetProc(&GameScene::UploadThreadProc, this);
    top10Thread.SetProc(&GameScene::Top10ThreadProc, this);
}

// The workers use the scene's members, so they must have ended before anything is released.
// Destroy takes the same two steps; ReleaseResources finds its pointers empty when it runs a
// second time.
GameScene::~GameScene()
{
    StopWorkers();
    ReleaseResources();
}

// Opens a gap in a long load: the lock is given up between the two progress values, so that
// another thread waiting for it gets a turn. The caller must hold the lock and holds it again
// afterwards, but scene state may have been touched in between. With 50 and 65 the bar shows 50
// before the gap and 65 from within it.
void GameScene::ProgressPoint(float before, float after)
{
    engine->SetLoadingProgress(before);
    engine->GetSceneLock().Leave();
    engine->SetLoadingProgress(after);
    engine->GetSceneLock().Enter();
}

// Builds a quad of four vertices and two triangles in opaque white, replacing any buffer the
// pointer held, together with its texture. The managed or lock setting is made before Create,
// which allocates the buffer. Quads recoloured each frame by SetQuadColor or DrawBar are made
// unmanaged.
void GameScene::MakeQuad(std::unique_ptr<veyVertexBuffer>& quad, float width, float height, bool managed)
{
    quad = std::make_unique<veyVertexBuffer>(engine);
    if (managed)
        quad->SetManaged();
    else
        quad->SetLockFlags(0);
    veyVertex vertices[4];
    // Qualified because the member function of the same name hides the one in the namespace.
    VEY::MakeQuad(vertices, 0, width, height, 0xFFFFFFFF);
    quad->Create(4, 2, vertices);
}

// Fills both boxes and tells whether the mesh has the size the table expects. False also when the
// bounds cannot be computed, so the boxes may be used after a true result only.
bool GameScene::CheckMesh(veyMesh& mesh, const MeshExtent& expected, veyBoundingBox& box,
                          veyOrientedBox& orientedBox)
{
    if (!mesh.ComputeBounds(box, orientedBox, nullptr))
        return false;
    // A shark mesh reaching from -60 to 60 along x has the extent 120 and passes; one reaching to
    // 60.5 has 120.5 and fails. Where the mesh lies around its origin plays no part.
    D3DXVECTOR3 extent = box.maximum - box.minimum;
    return ExtentsMatch(expected, extent.x, extent.y, extent.z);
}

// Holds the scene lock from start to end apart from the gaps in ProgressPoint, so every return
// must leave it. The order matters: the mesh check fills the boxes the outlines are stored with,
// the widgets must exist before the score list is shown in one, and ready comes last. On a bad
// mesh it returns E_FAIL with ready still false, and Destroy then saves nothing.
HRESULT GameScene::Init()
{
    engine->SetLoadingProgress(0.0f);
    engine->GetSceneLock().Enter();
    veyTextureManager& textures = engine->GetTextures();
    const DWORD now = engine->GetTimer().GetMilliseconds();
    world.surfaceBob = 0.0f;
    world.jellyBonusEnd = 0;
    engine->GetConsole().SetShowRecentLines(true);

    // Makes the buffer and its managed setting; the second Create below replaces the unit square
    // by the real plane. RenderWorld draws this one quad twice, as sand and as water surface. It
    // spans 400 by 250 units with the texture repeated 20 times each way, and its alpha runs from
    // 0 at the far edge to 0xEE at the near one.
    MakeQuad(floorQuad, 1.0f, 1.0f, true);
    {
        veyVertex floor[4];
        MakeVertex(&floor[0], 0x00003333, -200.0f, 0.0f, 200.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        MakeVertex(&floor[1], 0x00003333, 200.0f, 0.0f, 200.0f, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f);
        MakeVertex(&floor[2], 0xEEFFFFFF, -200.0f, 0.0f, -50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 20.0f);
        MakeVertex(&floor[3], 0xEEFFFFFF, 200.0f, 0.0f, -50.0f, 0.0f, 1.0f, 0.0f, 20.0f, 20.0f);
        floorQuad->Create(4, 2, floor);
    }
    MakeQuad(indicatorQuad, 200.0f, 100.0f, false);
    sandTexture = textures.LoadTexture("./base/sand.tex", 0, 7, 0);
    planeTexture = textures.LoadTexture("./base/plane.tex", 0, 7, 0);
    // Quads drawn in 2D are sized in the virtual screen's units and converted to pixels here; the
    // seaweed, indicator and bubble quads are in world units and are not converted.
    MakeQuad(markerQuad, engine->VirtualToScreenX(75.0f), engine->VirtualToScreenY(75.0f), true);
    MakeQuad(seaweedQuad, 3.0f, 3.0f, false);
    MakeQuad(meterQuad, engine->VirtualToScreenX(400.0f), engine->VirtualToScreenY(40.0f), false);
    frenzyTexture = textures.LoadTextureNoMip("./base/frenzy.tex");
    MakeQuad(biteWordQuad, engine->VirtualToScreenX(100.0f), engine->VirtualToScreenY(100.0f), false);
    yesTexture = textures.LoadTextureNoMip("./base/yes.tex");
    noTexture = textures.LoadTextureNoMip("./base/no.tex");
    arrowRedTexture = textures.LoadTextureNoMip("./base/arrowr.tex");
    arrowGreenTexture = textures.LoadTextureNoMip("./base/arrowg.tex");
    indicatorQuad->SetTexture(textures.LoadTextureNoMip("./base/indicator.tex"));
    jellyBonusTexture = textures.LoadTextureNoMip("./base/jellybonus.tex");
    world.frenzyEnd = 0;
    world.frenzyMeter = 0.0f;
    world.jellyActive = false;

    engine->SetSpecular(false);
    playerName = options.name;
    // The widgets do not exist yet, so this cleans the string alone; MakeWidgets puts the result
    // into the edit box.
    ApplyName();
    ProgressPoint(25.0f, 25.0f);

    // Eight equally likely picks share five image files, so file 1 turns up in 3 of 8 weeds, file
    // 2 in 2 of 8 and the others in 1 of 8 each. Each file is loaded once; loaded[0] stays unused
    // because the file numbers start at 1.
    static const int kSeaweedFiles[8] = {1, 2, 3, 4, 5, 1, 2, 1};
    int loaded[6] = {-1, -1, -1, -1, -1, -1};
    for (int n = 1; n <= 5; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "./base/sw%d.tex", n);
        loaded[n] = textures.LoadTexture(name, 0, 7, 0);
    }
    for (int i = 0; i < 8; ++i)
        seaweedTextures[i] = loaded[kSeaweedFiles[i]];
    gulpTexture = textures.LoadTextureNoMip("./base/gulp.tex");
    crunchTexture = textures.LoadTextureNoMip("./base/crunch.tex");

    static const int kSeaweedCount[4] = {0, 50, 100, 200};
    world.seaweed.clear();
    const D3DXVECTOR3 eye = engine->GetCamera().GetPosition();
    // Detail 0 to 3 gives 0, 50, 100 or 200 weeds; the limit keeps a larger setting from reading
    // past the table.
    for (int i = 0; i < kSeaweedCount[std::min<DWORD>(options.detail, kMaxDetail)]; ++i) {
        SeaweedRecord weed;
        int pick = random.RandomInt(0, 7);
        weed.texture = seaweedTextures[pick];
        weed.position = D3DXVECTOR3(random.RandomFloat(-60.0f, 60.0f), 1.5f, random.RandomFloat(0.0f, 200.0f));
        D3DXVECTOR3 d = weed.position - eye;
        // Worked out once from the camera's position at load time; it does not follow later camera
        // moves.
        weed.distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        weed.growing = random.RandomInt(0, 1) != 0;
        weed.scale = random.RandomFloat(0.98f, 1.02f);
        // The weeds drawn from image files 3 and 5 keep their size.
        weed.pulsing = kSeaweedFiles[pick] != 3 && kSeaweedFiles[pick] != 5;
        world.seaweed.push_back(weed);
    }
    // Far weeds come first, since the camera looks towards growing z and RenderWorld draws in this
    // order. The nearer, partly transparent quads are then blended over those behind them. A weed
    // added later must be put in at its place by z.
    std::stable_sort(world.seaweed.begin(), world.seaweed.end(),
                     [](const SeaweedRecord& a, const SeaweedRecord& b) { return a.position.z > b.position.z; });

    if (veyFader* fader = engine->GetFader()) {
        fader->SetTexture(textures.LoadTexture("./base/back.tex", 0, 3, 0));
        fader->SetOpaque();
    }

    for (DWORD s = 0; s < kSpeciesCount; ++s) {
        speciesMesh[s] = std::make_unique<veyMesh>(engine);
        speciesMesh[s]->LoadFromX(kSpeciesTable[s].meshFile, "./base/");
    }
    jellyMesh = std::make_unique<veyMesh>(engine);
    jellyMesh->LoadFromX(kJellyMeshFile, "./base/");

    // kSpeciesCount means that no mesh has failed, -1 stands for the jelly and 0 to 4 for the
    // species. The log line below shows this number, so a 2 points to cuda.x.
    int failed = kSpeciesCount;
    veyBoundingBox jellyBounds;
    veyOrientedBox jellyBox;
    if (!CheckMesh(*jellyMesh, kJellyMeshExtent, jellyBounds, jellyBox)) {
        failed = -1;
    } else {
        // RenderWorld draws the jelly at a scale of about 0.02, so its touch box must shrink
        // alike: a half extent of 34 in the mesh becomes 0.68 in the world. The two factors change
        // together.
        jellyBox.halfExtents *= 0.02f;
        world.SetJellyBox(jellyBox);
        veyOrientedBox orientedBoxes[kSpeciesCount];
        // Stops at the first bad species, so the log names one even if several are wrong. The
        // boxes are collected locally and reach the world after all five have passed.
        for (DWORD s = 0; s < kSpeciesCount && failed == (int)kSpeciesCount; ++s) {
            if (!CheckMesh(*speciesMesh[s], kSpeciesMeshExtents[s], speciesBox[s], orientedBoxes[s]))
                failed = (int)s;
        }
        if (failed == (int)kSpeciesCount) {
            for (DWORD s = 0; s < kSpeciesCount; ++s)
                world.speciesOrientedBox[s] = orientedBoxes[s];
        }
    }
    if (failed != (int)kSpeciesCount) {
        engine->GetLog().AddValue("Mesh file failed checksum: ", failed);
        engine->GetSceneLock().Leave();
        return E_FAIL;
    }
    ProgressPoint(50.0f, 65.0f);

    MakeWidgets();
    ProgressPoint(75.0f, 75.0f);

    // Cuts each mesh into a flat outline for the precise touch test. SliceMesh yields many short
    // pieces; MergeOutline joins them, so that a test has fewer segments to go through. If either
    // buffer cannot be locked, the outline consists of the upright segment below alone.
    for (DWORD s = 0; s < kSpeciesCount; ++s) {
        veySegmentList outline;
        veyMesh& mesh = *speciesMesh[s];
        const void* vertices = mesh.LockVertexBuffer(D3DLOCK_READONLY);
        const void* indices = mesh.LockIndexBuffer(D3DLOCK_READONLY);
        // The indices are read as 16-bit values, three to a face, so the meshes must be stored
        // with such indices.
        if (vertices && indices)
            outline.SliceMesh(vertices, mesh.GetNumVertices(), static_cast<const uint16_t*>(indices),
                              3 * mesh.GetNumFaces(), 0.0f);
        if (indices)
            mesh.UnlockIndexBuffer();
        if (vertices)
            mesh.UnlockVertexBuffer();
        MergeOutline(outline);
        outline.PushBack(veySegment(D3DXVECTOR3(0.0f, 12.0f, 0.0f), D3DXVECTOR3(0.0f, -12.0f, 0.0f)));
        world.SetSpeciesShape(s, world.speciesOrientedBox[s], outline);
    }
    ProgressPoint(90.0f, 90.0f);

    bubbleQuad = std::make_unique<veyVertexBuffer>(engine);
    {
        veyVertex vertices[4];
        VEY::MakeQuad(vertices, 0, 0.1f, 0.1f, 0xFFFFFFFF);
        bubbleQuad->Create(4, 2, vertices);
        bubbleQuad->SetTexture(textures.LoadTextureNoMip("base/bubble.tex"));
    }

    veySound& sound = engine->GetSound();
    gameOverSound = sound.AddSound("./base/gameover.sfx", false, 2);
    biteSound[0] = sound.AddSound("./base/bite1.sfx", false, 2);
    biteSound[1] = sound.AddSound("./base/bite2.sfx", false, 2);
    frenzyOnSound = sound.AddSound("./base/on.sfx", false, 2);
    frenzyOffSound = sound.AddSound("./base/off.sfx", false, 2);
    oceanSound = sound.AddSound("./base/ocean.sfx", false, 4);
    waveSound = sound.AddSound("./base/wave.sfx", false, 4);
    startSound = sound.AddSound("./base/start.sfx", false, 4);
    schoolSound = sound.AddSound("./base/school.sfx", false, 2);
    // The sound files are numbered from 1, the array and the variants passed to PlaySound from 0;
    // the combo sounds below follow the same pattern.
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "./base/bubble%d.sfx", i + 1);
        bubbleSound[i] = sound.AddSound(name, false, 0);
    }
    awaySound = sound.AddSound("./base/away.sfx", false, 4);
    levelUpSound = sound.AddSound("./base/levelup.sfx", false, 4);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "./base/combo%d.sfx", i + 1);
        comboSound[i] = sound.AddSound(name, false, 2);
    }
    prizeSound = sound.AddSound("./base/prize.sfx", false, 2);
    engine->GetGui().SetSounds("./base/guiover.sfx", "./base/guidown.sfx");

    // RenderWorld takes the frame number modulo 32, so this count and that divisor belong
    // together.
    for (int i = 0; i < 32; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "./base/caust%d.tga", i);
        causticTextures[i] = textures.LoadTexture(name, 0, 7, 0);
    }

    world.EnterMenu(now);
    LoadScores();
    // Needs the loaded scores and, as it may write into label 1, the widgets.
    BuildLocalTop10();

    ApplyCausticStage(engine->GetDevice());
    engine->ApplyTextureFilters(kCausticStage);

    world.tickerX = kTickerStartX;
    ticker = CreditsTicker(deployment.GetScoreSite());
    MakeBindings();

    auto make = [&](std::unique_ptr<veyVertexBuffer>& quad, const char* texture) {
        MakeQuad(quad, engine->VirtualToScreenX(900.0f), engine->VirtualToScreenY(900.0f), false);
        quad->SetTexture(textures.LoadTextureNoMip(texture));
    };
    make(frenzyQuad, "base/ff.tex");
    make(levelUpQuad, "base/levelup.tex");
    make(specialQuad, "base/bubble.tex");
    // The first jelly may come 20 to 60 seconds after loading.
    world.nextJellyTime = now + (DWORD)random.RandomInt(20000, 60000);

    // Set as the last step under the lock, since from here on Update, Render and the input
    // handlers use everything made above.
    ready = true;
    engine->SetLoadingProgress(100.0f);
    engine->GetSceneLock().Leave();
    engine->SetLoadingProgress(100.0f);
    return S_OK;
}

// Cleans playerName in place and tells the player on the console if that changed it. The edit box
// is rewritten so that it shows the name in use; before MakeWidgets has run there is no box to
// write to.
void GameScene::ApplyName()
{
    if (CleanPlayerName(playerName))
        engine->GetConsole().Printf(kConsoleWhite, "Your name has been changed to \"%s\"", playerName.c_str());
    if (widgetsMade)
        engine->GetGui().GetEditBox(0)->SetText(playerName);
}

// The other methods address widgets by number, and each kind is numbered in the order it is added
// here. Inserting a widget in the middle therefore shifts the numbers used in ShowOptions,
// OnGuiEvent, OnGameOver and Destroy; new ones belong at the end. Positions are in the virtual
// 1280 by 1024 screen with y growing upward.
void GameScene::MakeWidgets()
{
    veyGui& gui = engine->GetGui();
    veyTextureManager& textures = engine->GetTextures();
    gui.AddImage(0.0f, 1024.0f, 1280.0f, 1024.0f, textures.LoadTextureNoMip("./base/title.tex"), 0xFFFFFFFF);
    gui.AddImage(600.0f, 680.0f, 300.0f, 75.0f, textures.LoadTextureNoMip("./base/gameover.tex"), 0xFFFFFFFF);

    struct ButtonRow {
        float x, y, w, h;
        const char* normal;
        const char* hover;
    };
    // A row's index is the id its button reports to OnGuiEvent. Rows 0 to 2 belong to the menu
    // page, 3 to 9 to the options page. Rows 1 and 3 can share one place because ShowOptions hides
    // one whenever it shows the other. Rows 4 to 9 have no image: they are the click areas for the
    // key names, which are drawn as labels.
    static const ButtonRow kButtons[] = {
        {200, 500, 200, 50, "./base/btn1-1.tex", "./base/btn1-2.tex"},
        {200, 425, 200, 50, "./base/btn2-1.tex", "./base/btn2-2.tex"},
        {200, 350, 200, 50, "./base/btn3-1.tex", "./base/btn3-2.tex"},
        {200, 425, 200, 50, "./base/btn4-1.tex", "./base/btn4-2.tex"},
        {300, 350, 200, 30, nullptr, nullptr},
        {300, 310, 200, 30, nullptr, nullptr},
        {300, 270, 200, 30, nullptr, nullptr},
        {300, 230, 200, 30, nullptr, nullptr},
        {300, 190, 200, 30, nullptr, nullptr},
        {300, 150, 200, 30, nullptr, nullptr},
        {250, 580, 200, 30, "./base/synch1.tex", "./base/synch2.tex"},
        {900, 510, 64, 64, "./base/arrowG.tex", "./base/arrowR.tex"},
    };
    DWORD id = 0;
    for (const ButtonRow& b : kButtons) {
        int normal = b.normal ? textures.LoadTextureNoMip(b.normal) : -1;
        int hover = b.hover ? textures.LoadTextureNoMip(b.hover) : -1;
        gui.AddButton(b.x, b.y, b.w, b.h, id++, normal, hover);
    }

    // Box 0 holds the player's name, box 1 the auto-upload threshold and box 2 the password.
    gui.AddEditBox(200.0f, 700.0f, 15, "Name: ");
    gui.AddEditBox(950.0f, 290.0f, 7, "@");
    gui.AddEditBox(150.0f, 650.0f, 15, "Password: ");
    gui.GetEditBox(2)->SetMaskChar('*');

    gui.AddLabel(90.0f, 300.0f, 0xFFFFFFFF,
                 "Instructions:\nEat smaller fish to make Chompa grow!\nAvoid larger fish or you'll get eaten!\n\n"
                 "Eat fast and start a voracious feeding frenzy for mega points!\n"
                 "Stay on the lookout for valuable powerups along the way.");
    gui.AddLabel(700.0f, 540.0f, 0xFFFFFFFF, "Local Top 10!");
    // Six captions become labels 2 to 7 and the six key names labels 8 to 13, so the name of slot
    // s is label s + 8. OnGuiEvent relies on this when a key changes.
    for (int i = 0; i < (int)KeySlotCount; ++i)
        gui.AddLabel(100.0f, 380.0f - 40.0f * i, 0xFFFFFFFF, kBindCaptions[i]);
    for (int i = 0; i < (int)KeySlotCount; ++i) {
        std::string name;
        GetInputCodeName((int)options.keyCodes[i], name);
        gui.AddLabel(300.0f, 380.0f - 40.0f * i, 0xFF000000, name.c_str());
    }
    gui.AddLabel(460.0f, 608.0f, 0xFFFDFF00, "Play Now!");
    gui.AddLabel(670.0f, 700.0f, 0xFFFFFFFF, "");

    // Ends before the school fish, which a player cannot choose and whose label is null.
    for (DWORD s = 0; s < kPlayerSpeciesCount; ++s)
        gui.AddRadioButton(600.0f, 550.0f - 50.0f * s, 30.0f, 30.0f, kSpeciesTable[s].radioLabel, 0);
    gui.AddCheckBox(600.0f, 300.0f, 30.0f, 30.0f, "Auto-Upload Score");
    gui.AddCheckBox(600.0f, 260.0f, 30.0f, 30.0f, "Fast/Inaccurate Collision");
    gui.GetCheckBox(0)->SetChecked(options.autoUpload);
    gui.GetCheckBox(1)->SetChecked(options.disableColdet);
    widgetsMade = true;

    // The boxes must hold the settings before ShowOptions(false) below, because that call reads
    // the collision check box and the threshold back into the options. With an empty box the
    // stored threshold would be replaced by the minimum.
    gui.GetEditBox(0)->SetText(playerName);
    gui.GetEditBox(1)->SetText(std::to_string(options.autoUploadThreshold));
    // A fish number above 3 in the settings selects the last species a player may have.
    gui.SelectRadioButton(0, (int)std::min<DWORD>(options.fish, kPlayerSpeciesCount - 1));
    gui.HideAll();
    ShowOptions(false);
    gui.GetImage(0)->SetHidden(false);
    gui.GetImage(1)->SetHidden(true);
    if (!options.password.empty())
        gui.GetEditBox(2)->SetText(options.password);
}

// Adds bindings without removing old ones; ShowOptions clears them before it calls this again, or
// a replaced key would go on working. The fixed codes give swimming a second set of keys beside
// the player's own, so the fish can be steered whatever was chosen.
void GameScene::MakeBindings()
{
    veyInput& input = engine->GetInput();
    const DWORD* k = options.keyCodes;
    const DWORD table[][2] = {
        {k[KeySlotLeft], ActionSwimLeft}, {k[KeySlotRight], ActionSwimRight}, {k[KeySlotUp], ActionSwimUp},
        {k[KeySlotDown], ActionSwimDown}, {203, ActionSwimLeft},              {205, ActionSwimRight},
        {200, ActionSwimUp},              {208, ActionSwimDown},              {1, ActionEscape},
        {k[KeySlotPause], ActionPause},   {36, ActionUnused},                 {28, ActionConfirm},
        {59, ActionCredits},              {k[KeySlotSpecial], ActionSpecial},
    };
    for (const auto& row : table)
        input.Bind((veyInputCode)row[0], row[1], 0);
}

// Joins outline pieces that touch and run in nearly the same direction. Each segment a is compared
// with all others; a match is absorbed into a and removed from the list. Since a itself is
// skipped, it stays in the list and a->next can still be read after the inner loop.
void GameScene::MergeOutline(veySegmentList& outline)
{
    // Compared with a squared distance, so points count as touching when they are less than about
    // 0.089 apart.
    constexpr float kNear = 0.008f;
    constexpr double kAngle = 0.08;
    auto near = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        D3DXVECTOR3 d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z < kNear;
    };
    for (auto* a = outline.GetHead(); a; a = a->next) {
        veySegment& first = a->value;
        // Taken once for each a and kept while a grows; the pieces that join differ from it by at
        // most kAngle, so small bends do not add up along a curve.
        double angle = AngleOfTwoVectors(first.start, first.end);
        auto* b = outline.GetHead();
        while (b) {
            if (b == a) {
                b = b->next;
                continue;
            }
            const veySegment& other = b->value;
            int match = near(other.start, first.start) ? 1
                        : near(other.start, first.end) ? 2
                        : near(other.end, first.start) ? 3
                        : near(other.end, first.end)   ? 4
                                                       : 0;
            double otherAngle = AngleOfTwoVectors(other.start, other.end);
            if (match == 0 || angle < otherAngle - kAngle || angle > otherAngle + kAngle) {
                b = b->next;
                continue;
            }
            // The two ends that touch disappear and the two outer ends remain. With first from P
            // to Q and other from Q to R, match is 2 and first becomes P to R; with other from R
            // to Q, match is 4 and the result is the same.
            switch (match) {
            case 1:
                first = veySegment(first.end, other.end);
                break;
            case 2:
                first.end = other.end;
                break;
            case 3:
                first.start = other.start;
                break;
            default:
                first.end = other.start;
                break;
            }
            // The loop takes no step of its own here; it counts on Remove to move b on to the
            // following node.
            outline.Remove(b);
        }
    }
}

// Reads a number as far as it goes: blanks, one optional sign, then digits up to the first other
// character. "  20000x" gives 20000, and an empty text gives 0, which ShowOptions lifts to the
// minimum. Larger numbers wrap at 32 bits instead of failing. The casts to unsigned char are
// needed because isspace and isdigit are undefined for negative values.
DWORD GameScene::ParseThreshold(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    DWORD value = 0;
    for (; i < text.size() && std::isdigit((unsigned char)text[i]); ++i)
        value = value * 10 + (DWORD)(text[i] - '0');
    // Negation wraps as well: "-1" becomes 4294967295, which passes the minimum and so means a
    // threshold hardly any score reaches.
    return negative ? (DWORD)(0u - value) : value;
}

// A device reset drops stage, filter and render states, so those set in Init are set again here.
HRESULT GameScene::Reinit()
{
    ApplyCausticStage(engine->GetDevice());
    engine->ApplyTextureFilters(kCausticStage);
    engine->SetSpecular(false);
    return S_OK;
}

// Hands the swim flags gathered since the last Render to the world and lets it take one step. An
// open console or a suspended window is passed on as halted, not handled by skipping the call, so
// the world decides what still runs.
HRESULT GameScene::Update()
{
    if (!ready)
        return S_OK;
    world.swimLeft = swimLeft;
    world.swimRight = swimRight;
    world.swimUp = swimUp;
    world.swimDown = swimDown;
    bool halted = engine->GetConsole().IsOpen() || engine->IsSuspended();
    world.Update(GameClock::FromTimer(engine->GetTimer()), halted);
    return S_OK;
}

// Starts a round from the menu. The name is taken and cleaned first, because the score will be
// recorded under it. No checked species counts as the shark.
void GameScene::StartGame()
{
    veyGui& gui = engine->GetGui();
    gui.SetEnabled(false);
    playerName = gui.GetEditBox(0)->GetText();
    ApplyName();
    int species = gui.GetCheckedRadioButton(0);
    world.StartGame(GameClock::FromTimer(engine->GetTimer()), species < 0 ? 0 : (DWORD)species);
    // Drops the waiting time left by an earlier upload, so that the score of this round need not
    // wait for it.
    nextUploadTime = engine->GetTimer().GetMilliseconds();
    gui.GetImage(1)->SetHidden(true);
    // The button offered the previous round's score, whose counters have just been reset.
    gui.GetButton(ControlUploadScore)->SetHidden(true);
}

void GameScene::OnGameOver()
{
    veyGui& gui = engine->GetGui();
    veyLabel* label = gui.GetLabel(14);
    // The world's score text follows at the end of the step; a catch or a combo paid in the
    // step that ended the round is in the score already.
    label->SetText(FormatWithCommas((int)world.score).c_str());
    label->SetHidden(false);
    gui.SetEnabled(true);
    gui.GetImage(1)->SetHidden(false);
    // The threshold is the one ShowOptions parsed when the options page was last left, while the
    // auto-upload choice is read from its check box directly. Recording the score locally is
    // decided apart from the upload, so both can happen.
    GameOverChoice choice =
        ChooseAfterGameOver(world.score, gui.GetCheckBox(0)->IsChecked(), options.autoUploadThreshold);
    // Goes through the click handler so that an automatic upload meets the same refusals and takes
    // the same snapshot as one by hand.
    if (choice.uploadNow)
        OnUploadClicked();
    else if (choice.showUploadButton)
        gui.GetButton(ControlUploadScore)->SetHidden(false);
    if (choice.recordScore) {
        scores.Add(playerName, world.score);
        BuildLocalTop10();
    }
}

void GameScene::LoadScores()
{
    scores.Load(engine->GetLog());
    scoresLoaded = scores.loaded;
}

void GameScene::SaveScores()
{
    scores.Save(engine->GetLog());
}

// The text is kept even while the online list is on screen, so that switching back can show it
// without building it again.
void GameScene::BuildLocalTop10()
{
    localTop10Text = scores.BuildTop10Text();
    if (showingLocalTop10)
        engine->GetGui().GetLabel(1)->SetText(localTop10Text.c_str());
}

namespace {

// The scene lock for a worker's writes into the console and the widgets.
class SceneLockHold {
public:
    // Leaving in the destructor releases the lock on every way out of a block, early returns
    // included. Copies are forbidden because a second object would leave a lock it had not
    // entered.
    explicit SceneLockHold(veyCriticalSection& lock) : lock(lock) { lock.Enter(); }
    ~SceneLockHold() { lock.Leave(); }
    SceneLockHold(const SceneLockHold&) = delete;
    SceneLockHold& operator=(const SceneLockHold&) = delete;

private:
    veyCriticalSection& lock;
};

} // namespace

// Starts the upload thread for the round just played, or prints why not. A running upload and the
// waiting time are both handed to the refusal check, and an empty text means go ahead.
void GameScene::OnUploadClicked()
{
    veyGui& gui = engine->GetGui();
    DWORD now = engine->GetTimer().GetMilliseconds();
    std::string refusal = UploadClickRefusal(uploadThread.IsRunning(), now, nextUploadTime);
    if (!refusal.empty()) {
        engine->GetConsole().Print(refusal.c_str(), kConsoleWhite);
        return;
    }
    nextUploadTime = now + kUploadInterval;
    gui.GetButton(ControlUploadScore)->SetHidden(true);
    // Taken here, so the thread never reads what a new round is resetting.
    world.CheckCounters();
    // Written before Start, while no upload is running; the thread reads this snapshot without a
    // lock, so nothing may change it until that thread has ended.
    uploadSnapshot.playerName = playerName;
    uploadSnapshot.species = world.species;
    uploadSnapshot.size = world.size;
    uploadSnapshot.counters = world.counters;
    uploadSnapshot.password = gui.GetEditBox(2)->GetText();
    uploadSnapshot.flagged = world.IsRoundFlagged();
    uploadThread.Start();
}

// Static, because the thread calls a plain function; the argument is the scene given to SetProc in
// the constructor.
DWORD GameScene::UploadThreadProc(void* scene)
{
    static_cast<GameScene*>(scene)->UploadScore();
    return 0;
}

DWORD GameScene::Top10ThreadProc(void* scene)
{
    static_cast<GameScene*>(scene)->DownloadTop10();
    return 0;
}

// Replaces the plain payload by its encoded form. UploadScore passes it to RunUpload as a
// callback, which keeps the secret and the random draws out of that function's parameters.
void GameScene::EncodePayload(std::string& payload)
{
    GameRandom draws(engine->GetRandom());
    payload = EncodeUploadPayload(payload, deployment.GetUploadSecret(), draws);
}

// Runs on the upload thread. The lock is held for short writes and not during the request, since a
// slow server would otherwise hold up whoever needs the scene.
void GameScene::UploadScore()
{
    {
        SceneLockHold hold(engine->GetSceneLock());
        engine->GetConsole().Print(kUploadAttemptText, kConsoleWhite);
    }
    auto encode = [this](std::string& payload) { EncodePayload(payload); };
    // The request callback reports failure without going online once stopping is set, so a run
    // with several requests ends quickly.
    UploadRun run = RunUpload(uploadSnapshot, deployment, encode, [this](const std::string& address, std::string& reply) {
        return !stopping && uploadHttp.Get(reply, address);
    });
    if (run.silent || stopping)
        return;
    // No link file counts as saved. This is done before the lock is taken below, so that the scene
    // does not wait for the disk.
    bool saved = run.linkFile.empty() || SaveUploadLink(run.linkFile, run.linkTarget);

    SceneLockHold hold(engine->GetSceneLock());
    // Asked again, because stopping may have been set while this thread waited for the lock:
    // StopWorkers releases it for exactly such a waiting worker, and the widgets must then be left
    // alone.
    if (stopping)
        return;
    veyConsole& console = engine->GetConsole();
    for (const ConsoleLine& line : run.outcome.lines) {
        // This line claims that the link was saved, which depends on the shortcut made above, so
        // it is printed after success and replaced by a failure message otherwise. The other lines
        // are printed as they come.
        if (line.text != kUploadLinkSavedText) {
            console.Print(line.text.c_str(), line.color);
        } else if (saved) {
            console.Print(line.text.c_str(), line.color);
            console.Print(("Saved as \"" + run.linkFile + "\" in the game's folder.").c_str(), kConsoleWhite);
        } else {
            console.Print("The upload link for this score could not be saved.", kConsoleRed);
        }
    }
    if (widgetsMade)
        engine->GetGui().GetButton(ControlUploadScore)->SetHidden(!run.outcome.showUploadButton);
}

// Creates the shortcut without the lock and takes it for the log line alone. The caller must not
// rely on the file when this returns false.
bool GameScene::SaveUploadLink(const std::string& linkFile, const std::string& target)
{
    HRESULT result = CreateShortcut(target.c_str(), "", linkFile.c_str(), "Chompa Score Update", 1, "", "", 0);
    SceneLockHold hold(engine->GetSceneLock());
    if (FAILED(result)) {
        engine->GetLog().AddLine(("Failed saving the upload link " + linkFile).c_str());
        return false;
    }
    engine->GetLog().AddLine(("Saved an upload link as " + linkFile).c_str());
    return true;
}

// Does nothing while a download is running; that one fills in the list when it finishes.
void GameScene::StartTop10Download()
{
    if (!top10Thread.IsRunning())
        top10Thread.Start();
}

// Runs on the download thread. If the last successful download is too recent, it returns and the
// text already held stays on screen. The time is noted before the request and put back after a
// failure.
void GameScene::DownloadTop10()
{
    DWORD now = engine->GetTimer().GetMilliseconds();
    if (!Top10DownloadDue(now, lastTop10Download))
        return;
    DWORD previous = lastTop10Download;
    lastTop10Download = now;

    std::string problem = ServiceAddressProblem(deployment.GetScoreSite(), "score site");
    std::string reply;
    // The checks run from left to right, so an unusable address or a closing scene sends no
    // request.
    bool got = problem.empty() && !stopping && top10Http.Get(reply, Top10RequestAddress(deployment.GetScoreSite()));
    // A failed download is not counted, so switching to the list again retries it.
    if (!got)
        lastTop10Download = previous;

    // The lock also covers globalTop10Text, which OnGuiEvent reads under the same lock.
    SceneLockHold hold(engine->GetSceneLock());
    if (stopping)
        return;
    if (got) {
        engine->GetConsole().Print("Successfully downloaded top 10 scores.", kConsoleWhite);
        globalTop10Text = "Global Top 10:\n" + reply;
    } else {
        if (!problem.empty())
            engine->GetConsole().Print(problem.c_str(), kConsoleRed);
        globalTop10Text = "Global Top 10:\nFailed Downloading!";
    }
    // The player may have switched back to the local list meanwhile; the text is then kept for the
    // next switch.
    if (!showingLocalTop10 && widgetsMade)
        engine->GetGui().GetLabel(1)->SetText(globalTop10Text.c_str());
}

// Ends both workers in a fixed order. The flag comes first, so that a worker between two requests
// starts no other; the aborts then break off requests under way; joining comes last.
void GameScene::StopWorkers()
{
    stopping = true;
    uploadHttp.Abort();
    top10Http.Abort();
    // The workers take the scene lock for their last writes.
    veyCriticalSection& lock = engine->GetSceneLock();
    // A lock entered twice by this thread must be left twice, or a worker waiting for it would
    // never end and Join would wait for ever. The count is restored below, so the caller's own
    // Leave calls still match.
    int held = lock.LeaveAll();
    uploadThread.Join(INFINITE);
    top10Thread.Join(INFINITE);
    for (int i = 0; i < held; ++i)
        lock.Enter();
}

// Maps a sound of the rules to a loaded effect. Variants are folded into the array, so no number
// reads outside it: a negative one plays the first, Bite 3 plays index 1 and Combo 5 also index 1.
void GameScene::PlaySound(GameSound sound, int variant, bool loop)
{
    int v = variant < 0 ? 0 : variant;
    int effect = -1;
    switch (sound) {
    case GameSound::GameOver: effect = gameOverSound; break;
    case GameSound::Bite: effect = biteSound[v % 2]; break;
    case GameSound::FrenzyOn: effect = frenzyOnSound; break;
    case GameSound::FrenzyOff: effect = frenzyOffSound; break;
    case GameSound::Ocean: effect = oceanSound; break;
    case GameSound::Wave: effect = waveSound; break;
    case GameSound::Start: effect = startSound; break;
    case GameSound::School: effect = schoolSound; break;
    case GameSound::Bubble: effect = bubbleSound[v % 4]; break;
    case GameSound::Away: effect = awaySound; break;
    case GameSound::LevelUp: effect = levelUpSound; break;
    case GameSound::Combo: effect = comboSound[v % 4]; break;
    case GameSound::Prize: effect = prizeSound; break;
    }
    engine->GetSound().Play(effect, loop);
}

// The camera gives y from the top edge while 2D drawing here counts from the bottom, so y is
// turned over: on a screen 1024 high, 24 becomes 1000. The depth passes through unchanged.
D3DXVECTOR3 GameScene::ProjectToScreen(const D3DXVECTOR3& point)
{
    D3DXVECTOR3 p = engine->GetCamera().Project(point);
    return D3DXVECTOR3(p.x, engine->FractionToScreenY(1.0f) - p.y, p.z);
}

// Turns bound actions into swim flags, world calls or menu commands. A swim flag lasts until the
// next Render, so a held key has to report again each frame.
void GameScene::OnAction(int action, int event)
{
    if (!ready)
        return;
    const bool pressed = event == kPressed || event == 0;
    switch (action) {
    case ActionSwimLeft: swimLeft = event != kReleased; break;
    case ActionSwimRight: swimRight = event != kReleased; break;
    case ActionSwimUp: swimUp = event != kReleased; break;
    case ActionSwimDown: swimDown = event != kReleased; break;
    case ActionPause:
        if (!pressed)
            break;
        // The pause key has two uses: it toggles the pause in a round and starts a game from the
        // menu, but not while the options or credits are open.
        if (!world.gameOver)
            world.paused = !world.paused;
        else if (!optionsShown && !world.creditsShown)
            OnGuiEvent(ControlPlayNow);
        break;
    case ActionEscape:
        engine->GetGui().SetEnabled(true);
        // Closes one thing at a time: the credits if they are shown, else the running round.
        if (world.creditsShown) {
            world.creditsShown = false;
        } else if (!world.gameOver) {
            world.AbandonRound();
            engine->GetGui().GetImage(1)->SetHidden(false);
        }
        break;
    case ActionSpecial:
        // Passes on both the press and the release, but not the repeats of a held key.
        if (event == kPressed || event == kReleased)
            world.SpecialMove(GameClock::FromTimer(engine->GetTimer()));
        break;
    case ActionCredits:
        // Takes the press alone, since the release would otherwise close the credits again at
        // once.
        if (event == kPressed && world.gameOver && !optionsShown)
            world.creditsShown = !world.creditsShown;
        break;
    case ActionConfirm:
        if (world.gameOver && !world.creditsShown && !optionsShown)
            OnGuiEvent(ControlPlayNow);
        break;
    default:
        break;
    }
}

// Handles button clicks by id; OnAction also calls it to press Play Now from the keyboard.
void GameScene::OnGuiEvent(int id)
{
    if (!ready)
        return;
    veyGui& gui = engine->GetGui();
    switch (id) {
    case ControlPlayNow:
        // With the cursor in an edit box, a key bound to starting the game may be part of the
        // typed text, so Play Now is ignored there.
        if (gui.GetFocusedEditBox() < 0 && world.gameOver)
            StartGame();
        break;
    case ControlOptions: ShowOptions(true); break;
    case ControlOptionsBack: ShowOptions(false); break;
    case ControlQuit: engine->Quit(); break;
    case ControlUploadScore: OnUploadClicked(); break;
    case ControlToggleTop10:
    {
        // The download thread checks showingLocalTop10 and writes the text and the label under
        // this lock, so the switch and the label change must not be split by it.
        SceneLockHold hold(engine->GetSceneLock());
        showingLocalTop10 = !showingLocalTop10;
        gui.GetLabel(1)->SetText((showingLocalTop10 ? localTop10Text : globalTop10Text).c_str());
        if (!showingLocalTop10)
            StartTop10Download();
        break;
    }
    default:
        if (id >= ControlBindLeft && id <= ControlBindSpecial) {
            DWORD code = engine->GetInput().WaitForAnyInput();
            if (code == kNoInput)
                break;
            // One key serves one slot. If the key of Swim Up is chosen for Swim Left, Swim Up gets
            // 0 and an empty label before Swim Left takes the key. Choosing a slot's present key
            // again clears and then restores it.
            for (int s = 0; s < (int)KeySlotCount; ++s) {
                if (options.keyCodes[s] == code) {
                    options.keyCodes[s] = 0;
                    gui.GetLabel(s + 8)->SetText("");
                }
            }
            int slot = id - ControlBindLeft;
            options.keyCodes[slot] = code;
            std::string name;
            GetInputCodeName((int)code, name);
            // The key buttons start at id 4 and their labels at 8, hence id + 4. The new key takes
            // effect when ShowOptions(false) binds the keys anew.
            gui.GetLabel(id + 4)->SetText(name.c_str());
        }
        break;
    }
}

// Switches between the menu page and the options page by hiding one set of widgets and showing the
// other; the name and password boxes stay on both. Opening ends at the return below, while closing
// goes on to apply what was changed. Species and auto-upload are not read here but where they are
// needed.
void GameScene::ShowOptions(bool show)
{
    veyGui& gui = engine->GetGui();
    optionsShown = show;
    gui.GetEditBox(0)->SetHidden(false);
    gui.GetEditBox(2)->SetHidden(false);
    for (int i = 3; i <= 9; ++i)
        gui.GetButton(i)->SetHidden(!show);
    for (int i = 0; i < 4; ++i)
        gui.GetRadioButton(i)->SetHidden(!show);
    for (int i = 2; i <= 13; ++i)
        gui.GetLabel(i)->SetHidden(!show);
    gui.GetLabel(15)->SetHidden(!show);
    gui.GetCheckBox(0)->SetHidden(!show);
    gui.GetCheckBox(1)->SetHidden(!show);
    gui.GetEditBox(1)->SetHidden(!show);
    gui.GetLabel(0)->SetHidden(show);
    gui.GetLabel(1)->SetHidden(show);
    for (int i = 0; i <= 2; ++i)
        gui.GetButton(i)->SetHidden(show);
    gui.GetButton(ControlToggleTop10)->SetHidden(show);
    if (show)
        return;
    engine->GetInput().ClearBindings();
    MakeBindings();
    options.disableColdet = gui.GetCheckBox(1)->IsChecked();
    world.disableColdet = options.disableColdet;
    options.autoUploadThreshold = ParseThreshold(gui.GetEditBox(1)->GetText());
    // An entry of 14999 becomes 15000, and the box is corrected so that it shows the value in
    // force. The text repeats kMinAutoUploadThreshold and must change with it.
    if (options.autoUploadThreshold < kMinAutoUploadThreshold) {
        options.autoUploadThreshold = kMinAutoUploadThreshold;
        gui.GetEditBox(1)->SetText("15000");
    }
}

// Recolours all corners alike. If the buffer cannot be locked, the quad keeps its former colour.
void GameScene::SetQuadColor(veyVertexBuffer& quad, D3DCOLOR color)
{
    if (veyVertex* v = quad.Lock()) {
        for (UINT i = 0; i < quad.GetVertexCount(); ++i)
            v[i].diffuse = color;
        quad.Unlock();
    }
}

// Draws a bar in two passes with the same quad: a pale background at full width, then the filled
// part over it. The vertices are changed between the passes, so each pass sets every value that
// the other one alters.
void GameScene::DrawBar(float y0, float yScale, float fill, D3DCOLOR left, D3DCOLOR right, int texture)
{
    veyCamera& camera = engine->GetCamera();
    veyVertexBuffer& quad = *meterQuad;
    if (veyVertex* v = quad.Lock()) {
        for (int i = 0; i < 4; ++i)
            v[i].diffuse = 0x55FFFFFF;
        v[1].u = v[3].u = 1.0f;
        quad.Unlock();
    }
    quad.SetTexture(-1);
    camera.SetWorldMatrix(Scaling(1.0f, yScale, 1.0f) *
                          Translation(engine->VirtualToScreenX(700.0f), engine->VirtualToScreenY(y0), 0.0f));
    quad.Draw();
    if (veyVertex* v = quad.Lock()) {
        v[0].diffuse = v[2].diffuse = left;
        v[1].diffuse = v[3].diffuse = right;
        // The texture is cut off at the fill instead of being squeezed: at 0.5 the right edge
        // shows the middle of the image.
        v[1].u = v[3].u = fill;
        quad.Unlock();
    }
    quad.SetTexture(texture);
    // Scaling works from the quad's centre, so the centre moves with the fill to hold the left
    // edge at 500. At 0.5 the bar is 200 wide around 600 and covers 500 to 700; at 1 it covers 500
    // to 900. The 0.9 leaves a rim of background above and below.
    camera.SetWorldMatrix(Scaling(fill, 0.9f, 0.0f) * Scaling(1.0f, yScale, 1.0f) *
                          Translation(engine->VirtualToScreenX(500.0f + 200.0f * fill),
                                      engine->VirtualToScreenY(y0), 0.0f));
    quad.Draw();
}

// Draws one frame of a fading or zooming picture, at the screen's centre when no place is given.
// Advance moves the animation on, so this must be called once per frame.
void GameScene::DrawOverlay(Overlay& overlay, veyVertexBuffer* quad, const D3DXMATRIX* place)
{
    if (!quad)
        return;
    Overlay::Frame frame = overlay.Advance(engine->GetTimer().GetMilliseconds());
    if (!frame.draw)
        return;
    SetQuadColor(*quad, PackColor(frame.alpha, 255.0f, 255.0f, 255.0f));
    D3DXMATRIX where = place ? *place
                             : Translation(engine->FractionToScreenX(0.5f), engine->FractionToScreenY(0.5f), 0.0f);
    // The zoom stands before the placement, so the picture grows around its own middle.
    engine->GetCamera().SetWorldMatrix(frame.zooming ? Scaling(frame.zoom, frame.zoom, 1.0f) * where : where);
    quad->Draw();
}

// Draws the 3D part in a fixed order: sand and surface, weeds, bubbles, then the lit fish and
// jelly, and the frenzy ring last. States changed for one group are set back before the next.
void GameScene::RenderWorld(DWORD now)
{
    IDirect3DDevice9* device = engine->GetDevice();
    veyCamera& camera = engine->GetCamera();
    veyTextureManager& textures = engine->GetTextures();

    // The caustics are added over the world only: the 2D drawing after it must not read
    // the stage, whose empty texture counts as white.
    ApplyCausticStage(device);
    textures.SetTexture(causticTextures[world.causticFrame % 32], kCausticStage);
    // The surface is the floor's quad seen from below, so culling would remove one of its two
    // uses.
    engine->SetCullMode(D3DCULL_NONE);
    engine->SetLighting(false, 0xFFFFFFFF);
    floorQuad->SetTexture(sandTexture);
    camera.ResetWorldMatrix();
    floorQuad->Draw();
    camera.SetWorldMatrix(RotationZ(world.surfaceBob * 0.02f) * Translation(0.0f, world.surfaceBob + 20.0f, 0.0f));
    floorQuad->SetTexture(planeTexture);
    floorQuad->Draw();

    engine->SetCullMode(D3DCULL_CCW);
    // Keeps a weed's texture from wrapping round at its borders, which would draw a thin line from
    // the opposite edge.
    engine->SetTextureClamp(true);
    for (const SeaweedRecord& weed : world.seaweed) {
        float k = 1.2f * weed.distance;
        SetQuadColor(*seaweedQuad, PackColor(0.93333f * (1.0f - k), 1.0f - k, 1.0f - 0.8f * k, 1.0f - 0.8f * k));
        D3DXMATRIX place = Translation(weed.position);
        camera.SetWorldMatrix(weed.pulsing ? Scaling(weed.scale, weed.scale, 1.0f) * place : place);
        seaweedQuad->SetTexture(weed.texture);
        seaweedQuad->Draw();
    }
    engine->SetTextureClamp(false);
    // Bubbles are drawn in creation order, not by depth. Without depth writes a near bubble cannot
    // cut out one behind it that is drawn later, while meshes in front still cover them.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    world.bubbles.ForEachWorld([&](const D3DXMATRIX& m) {
        camera.SetWorldMatrix(m);
        bubbleQuad->Draw();
    });
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

    engine->SetLighting(true, 0xFF000000);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = light.Specular = light.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    // The place where Game::Initialize puts the camera, so the fish are lit from the viewer's
    // side. With a constant attenuation alone the light does not weaken with distance, up to its
    // range.
    light.Position = D3DVECTOR{0.0f, 10.0f, -10.0f};
    light.Range = 100.0f;
    light.Attenuation0 = 25.0f;
    engine->SetLight(0, light);
    engine->EnableLight(0, true);

    world.UpdateWorldMatrices();
    engine->SetFillMode(D3DFILL_SOLID);
    if (!world.gameOver) {
        // Built anew here with the tail wag, which the matrices kept for the touch test leave out.
        camera.SetWorldMatrix(Scaling(world.size, world.size, world.size) *
                              RotationY(world.turnAngle + world.tailWag.Get()) * Translation(world.position));
        speciesMesh[world.species % kSpeciesCount]->Render();
    }
    for (const FishRecord& fish : world.fish) {
        camera.SetWorldMatrix(Scaling(fish.size, fish.size, fish.size) * RotationY(fish.turnAngle + fish.tailWag.Get()) *
                              Translation(fish.position));
        speciesMesh[fish.species % kSpeciesCount]->Render();
    }
    if (world.jellyActive) {
        // Width and height change against each other: a wobble of 0.005 draws the jelly at 0.015
        // across and 0.025 high.
        camera.SetWorldMatrix(Scaling(0.02f - world.jellyWobble, 0.02f + world.jellyWobble, 0.02f) *
                              RotationZ(world.jellyTilt) * Translation(world.jellyPosition));
        jellyMesh->Render();
    }
    device->SetTexture(kCausticStage, nullptr);
    engine->DisableStage(kCausticStage);
    engine->SetLighting(false, 0xFFFFFFFF);

    ringPhase += (float)engine->GetTimer().Scale(12.0f);
    if (world.InFrenzy() && !world.gameOver && world.detail >= 1) {
        // The ring fades as the frenzy runs out: with 3000 ms left its alpha is 127.5. The
        // subtraction is unsigned and relies on InFrenzy holding while the end still lies ahead.
        SetQuadColor(*indicatorQuad, PackColor((float)(world.frenzyEnd - now) / 6000.0f * 255.0f, 255, 255, 255));
        // The ring swings by a tenth around the player's size, between 0.9 and 1.1 for a size of
        // 1.
        float s = world.size + std::sin(ringPhase) * world.size * 0.1f;
        camera.SetWorldMatrix(Scaling(s, s, 0.0f) * Translation(world.position));
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        indicatorQuad->Draw();
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
}

// Draws the round's display and also ages it: expired bite words and faded messages are removed
// here, not in the world's update.
void GameScene::RenderHud(DWORD now, const HudPlan& plan)
{
    veyCamera& camera = engine->GetCamera();
    veyFont* font = engine->GetConsole().GetFont();
    RECT rect{};
    const double frameStep = engine->GetTimer().GetStep();

    for (auto* node = world.biteWords.GetHead(); node;) {
        BiteWord& word = node->value;
        // Tested before the subtraction below, which is unsigned and would wrap to a huge alpha
        // once the end has passed. With 250 ms left the alpha is 127.5.
        if (now >= word.end) {
            world.biteWords.Remove(node);
            continue;
        }
        float alpha = (float)(word.end - now) / 500.0f * 255.0f;
        SetQuadColor(*biteWordQuad, PackColor(alpha, 255, 255, 255));
        biteWordQuad->SetTexture(word.crunch ? crunchTexture : gulpTexture);
        camera.SetWorldMatrix(Translation(word.x, word.y, word.depth));
        biteWordQuad->Draw();
        node = node->next;
    }

    for (auto* node = world.messages.GetHead(); node;) {
        FloatingMessage& message = node->value;
        if (message.alpha <= 0.0f) {
            world.messages.Remove(node);
            continue;
        }
        // A full alpha marks a message not drawn yet. Its look is chosen and its world point
        // turned into a screen point; the fade below then lowers the alpha, so the screen point is
        // not projected a second time.
        if (message.alpha == 255.0f) {
            MessageLook look = LookOfMessage(message.kind, world.InFrenzy());
            message.text = look.text;
            message.red = look.red;
            message.green = look.green;
            message.blue = look.blue;
            message.position = ProjectToScreen(message.position);
        }
        // Fades by 128 a second, so a message lasts about two seconds and climbs some 20 pixels.
        // The limit at 0 makes the test at the top of the loop remove it in the next frame.
        message.alpha = std::max(0.0f, message.alpha - (float)(128.0 * frameStep));
        message.position.y += (float)(10.0 * frameStep);
        if (font)
            font->PrintfPixels(rect, message.position.x, message.position.y,
                               PackColor(message.alpha, message.red, message.green, message.blue), "%s",
                               message.text.c_str());
        node = node->next;
    }

    // Levels count from 0 inside and from 1 on the screen.
    if (font)
        font->Printf(rect, 20.0f, 120.0f, 0xFFFFFFFF, "%s's &0Score: %s\nLevel: %d", playerName.c_str(),
                     world.scoreText.c_str(), (int)world.level + 1);

    const float f = plan.frenzyFill;
    if (plan.inFrenzy) {
        float left = (float)(world.frenzyEnd - now);
        // The bar blinks with an alpha between 55 and 255, and its colour passes from red when
        // full to blue when nearly empty.
        D3DCOLOR c = PackColor(55.0f + 200.0f * std::fabs(std::sin(0.01f * left)), 255.0f * f, 0.0f, 255.0f * (1 - f));
        DrawBar(60.0f, 1.0f, f, c, c, frenzyTexture);
    } else {
        // Outside a frenzy the left end stays green and the right end goes from green to red as
        // the meter fills; at half it has 127.5 of each.
        DrawBar(60.0f, 1.0f, f, 0x7700FF00, PackColor(119.0f, 255.0f * f, 255.0f * (1 - f), 0.0f), frenzyTexture);
    }
    DrawBar(20.0f, 0.2f, plan.specialFill, PackColor(255, 251, 177, 23), PackColor(255, 127, 82, 23), -1);
    if (plan.specialCharged && font)
        font->DrawText(rect, 580.0f, 40.0f, 0xFFFFFFFF, "ZBD Charged!");
}

// Marks each fish that matters to the player: a sign on those in view, and an arrow at the
// screen's edge for those about to swim in. School fish get none.
void GameScene::DrawFishMarkers(float width, float height)
{
    veyCamera& camera = engine->GetCamera();
    for (const FishRecord& fish : world.fish) {
        if (fish.species >= kPlayerSpeciesCount)
            continue;
        D3DXVECTOR3 p = camera.Project(fish.position);
        float y = height - p.y;
        // Fish that have left the screen and are swimming away need no warning.
        if ((p.x >= width && fish.movingRight) || (p.x <= 0.0f && !fish.movingRight))
            continue;
        // A fish of exactly the player's size counts as dangerous; in a frenzy none does.
        bool dangerous = !world.InFrenzy() && fish.size >= world.size;
        float x = p.x, factor = 1.0f, angle = 0.0f;
        int texture = dangerous ? noTexture : yesTexture;
        if (p.x >= width) {
            texture = dangerous ? arrowRedTexture : arrowGreenTexture;
            if (p.x > width)
                x = width - engine->VirtualToScreenX(20.0f);
            // The arrow grows as the fish comes nearer: at x = 8 the factor is 0.5, at x = 5 it is
            // 1. The left side mirrors this with x = -8 and -5, using the same image turned by
            // half a circle.
            factor = 1.0f - (fish.position.x - 5.0f) / 6.0f;
        } else if (p.x <= 0.0f) {
            texture = dangerous ? arrowRedTexture : arrowGreenTexture;
            angle = kPi;
            if (p.x < 0.0f)
                x = engine->VirtualToScreenX(20.0f);
            factor = 1.0f - std::fabs(fish.position.x + 5.0f) / 6.0f;
        }
        markerQuad->SetTexture(texture);
        camera.SetWorldMatrix(Scaling(factor, factor, 1.0f) * RotationZ(angle) * Translation(x, y, p.z));
        markerQuad->Draw();
    }
}

// Draws a frame from back to front: the fader's picture, the 3D world, then the display, console
// and overlays in 2D. What is drawn later covers what came before.
HRESULT GameScene::Render()
{
    if (!ready)
        return S_OK;
    // Update has used the flags by now. Clearing them stops the fish even if a key's release was
    // never reported, for instance after the window lost the focus.
    swimLeft = swimRight = swimUp = swimDown = false;
    const DWORD now = engine->GetTimer().GetMilliseconds();
    const float width = engine->FractionToScreenX(1.0f);
    const float height = engine->FractionToScreenY(1.0f);
    veyCamera& camera = engine->GetCamera();
    veyFont* font = engine->GetConsole().GetFont();
    RECT rect{};

    camera.Begin2D();
    if (veyFader* fader = engine->GetFader())
        fader->Update();
    camera.ResetWorldMatrix();
    camera.Begin3D();
    RenderWorld(now);

    camera.Begin2D();
    // Made once and passed on, so that all parts of the display agree on one state and one time
    // within the frame.
    const HudPlan plan = PlanHud(world, now);
    D3DXVECTOR3 player = ProjectToScreen(world.position);
    if (plan.comboCounter && font)
        font->PrintfPixels(rect, player.x, player.y + 10.0f, PackColor(plan.comboAlpha, 255, 255, 255), "%u",
                           (unsigned)plan.comboValue);
    if (plan.menuWidgets)
        engine->GetGui().Render();
    if (plan.roundHud)
        RenderHud(now, plan);
    engine->GetConsole().Render();

    if (plan.jellyBar)
        DrawBar(120.0f, 1.0f, plan.jellyFill, 0xDDC45AEC, 0xDDC45AEC, jellyBonusTexture);
    if (plan.fishMarkers)
        DrawFishMarkers(width, height);

    DrawOverlay(world.frenzyOverlay, frenzyQuad.get(), nullptr);
    DrawOverlay(world.levelUpOverlay, levelUpQuad.get(), nullptr);
    // The special move's picture follows the player; the other two overlays stay at the centre.
    D3DXMATRIX atPlayer = Translation(player.x, player.y, player.z);
    DrawOverlay(world.specialOverlay, specialQuad.get(), &atPlayer);

    if (plan.pausedText && font)
        font->Printf(rect, 540.0f, 600.0f, 0xFFFFFFFF, "    Paused!\nChompa is Resting...");
    if (plan.ticker && font) {
        font->DrawText(rect, world.tickerX, 50.0f, 0xFFFFFFFF, ticker.c_str());
        // The text's right edge, taken from the rectangle given to DrawText, tells when the line
        // has run out of the screen, so the drawing must come before this step.
        world.tickerX = NextTickerX(world.tickerX, (float)rect.right);
    }
    return S_OK;
}

// Releases each buffer and mesh before its object is destroyed and empties the pointer, so missing
// ones are skipped and a second call does nothing. A new quad or mesh of the scene has to be added
// here.
void GameScene::ReleaseResources()
{
    for (auto* quad : {&floorQuad, &markerQuad, &seaweedQuad, &meterQuad, &biteWordQuad, &indicatorQuad, &bubbleQuad,
                       &frenzyQuad, &levelUpQuad, &specialQuad}) {
        if (*quad)
            (*quad)->Release();
        quad->reset();
    }
    for (auto& mesh : speciesMesh) {
        if (mesh)
            mesh->Release();
        mesh.reset();
    }
    if (jellyMesh)
        jellyMesh->Release();
    jellyMesh.reset();
}

// Ends the workers first, because they use the widgets and the score list read below. Scores and
// settings are saved only after a complete Init; otherwise a failed start would overwrite them
// with values never loaded.
HRESULT GameScene::Destroy()
{
    StopWorkers();
    if (ready) {
        SaveScores();
        veyGui& gui = engine->GetGui();
        // The name last taken over by Init or StartGame, not what the edit box may show since
        // then. The keys and the threshold are in the options already, put there by OnGuiEvent and
        // ShowOptions.
        options.name = playerName;
        options.password = gui.GetEditBox(2)->GetText();
        int fish = gui.GetCheckedRadioButton(0);
        options.fish = fish < 0 ? 0 : (DWORD)fish;
        options.autoUpload = gui.GetCheckBox(0)->IsChecked();
        options.disableColdet = gui.GetCheckBox(1)->IsChecked();
        std::string error;
        if (!options.Write(engine->GetConfig(), error))
            engine->GetLog().AddLine(error.c_str());
    }
    // From here on late calls to Update, Render or the input handlers return at once and do not
    // reach released quads and meshes.
    ready = false;
    widgetsMade = false;
    ReleaseResources();
    return S_OK;
}
