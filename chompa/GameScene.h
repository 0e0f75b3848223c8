#pragma once
// The game's one scene: it loads the underwater scene and the menu, runs the rules of
// GameWorld every step, draws the world, the HUD and the flashes, and answers the menu,
// the options and the keys.
#include "chompa/ChompaMeshExtents.h"
#include "chompa/GameOptions.h"
#include "chompa/GameRandom.h"
#include "chompa/GameWorld.h"
#include "chompa/HudPlan.h"
#include "chompa/ScoreTable.h"
#include "chompa/ScoreUpload.h"
#include "vey/core/veyDeploymentSettings.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyScene.h"
#include "vey/core/veyThread.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyMesh.h"
#include "vey/graphics/veyVertexBuffer.h"
#include "vey/interaction/veyHttp.h"

#include <atomic>
#include <memory>
#include <string>

// Action numbers of the bindings.
enum GameAction : int {
    ActionSwimLeft = 0,
    ActionSwimRight = 1,
    ActionSwimUp = 2,
    ActionSwimDown = 3,
    ActionPause = 5,
    ActionEscape = 6,
    ActionSpecial = 8,
    ActionUnused = 12,
    ActionCredits = 13,
    ActionConfirm = 30,
};

// Button control ids: the button with index n reports n.
enum GameControl : int {
    ControlPlayNow = 0,
    ControlOptions = 1,
    ControlQuit = 2,
    ControlOptionsBack = 3,
    ControlBindLeft = 4,
    ControlBindSpecial = 9,
    ControlUploadScore = 10,
    ControlToggleTop10 = 11,
};

class GameScene : public VEY::veyScene, public GameEvents {
public:
    explicit GameScene(VEY::veyEngine* engine);
    ~GameScene() override;
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    HRESULT Init() override;
    HRESULT Reinit() override;
    HRESULT Invalidate() override { return S_OK; }
    HRESULT Render() override;
    HRESULT Destroy() override;
    HRESULT Update() override;
    void OnAction(int action, int event) override;
    void OnGuiEvent(int controlId) override;

    void StartGame();
    void ShowOptions(bool show);
    void OnUploadClicked();
    // Worker bodies; each runs on its own thread, one run at a time.
    static DWORD UploadThreadProc(void* scene);
    static DWORD Top10ThreadProc(void* scene);
    void UploadScore();
    void DownloadTop10();
    // False when the file could not be written.
    bool SaveUploadLink(const std::string& linkFile, const std::string& target);
    // The upload payload, encoded in place under the deployment's secret.
    void EncodePayload(std::string& payload);
    // The local top ten: read once at set-up, written at tear-down when it was read whole,
    // and its text rebuilt (label 1 too while it is shown).
    void LoadScores();
    void SaveScores();
    void BuildLocalTop10();
    bool AreScoresLoaded() const { return scoresLoaded; }
    // The pause of a round, as the window losing focus asks for it.
    void SetPaused(bool value) { world.paused = value; }

    // GameEvents.
    void PlaySound(GameSound sound, int variant, bool loop) override;
    D3DXVECTOR3 ProjectToScreen(const D3DXVECTOR3& point) override;
    void OnGameOver() override;

    // Joins outline segments that meet and run in nearly the same direction.
    static void MergeOutline(VEY::veySegmentList& outline);
    // The decimal entry of the threshold box: white space, a sign and digits, 0 when none.
    static DWORD ParseThreshold(const std::string& text);

    const GameWorld& GetWorld() const { return world; }
    GameWorld& GetWorld() { return world; }
    const GameOptions& GetOptions() const { return options; }
    const std::string& GetPlayerName() const { return playerName; }
    bool AreOptionsShown() const { return optionsShown; }
    bool IsReady() const { return ready; }
    bool IsUploadRunning() const { return uploadThread.IsRunning(); }
    bool IsTop10Running() const { return top10Thread.IsRunning(); }
    bool IsShowingLocalTop10() const { return showingLocalTop10; }

private:
    void MakeQuad(std::unique_ptr<VEY::veyVertexBuffer>& quad, float width, float height, bool managed);
    bool CheckMesh(VEY::veyMesh& mesh, const MeshExtent& expected, VEY::veyBoundingBox& box,
                   VEY::veyOrientedBox& orientedBox);
    void ProgressPoint(float before, float after);
    void MakeWidgets();
    void MakeBindings();
    void ApplyName();
    void SetQuadColor(VEY::veyVertexBuffer& quad, D3DCOLOR color);
    void DrawBar(float y0, float yScale, float fill, D3DCOLOR left, D3DCOLOR right, int texture);
    void DrawOverlay(Overlay& overlay, VEY::veyVertexBuffer* quad, const D3DXMATRIX* place);
    void DrawFishMarkers(float width, float height);
    void RenderWorld(DWORD now);
    void RenderHud(DWORD now, const HudPlan& plan);
    void ReleaseResources();
    void StartTop10Download();
    // Stops the workers' requests and waits for both threads, the scene lock let go meanwhile.
    void StopWorkers();

    VEY::veyEngine* engine;
    GameRandom random;
    GameWorld world;
    GameOptions options;
    VEY::veyDeploymentSettings deployment;
    ScoreTable scores;
    // scores.dat was read to its end, so it may be replaced.
    bool scoresLoaded = false;

    std::unique_ptr<VEY::veyVertexBuffer> floorQuad, markerQuad, seaweedQuad, meterQuad, biteWordQuad, indicatorQuad,
        bubbleQuad, frenzyQuad, levelUpQuad, specialQuad;
    std::unique_ptr<VEY::veyMesh> speciesMesh[kSpeciesCount];
    std::unique_ptr<VEY::veyMesh> jellyMesh;
    VEY::veyBoundingBox speciesBox[kSpeciesCount];

    int frenzyTexture = -1, sandTexture = -1, planeTexture = -1, gulpTexture = -1, crunchTexture = -1,
        yesTexture = -1, noTexture = -1, arrowRedTexture = -1, arrowGreenTexture = -1, jellyBonusTexture = -1;
    int seaweedTextures[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int causticTextures[32];
    int gameOverSound = -1, biteSound[2] = {-1, -1}, frenzyOnSound = -1, frenzyOffSound = -1, oceanSound = -1,
        waveSound = -1, startSound = -1, schoolSound = -1, bubbleSound[4] = {-1, -1, -1, -1}, awaySound = -1,
        levelUpSound = -1, comboSound[4] = {-1, -1, -1, -1}, prizeSound = -1;

    std::string playerName;
    std::string ticker;
    std::string localTop10Text;
    std::string globalTop10Text = "Global Top 10:\nDownloading...\nPlease Wait!";
    bool showingLocalTop10 = true;
    bool optionsShown = false;
    bool swimLeft = false, swimRight = false, swimUp = false, swimDown = false;
    DWORD nextUploadTime = 0;
    // Read by the upload thread only, written before each start while no upload runs.
    UploadSnapshot uploadSnapshot;
    // Worker-thread side only.
    DWORD lastTop10Download = 0;
    std::atomic<bool> stopping{false};
    VEY::veyHttp uploadHttp{false};
    VEY::veyHttp top10Http{false};
    VEY::veyThread uploadThread;
    VEY::veyThread top10Thread;
    float ringPhase = 0.0f;
    // The widgets exist (so tear-down may read them); the set-up ran to its end (so the
    // options read from the widgets may be stored).
    bool widgetsMade = false;
    bool ready = false;
};
