#pragma once
// The game's simulation without a device: the player's fish, the other fish, schools, the
// jelly, points, combos, the frenzy, the special move, levels and the round's counters, with
// the bubbles, flashes and the moving scenery. The scene owns one, feeds it a clock and the
// held swim keys each step, draws what it holds and answers its events.
#include "chompa/BubbleSystem.h"
#include "chompa/GameClock.h"
#include "chompa/GameEvents.h"
#include "chompa/GameRandom.h"
#include "chompa/GameRecords.h"
#include "chompa/OneShotTimer.h"
#include "chompa/Oscillator.h"
#include "chompa/Overlay.h"
#include "chompa/TamperGuard.h"
#include "vey/core/veyList.h"
#include "vey/graphics/veyOrientedBox.h"
#include "vey/graphics/veySegmentList.h"

#include <list>
#include <string>
#include <vector>

// Where the player may swim, and where other fish come and go.
constexpr float kPlayerMinX = -5.0f;
constexpr float kPlayerMaxX = 5.0f;
constexpr float kPlayerMinY = 5.0f;
constexpr float kPlayerMaxY = 12.5f;
constexpr float kFishEntryX = 11.0f;
constexpr float kPreciseTouchTolerance = 0.001f;
constexpr double kPreciseTouchMinFps = 50.0;

class GameWorld {
public:
    // Starts the wave sound's timer, as the scene's construction does.
    GameWorld(GameRandom& random, GameEvents& events, DWORD now);

    // Shapes from the meshes, given once by the scene's set-up. Without an outline the
    // precise touch test never finds the bodies touching.
    void SetSpeciesShape(DWORD species, const VEY::veyOrientedBox& box, const VEY::veySegmentList& outline);
    void SetJellyBox(const VEY::veyOrientedBox& box) { jellyBox = box; }

    // The menu state the set-up leaves: no round, the player block zeroed.
    void EnterMenu(DWORD now);
    void StartGame(const GameClock& clock, DWORD playerSpecies);
    // Escape during a round: back to the menu without the end-of-round processing.
    void AbandonRound();
    void SpawnFish(const GameClock& clock);
    void MaybeSpawnSchool(const GameClock& clock);
    void SpawnJelly();

    // One fixed step. `halted`: the console is open or the engine suspended, which pauses.
    void Update(const GameClock& clock, bool halted);
    // The special move; false when it cannot be made now.
    bool SpecialMove(const GameClock& clock);
    void StartJellyBonus(const GameClock& clock);
    // ComboBonusValue(n), counted into the round.
    DWORD ComboBonus(DWORD n);

    // The world matrices of the player and of every fish, without the tail wag, as drawing
    // them uses; the scene calls it from its render. The rules also keep them current for
    // fish that appear and for a new round, before any frame has been drawn.
    void UpdateWorldMatrices();
    static D3DXMATRIX FishWorld(float size, float turnAngle, const D3DXVECTOR3& position);
    // The species' box with its centre and half extents scaled, not yet posed.
    VEY::veyOrientedBox ScaledSpeciesBox(DWORD speciesIndex, float scale) const;

    bool InFrenzy() const { return frenzyEnd != 0; }
    bool IsPlaying() const { return !paused && !gameOver; }
    const LevelRow& Level() const { return kLevelTable[level]; }
    // Checks the counters now (before an upload); false once the round is flagged.
    bool CheckCounters();
    bool IsRoundFlagged() const { return guard.IsFlagged(); }

    // Options the rules read.
    DWORD detail = 3;
    bool disableColdet = false;

    // Round and player.
    bool paused = false;
    bool gameOver = true;
    std::list<FishRecord> fish;
    VEY::veyList<FloatingMessage> messages;
    VEY::veyList<BiteWord> biteWords;
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;
    bool facingLeft = false;
    float size = 0.0f;
    float targetSize = 0.0f;
    float turnAngle = 0.0f;
    DWORD species = 0;
    DWORD nextBubbleTime = 0;
    VEY::veyOrientedBox playerBox;
    Oscillator tailWag;
    D3DXMATRIX playerWorld;
    DWORD nextFishTime = 0;
    DWORD score = 0;
    std::string scoreText = "0";
    DWORD level = 0;
    DWORD specialCharge = 0;
    float frenzyMeter = 0.0f;
    DWORD frenzyEnd = 0;
    DWORD comboCount = 0;
    DWORD lastCatchTime = 0;
    std::vector<DWORD> schoolRemaining;
    RoundCounters counters;

    // The swim keys held this frame (the scene sets them from its actions).
    bool swimLeft = false;
    bool swimRight = false;
    bool swimUp = false;
    bool swimDown = false;

    // The jelly.
    bool jellyActive = false;
    D3DXVECTOR3 jellyPosition;
    D3DXVECTOR3 jellyVelocity;
    float jellyWobble = 0.0f;
    bool jellyWobbleRising = true;
    float jellyTilt = 0.0f;
    VEY::veyOrientedBox jellyBox;
    DWORD nextJellyTime = 0;
    DWORD jellyBonusEnd = 0;

    // Scenery and effects.
    BubbleSystem bubbles;
    Overlay frenzyOverlay{200};
    Overlay levelUpOverlay{200};
    Overlay specialOverlay{300};
    std::vector<SeaweedRecord> seaweed;
    DWORD causticFrame = 0;
    DWORD nextCausticTime = 0;
    float surfaceBob = 0.0f;
    bool surfaceBobRising = false;
    OneShotTimer waveTimer;
    float tickerX = 1480.0f;
    bool creditsShown = false;

    VEY::veyOrientedBox speciesOrientedBox[kSpeciesCount];
    VEY::veySegmentList speciesOutline[kSpeciesCount];

private:
    enum class Touch { Eat, Nothing, Death };

    void Swim(const GameClock& clock);
    void EndCombo(const GameClock& clock);
    void UpdateFrenzy(const GameClock& clock);
    void UpdateScenery(const GameClock& clock);
    void UpdatePlayer(const GameClock& clock);
    void UpdateJelly(const GameClock& clock);
    void UpdateFish(const GameClock& clock);
    Touch DecideTouch(const GameClock& clock, const FishRecord& other) const;
    void Eat(const GameClock& clock, const FishRecord& eaten);
    void GameOver(const GameClock& clock);
    void SetScore(DWORD value);
    void SealCounters();
    void PlaySound(GameSound sound, int variant = 0, bool loop = false) { events.PlaySound(sound, variant, loop); }

    GameRandom& random;
    GameEvents& events;
    TamperGuard guard;
    bool ambienceStarted = false;
    bool scoreChanged = false;
};
