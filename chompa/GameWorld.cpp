/*
 * Runs the rounds and the sea behind the menu: player, fish, jelly, score, combos and frenzy.
 * EnterMenu or StartGame sets the state; each Update then checks the guarded values, applies keys
 * and timers, moves the player before the jelly and the fish, and seals the values again.
 * UpdateFish finds the touches, DecideTouch judges them, and Eat or GameOver carries them out.
 * Score changes are picked up by the level test in Update. Screen projection and the end of a
 * round go out through GameEvents.
 */
#include "chompa/GameWorld.h"

#include "chompa/GameScoring.h"
#include "vey/core/veyText.h"
#include "vey/graphics/veyBoundingBox.h"
#include "vey/graphics/veyGeometry.h"

#include <cmath>

namespace {

constexpr float kSwimLimit = 5.1f;
// Swim applies this wider limit to sideways speed only; up and down keep kSwimLimit during a
// frenzy too.
constexpr float kFrenzySwimLimit = 6.1f;

float Speed(bool frenzy, float normal, float inFrenzy)
{
    return frenzy ? inFrenzy : normal;
}

// Zero in all 16 places, this collapses a mesh to nothing, so the player has no body until
// StartGame sets a real matrix.
D3DXMATRIX ZeroMatrix()
{
    return D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

} // namespace

GameWorld::GameWorld(GameRandom& random, GameEvents& events, DWORD now)
    : playerWorld(ZeroMatrix()), bubbles(random), random(random), events(events)
{
    waveTimer.Start(now, (DWORD)random.RandomInt(8000, 19000));
    // Gives the guard its starting values before the first Update checks them.
    guard.Reset(counters, score, level, specialCharge);
}

void GameWorld::SetSpeciesShape(DWORD speciesIndex, const VEY::veyOrientedBox& box,
                                const VEY::veySegmentList& outline)
{
    if (speciesIndex >= kSpeciesCount)
        return;
    speciesOrientedBox[speciesIndex] = box;
    speciesOutline[speciesIndex] = outline;
}

// Scales the centre as well as the extents, because the centre is an offset from the mesh origin:
// a centre at 2 and a half extent of 10 become 0.01 and 0.05 at size 0.005. The result has no
// place in the world yet; callers follow with SetPose. An index out of range falls back to species
// 0.
VEY::veyOrientedBox GameWorld::ScaledSpeciesBox(DWORD speciesIndex, float scale) const
{
    VEY::veyOrientedBox box = speciesOrientedBox[speciesIndex < kSpeciesCount ? speciesIndex : 0];
    box.center *= scale;
    box.halfExtents *= scale;
    return box;
}

D3DXMATRIX GameWorld::FishWorld(float fishSize, float angle, const D3DXVECTOR3& at)
{
    D3DXMATRIX scale, turn, place;
    D3DXMatrixScaling(&scale, fishSize, fishSize, fishSize);
    D3DXMatrixRotationY(&turn, angle);
    D3DXMatrixTranslation(&place, at.x, at.y, at.z);
    // D3DX multiplies row vectors, so the leftmost matrix acts first. With the translation ahead
    // of the scaling, the position would shrink with the fish.
    return scale * turn * place;
}

// Update does not call this, yet DecideTouch reads these matrices for its outline test, so code
// that moves or turns a fish outside the normal step must refresh its matrix itself. After a round
// the player's matrix keeps its last value.
void GameWorld::UpdateWorldMatrices()
{
    if (!gameOver)
        playerWorld = FishWorld(size, turnAngle, position);
    for (FishRecord& other : fish)
        other.world = FishWorld(other.size, other.turnAngle, other.position);
}

// Fish already swimming stay for the menu; only the player, the jelly, the bonuses and the score
// are cleared. The zero score is written to the text directly and scoreChanged is lowered again,
// so the next step has nothing to format.
void GameWorld::EnterMenu(DWORD now)
{
    surfaceBob = 0.0f;
    jellyBonusEnd = 0;
    frenzyEnd = 0;
    frenzyMeter = 0.0f;
    jellyActive = false;
    causticFrame = 0;
    nextCausticTime = now + 33;
    nextFishTime = now;
    position = D3DXVECTOR3();
    velocity = D3DXVECTOR3();
    facingLeft = false;
    targetSize = 0.0f;
    turnAngle = 0.0f;
    species = 0;
    nextBubbleTime = 0;
    playerBox = VEY::veyOrientedBox();
    tailWag = Oscillator();
    playerWorld = ZeroMatrix();
    gameOver = true;
    paused = false;
    SetScore(0);
    scoreText = "0";
    scoreChanged = false;
    // The fish of the menu are sized against this.
    size = 0.02f;
    tickerX = 1480.0f;
    nextJellyTime = now + (DWORD)random.RandomInt(20000, 60000);
    SealCounters();
}

void GameWorld::StartGame(const GameClock& clock, DWORD playerSpecies)
{
    DWORD now = clock.now;
    // The swap also frees the memory. School ids are indexes into this vector, so it must be
    // emptied together with the fish, or an old fish would count against a new school.
    std::vector<DWORD>().swap(schoolRemaining);
    RoundCounters fresh;
    // The two escape counts run on from round to round; the other counters start afresh.
    fresh.escapedSmaller = counters.escapedSmaller;
    fresh.escapedLarger = counters.escapedLarger;
    fresh.roundStart = now;
    counters = fresh;
    scoreText = "0";
    level = 0;
    specialCharge = 0;
    fish.clear();
    messages.Clear();
    jellyBonusEnd = 0;
    jellyActive = false;
    position = D3DXVECTOR3(0.0f, kPlayerMaxY, 0.0f);
    // The player drops in from the top.
    velocity = D3DXVECTOR3(0.0f, -6.0f, 0.0f);
    comboCount = 0;
    lastCatchTime = 0;
    facingLeft = true;
    size = 0.005f;
    targetSize = 0.005f;
    turnAngle = 0.0f;
    // SpawnFish and the outline lookup use this as an index, so a number too large is brought down
    // to the last playable species.
    species = playerSpecies < kPlayerSpeciesCount ? playerSpecies : kPlayerSpeciesCount - 1;
    playerBox = ScaledSpeciesBox(species, size);
    playerBox.SetPose(position.x, position.y, position.z, 0.0f, turnAngle, 0.0f);
    playerWorld = FishWorld(size, turnAngle, position);
    nextBubbleTime = now + 3500;
    tailWag.Init(-0.1f, 0.1f, 0.0f, 0.0f, true);
    score = 0;
    scoreChanged = false;
    nextFishTime = now;
    paused = false;
    gameOver = false;
    frenzyEnd = 0;
    frenzyMeter = 0.0f;
    nextJellyTime = now + (DWORD)random.RandomInt(20000, 60000);
    bubbles.Burst(position, position, D3DXVECTOR3(5.0f, 0.0f, 5.0f), D3DXVECTOR3(-5.0f, -5.0f, -5.0f),
                  DetailCount(detail, 10, 30, 50));
    // Needs the new size, level and species in place, since SpawnFish measures its fish against
    // them.
    for (int i = 0; i < 8; ++i)
        SpawnFish(clock);
    PlaySound(GameSound::Start);
    // Comes after the last change to the guarded values, so the next check starts from this
    // round's state.
    guard.Reset(counters, score, level, specialCharge);
}

// Ends the round without the sound, the bubbles or OnGameOver. Unlike after GameOver,
// counters.roundStart stays a clock reading and is not turned into seconds.
void GameWorld::AbandonRound()
{
    gameOver = true;
    paused = false;
    SealCounters();
}

// Adds one fish at a side edge, swimming inwards. Its size depends on the player's current size
// and the level row, so the sea grows along with the player. The new record goes to the end of the
// list, where a running UpdateFish loop still reaches it.
void GameWorld::SpawnFish(const GameClock& clock)
{
    FishRecord spawned;
    spawned.movingRight = random.RandomInt(0, 1) == 0;
    spawned.position = D3DXVECTOR3(spawned.movingRight ? -kFishEntryX : kFishEntryX,
                                   random.RandomFloat(kPlayerMinY, kPlayerMaxY), 0.0f);
    spawned.nextBubbleTime = clock.now + (DWORD)random.RandomInt(1000, 3500);
    float speed = random.RandomFloat(0.5f, 4.0f);
    spawned.velocity.x = spawned.movingRight ? speed : -speed;
    spawned.velocity.y = random.RandomInt(1, 100) <= 14 ? random.RandomFloat(-0.3f, 0.3f) : 0.0f;
    spawned.velocity.z = 0.0f;
    // The meshes face left at angle 0, so a fish going right is turned by half a circle.
    spawned.turnAngle = spawned.movingRight ? -D3DX_PI : 0.0f;
    spawned.tailWag.Init(-0.1f, 0.1f, 0.0f, std::fabs(spawned.velocity.x), true);
    const LevelRow& row = Level();
    // A smaller fish may equal the player's size, which DecideTouch still lets be eaten. A larger
    // one starts 0.001 above it: at player size 0.005 that is 0.006 and up.
    if (random.RandomChance((int)row.percentSmaller))
        spawned.size = random.RandomFloat((size - 0.001f) * row.small, size);
    else
        spawned.size = random.RandomFloat(size + 0.001f, size * row.large);
    // Draws again until the fish differs from the player's species. The loop ends because at most
    // one of the four values is excluded.
    do {
        spawned.species = (DWORD)random.RandomInt(0, 3);
    } while (spawned.species == species);
    spawned.box = ScaledSpeciesBox(spawned.species, spawned.size);
    spawned.box.SetPose(spawned.position.x, spawned.position.y, spawned.position.z, 0.0f, spawned.turnAngle, 0.0f);
    // A fish may be touched in the step it appears, before any frame has drawn it.
    spawned.world = FishWorld(spawned.size, spawned.turnAngle, spawned.position);
    spawned.schoolId = -1;
    fish.push_back(spawned);
}

void GameWorld::MaybeSpawnSchool(const GameClock& clock)
{
    if (!random.RandomChance(3))
        return;
    // The id is the place of this school's count in schoolRemaining. The count of 15 covers the
    // leader and 14 followers, and Eat alone lowers it, so one escaped fish is enough to lose the
    // school bonus.
    int schoolId = (int)schoolRemaining.size();
    schoolRemaining.push_back(15);
    bool movingRight = random.RandomBool();
    float x0 = movingRight ? -kFishEntryX : kFishEntryX;
    float y0 = random.RandomFloat(7.0f, 10.5f);
    float speed = random.RandomFloat(3.5f, 6.0f);
    D3DXVECTOR3 swim(movingRight ? speed : -speed, random.RandomFloat(-0.5f, 0.5f), 0.0f);

    FishRecord leader;
    leader.species = SpeciesSchoolFish;
    leader.size = 0.009f;
    leader.position = D3DXVECTOR3(x0, y0, 0.0f);
    leader.velocity = swim;
    leader.movingRight = movingRight;
    leader.turnAngle = movingRight ? -D3DX_PI : 0.0f;
    leader.tailWag.Init(-0.2f, 0.2f, 0.0f, 6.0f, true);
    leader.nextBubbleTime = clock.now + (DWORD)random.RandomInt(1000, 3500);
    leader.schoolId = schoolId;
    leader.box = ScaledSpeciesBox(SpeciesSchoolFish, leader.size);
    leader.box.SetPose(x0, y0, 0.0f, 0.0f, leader.turnAngle, 0.0f);
    leader.world = FishWorld(leader.size, leader.turnAngle, leader.position);
    fish.push_back(leader);

    for (int i = 0; i < 14; ++i) {
        // The copy passes on the school id, direction, turn and tail motion; what depends on size
        // or place is worked out again below.
        FishRecord follower = leader;
        follower.size = random.RandomFloat(0.003f, 0.004f);
        float dx = random.RandomFloat(0.0f, 1.5f);
        float dy = random.RandomFloat(-0.5f, 0.5f);
        // Behind the leader, whichever way the school swims.
        follower.position = movingRight ? D3DXVECTOR3(x0 - dx, y0 - dy, 0.0f) : D3DXVECTOR3(x0 + dx, y0 + dy, 0.0f);
        follower.velocity.y = swim.y + random.RandomFloat(-0.12f, 0.12f);
        follower.box = ScaledSpeciesBox(SpeciesSchoolFish, follower.size);
        follower.box.SetPose(follower.position.x, follower.position.y, 0.0f, 0.0f, follower.turnAngle, 0.0f);
        follower.world = FishWorld(follower.size, follower.turnAngle, follower.position);
        fish.push_back(follower);
    }
}

void GameWorld::SpawnJelly()
{
    jellyActive = true;
    jellyWobble = 0.0f;
    jellyWobbleRising = true;
    jellyPosition = D3DXVECTOR3(random.RandomFloat(-2.0f, 2.0f), 3.0f, 0.0f);
    // Zero speed counts as being at rest in UpdateJelly, so its first step gives the jelly its
    // first push and sets the tilt.
    jellyVelocity = D3DXVECTOR3();
    jellyTilt = 0.0f;
}

void GameWorld::Update(const GameClock& clock, bool halted)
{
    DWORD now = clock.now;
    // Must run before anything below touches the score, level, charge or counters; changes between
    // this call and SealCounters at the end are the world's own.
    guard.Check(counters, score, level, specialCharge);
    scoreChanged = false;

    if (IsPlaying())
        Swim(clock);
    // Comes after Swim, so the step that halts the game still takes the keys but no longer moves
    // the player. It only sets the pause; lifting it is left to others.
    if (halted)
        paused = true;
    if (!ambienceStarted) {
        ambienceStarted = true;
        PlaySound(GameSound::Ocean, 0, true);
    }
    if (waveTimer.Expired(now)) {
        PlaySound(GameSound::Wave);
        waveTimer.Start(now, (DWORD)random.RandomInt(8000, 19000));
    }
    // A paused game pushes the jelly back.
    if (paused)
        nextJellyTime = now + 60000;
    if (jellyBonusEnd <= now)
        jellyBonusEnd = 0;
    // Runs ahead of the level test so that a combo bonus can raise the level in the same step.
    EndCombo(clock);
    // Rises one level per step, so a large bonus that passes two thresholds takes two steps. The
    // last level has no next one, which keeps the index inside the table.
    if (score >= kLevelTable[level].nextLevelScore && level < kLevelCount - 1) {
        PlaySound(GameSound::LevelUp);
        ++level;
        levelUpOverlay.Start(now);
    }
    // While a jelly is about, a due time simply waits, and the next one appears once it has gone.
    if (!jellyActive && nextJellyTime <= now) {
        nextJellyTime = now + (DWORD)random.RandomInt(20000, 60000);
        SpawnJelly();
    }
    UpdateFrenzy(clock);
    if (nextCausticTime < now) {
        nextCausticTime = now + 33;
        causticFrame = (causticFrame + 1) % 32;
    }
    if (!paused)
        bubbles.Update(clock);
    if (nextFishTime < now && !paused) {
        SpawnFish(clock);
        nextFishTime = now + (DWORD)random.RandomInt(200, 1500);
    }
    UpdateScenery(clock);
    // The player moves first, so the jelly and the fish are tested against the player's box of
    // this step.
    if (IsPlaying())
        UpdatePlayer(clock);
    if (jellyActive && !paused)
        UpdateJelly(clock);
    UpdateFish(clock);
    if (gameOver && !creditsShown)
        tickerX -= (float)clock.Scale(200.0f);
    // Formats once per step, however many times SetScore ran.
    if (scoreChanged)
        scoreText = VEY::FormatWithCommas((int)score);
    SealCounters();
}

// Turns held keys into speed; UpdatePlayer moves the player and applies the drag. With left and
// right both held from rest, the pushes cancel and the right-hand test, coming last, decides the
// facing.
void GameWorld::Swim(const GameClock& clock)
{
    bool frenzy = InFrenzy();
    float across = Speed(frenzy, 15.0f, 52.5f);
    float upDown = Speed(frenzy, 15.0f, 22.5f);
    float limit = Speed(frenzy, kSwimLimit, kFrenzySwimLimit);
    // The test uses the normal limit even in a frenzy, while the clamp uses the wider one. A push
    // of 0.8 at -5.0 thus reaches -5.8, and no further push follows until the speed is back inside
    // 5.1.
    if (swimLeft && velocity.x > -kSwimLimit) {
        velocity.x -= (float)clock.Scale(across);
        if (velocity.x < -limit)
            velocity.x = -limit;
        facingLeft = true;
    }
    if (swimRight && velocity.x < kSwimLimit) {
        velocity.x += (float)clock.Scale(across);
        if (velocity.x > limit)
            velocity.x = limit;
        facingLeft = false;
    }
    if (swimUp && velocity.y < kSwimLimit) {
        velocity.y += (float)clock.Scale(upDown);
        if (velocity.y > kSwimLimit)
            velocity.y = kSwimLimit;
    }
    if (swimDown && velocity.y > -kSwimLimit) {
        velocity.y -= (float)clock.Scale(upDown);
        if (velocity.y < -kSwimLimit)
            velocity.y = -kSwimLimit;
    }
}

void GameWorld::EndCombo(const GameClock& clock)
{
    // A lastCatchTime of 0 means no combo is open. Each normal catch sets the time anew, so the
    // window runs from the latest catch, not the first.
    if (gameOver || lastCatchTime == 0 || lastCatchTime + kComboWindow > clock.now)
        return;
    lastCatchTime = 0;
    DWORD n = comboCount;
    // One or two fish earn nothing. Ten give 12,000 + 150 * 55 = 20,250 points.
    if (n > 2) {
        ++counters.combos;
        if (n > counters.longestCombo)
            counters.longestCombo = n;
        PlaySound(GameSound::Combo, ComboSoundIndex(n));
        FloatingMessage message;
        // The length is packed below kComboKindBase, where it cannot be taken for points, which
        // are positive kinds. LookOfMessage unpacks it.
        message.kind = kComboKindBase - (int)n;
        message.position = position;
        messages.PushBack(message);
        DWORD bonus = ComboBonus(n);
        SetScore(score + bonus);
        counters.comboFish += n;
    }
    comboCount = 0;
}

// Also books the bonus in the counters, so it must be called once per finished combo;
// ComboBonusValue gives the number alone.
DWORD GameWorld::ComboBonus(DWORD n)
{
    DWORD bonus = ComboBonusValue(n);
    counters.comboTrianglePoints += ComboTriangle(n);
    counters.comboBonusSum += bonus;
    return bonus;
}

// A full meter is tested before it drains: 4.2 plus a normal catch makes 5.2, and the next step
// starts the frenzy from there. During a frenzy the meter sinks and Eat adds nothing to it; the
// end sets it to zero, so each frenzy must be earned from empty.
void GameWorld::UpdateFrenzy(const GameClock& clock)
{
    DWORD now = clock.now;
    if (InFrenzy() && now > frenzyEnd) {
        frenzyEnd = 0;
        frenzyMeter = 0.0f;
        PlaySound(GameSound::FrenzyOff);
    } else if (frenzyMeter < kFrenzyMeterFull || InFrenzy()) {
        frenzyMeter -= (float)clock.Scale(0.25f);
        if (frenzyMeter < 0.0f)
            frenzyMeter = 0.0f;
    } else {
        ++counters.frenzyCount;
        bubbles.Burst(position, position, D3DXVECTOR3(-20.0f, -10.0f, -10.0f), D3DXVECTOR3(20.0f, 5.0f, 10.0f),
                      DetailCount(detail, 10, 20, 30));
        frenzyEnd = now + kFrenzyDuration;
        PlaySound(GameSound::FrenzyOn);
        frenzyOverlay.Start(now);
        // Cuts short the long wait for bubbles set before the frenzy, so the rapid stream starts
        // with the next step.
        nextBubbleTime = now;
    }
}

// Both movements go back and forth between two bounds. Setting the value to the bound at each turn
// keeps a long step from carrying it outside. They run on during a pause.
void GameWorld::UpdateScenery(const GameClock& clock)
{
    float bob = (float)clock.Scale(0.2f);
    if (surfaceBobRising) {
        surfaceBob += bob;
        if (surfaceBob >= 0.5f) {
            surfaceBob = 0.5f;
            surfaceBobRising = false;
        }
    } else {
        surfaceBob -= bob;
        if (surfaceBob < -0.5f) {
            surfaceBob = -0.5f;
            surfaceBobRising = true;
        }
    }
    float sway = (float)clock.Scale(0.04f);
    for (SeaweedRecord& sprite : seaweed) {
        if (sprite.growing) {
            sprite.scale += sway;
            if (sprite.scale >= 1.03f) {
                sprite.scale = 1.03f;
                sprite.growing = false;
            }
        } else {
            sprite.scale -= sway;
            if (sprite.scale < 0.97f) {
                sprite.scale = 0.97f;
                sprite.growing = true;
            }
        }
    }
}

void GameWorld::UpdatePlayer(const GameClock& clock)
{
    DWORD now = clock.now;
    bool frenzy = InFrenzy();
    UpdateTailWag(tailWag, velocity.x, clock.step, size);

    if (now > nextBubbleTime) {
        nextBubbleTime = now + (DWORD)(frenzy ? random.RandomInt(10, 35) : random.RandomInt(1000, 3500));
        float h = playerBox.halfExtents.x;
        D3DXVECTOR3 mouth(facingLeft ? position.x - h : position.x + h, position.y, position.z);
        // At detail 0 DetailCount gives 0, which would make the range run from 1 down to 0. The
        // sound is skipped along with the bubbles.
        if (detail != 0) {
            int count = random.RandomInt(1, (unsigned)DetailCount(detail, 3, 4, 5));
            for (int i = 0; i < count; ++i)
                bubbles.Add(mouth, D3DXVECTOR3(velocity.x, random.RandomFloat(1.0f, 3.0f), velocity.z));
            PlaySound(GameSound::Bubble, random.RandomInt(0, 3));
        }
    }

    clock.AddScaled(position, velocity);
    playerBox.SetPose(position.x, position.y, position.z, 0.0f, turnAngle, 0.0f);

    // The speed is cleared at an edge, so the player can turn back at once instead of first
    // working off the speed towards the wall.
    if (position.x < kPlayerMinX) {
        position.x = kPlayerMinX;
        velocity.x = 0.0f;
    } else if (position.x >= kPlayerMaxX) {
        position.x = kPlayerMaxX;
        velocity.x = 0.0f;
    }
    if (position.y < kPlayerMinY) {
        position.y = kPlayerMinY;
        velocity.y = 0.0f;
    } else if (position.y >= kPlayerMaxY) {
        position.y = kPlayerMaxY;
        velocity.y = 0.0f;
    }

    // Eat raises only targetSize, and the body catches up over several steps. Just the box's
    // centre and extents are replaced, which keeps the pose set above.
    if (size < targetSize) {
        size += (float)clock.Scale(0.1f);
        if (size > targetSize)
            size = targetSize;
        VEY::veyOrientedBox grown = ScaledSpeciesBox(species, size);
        playerBox.center = grown.center;
        playerBox.halfExtents = grown.halfExtents;
    }

    // The angle runs from 0, facing left, to -pi, facing right. Stopping at those ends makes the
    // player turn through the same half circle both ways.
    float turn = (float)clock.Scale(11.0f);
    if (facingLeft) {
        turnAngle += turn;
        if (turnAngle > 0.0f)
            turnAngle = 0.0f;
    } else {
        turnAngle -= turn;
        if (turnAngle < -D3DX_PI)
            turnAngle = -D3DX_PI;
    }

    float drag = Speed(frenzy, 8.1f, 9.0f);
    clock.ApproachZero(velocity.x, drag);
    clock.ApproachZero(velocity.y, drag);
}

void GameWorld::UpdateJelly(const GameClock& clock)
{
    float wobble = (float)clock.Scale(0.02f);
    if (jellyWobbleRising) {
        jellyWobble += wobble;
        if (jellyWobble > 0.005f) {
            jellyWobble = 0.005f;
            jellyWobbleRising = false;
        }
    } else {
        jellyWobble -= wobble;
        if (jellyWobble < 0.001f) {
            jellyWobble = 0.001f;
            jellyWobbleRising = true;
        }
    }
    clock.ApproachZero(jellyVelocity.x, 1.5f);
    clock.ApproachZero(jellyVelocity.y, 4.0f);

    // Relies on ApproachZero landing on exactly zero; a speed that hovered around it would never
    // bring the next push.
    if (jellyVelocity.x == 0.0f && jellyVelocity.y == 0.0f && jellyVelocity.z == 0.0f) {
        // At rest: the next push upward, tilted the way it goes.
        jellyVelocity = D3DXVECTOR3(random.RandomFloat(-3.0f, 3.0f), 4.0f, 0.0f);
        jellyTilt = (float)VEY::AngleOfTwoVectors(jellyPosition + jellyVelocity, jellyPosition);
        if (jellyVelocity.x > 0.0f)
            jellyTilt = -jellyTilt;
        bubbles.Burst(jellyPosition, jellyPosition, D3DXVECTOR3(-5.0f, -5.0f, 0.0f), D3DXVECTOR3(5.0f, -2.0f, 0.0f),
                      DetailCount(detail, 10, 30, 50));
    }

    clock.AddScaled(jellyPosition, jellyVelocity);
    jellyBox.SetPose(jellyPosition.x, jellyPosition.y, jellyPosition.z, 0.0f, 0.0f, jellyTilt);
    // Rising out at the top ends the jelly without a bonus. The return also skips the touch test
    // for it.
    if (jellyPosition.y >= 15.0f) {
        jellyActive = false;
        return;
    }
    if (!gameOver && jellyBox.Intersects(playerBox) == VEY::kVolumeOverlapping) {
        ++counters.jellyPickups;
        PlaySound(GameSound::Prize);
        // Cleared at once so that the same jelly cannot be collected again on the next step.
        jellyActive = false;
        StartJellyBonus(clock);
    }
}

void GameWorld::StartJellyBonus(const GameClock& clock)
{
    // A second jelly restarts the 30,000 milliseconds; it does not add to what is left.
    jellyBonusEnd = clock.now + kJellyBonusDuration;
    FloatingMessage message;
    message.kind = kMessageJellyBonus;
    message.position = jellyPosition;
    messages.PushBack(message);
}

// Moves each fish, drops those that have crossed the sea, then settles touches. The iterator
// advances in just one place per path, as erase already returns the next fish. In a pause nothing
// moves, but boxes and touches are still worked out.
void GameWorld::UpdateFish(const GameClock& clock)
{
    DWORD now = clock.now;
    for (auto it = fish.begin(); it != fish.end();) {
        FishRecord& other = *it;
        if (!paused) {
            if (other.species != SpeciesSchoolFish)
                UpdateTailWag(other.tailWag, other.velocity.x, clock.step, other.size);
            else
                other.tailWag.Update(clock.step);
            clock.AddScaled(other.position, other.velocity);
            if (now > other.nextBubbleTime) {
                other.nextBubbleTime = now + (DWORD)random.RandomInt(1000, 3500);
                if (detail != 0) {
                    float h = other.box.halfExtents.x;
                    D3DXVECTOR3 mouth(other.movingRight ? other.position.x + h : other.position.x - h,
                                      other.position.y, other.position.z);
                    int count = random.RandomInt(1, 5);
                    for (int i = 0; i < count; ++i)
                        bubbles.Add(mouth,
                                    D3DXVECTOR3(other.velocity.x, random.RandomFloat(1.0f, 3.0f), other.velocity.z));
                    PlaySound(GameSound::Bubble, random.RandomInt(0, 3));
                }
            }
            if (other.position.y >= kPlayerMaxY || other.position.y < kPlayerMinY)
                other.velocity.y = -other.velocity.y;
        }
        other.box.SetPose(other.position.x, other.position.y, other.position.z, 0.0f, other.turnAngle, 0.0f);

        // Only the edge ahead of the fish counts. Followers of a school start up to 1.5 beyond the
        // edge behind them and would otherwise vanish at once.
        bool left = other.movingRight ? other.position.x >= kFishEntryX : other.position.x < -kFishEntryX;
        if (left) {
            // A fish of equal size counts as larger here, although DecideTouch would let it be
            // eaten. Escapes are counted behind the menu too, against the size EnterMenu sets.
            if (other.size < size)
                ++counters.escapedSmaller;
            else
                ++counters.escapedLarger;
            it = fish.erase(it);
            continue;
        }
        if (gameOver || other.box.Intersects(playerBox) == VEY::kVolumeApart) {
            ++it;
            continue;
        }
        switch (DecideTouch(clock, other)) {
        case Touch::Eat:
            // Eat reads the fish through a reference into the list, so the erase has to come after
            // it.
            Eat(clock, other);
            it = fish.erase(it);
            break;
        case Touch::Death:
            // The fatal fish stays in the sea. GameOver sets gameOver, so the fish after it in
            // this loop are no longer tested for touches.
            GameOver(clock);
            ++it;
            break;
        case Touch::Nothing:
            ++it;
            break;
        }
    }
}

// Eating needs only overlapping boxes, while dying can also need the outlines to meet, which
// favours the player. School fish are food at whatever size: the leader's 0.009 does no harm to a
// player of 0.005. With disableColdet set or a low frame rate, the boxes alone decide.
GameWorld::Touch GameWorld::DecideTouch(const GameClock& clock, const FishRecord& other) const
{
    if (InFrenzy() || size >= other.size || other.species == SpeciesSchoolFish)
        return Touch::Eat;
    if (!disableColdet && clock.framesPerSecond >= kPreciseTouchMinFps) {
        // The boxes overlap; only the bodies' outlines coming together kill.
        VEY::veySegmentList mine, theirs;
        speciesOutline[species].Transform(mine, playerWorld);
        speciesOutline[other.species < kSpeciesCount ? other.species : 0].Transform(theirs, other.world);
        if (!mine.IsNear(theirs, kPreciseTouchTolerance))
            return Touch::Nothing;
    }
    return Touch::Death;
}

// Pays out one catch. It can add fish through MaybeSpawnSchool and SpawnFish while eaten and the
// caller's iterator are still in use, so the fish container must keep both valid across push_back,
// as std::list does.
void GameWorld::Eat(const GameClock& clock, const FishRecord& eaten)
{
    DWORD now = clock.now;
    bool frenzy = InFrenzy();
    const LevelRow& row = Level();
    ++counters.fishEaten;
    // Up to three quarters of the player's size is swallowed whole: at 0.008 a fish of 0.005 is a
    // gulp and one of 0.007 a crunch.
    bool gulp = 0.75f * size >= eaten.size;
    PlaySound(GameSound::Bite, gulp ? 1 : 0);

    DWORD points = 0;
    // School fish pay a fixed sum and stay out of the combo, the special charge and the size
    // records.
    if (eaten.species == SpeciesSchoolFish) {
        targetSize += row.growth * 0.2f;
        points = frenzy ? 300 : 200;
        if (!frenzy)
            frenzyMeter += 0.05f;
        counters.schoolPoints += points;
        // The test for a count above zero comes before the decrement, as an unsigned 0 would wrap
        // round. The step from 1 to 0 happens once, so the bonus is paid once, on top of the 200
        // or 300 for the last fish.
        if (eaten.schoolId >= 0 && (size_t)eaten.schoolId < schoolRemaining.size() &&
            schoolRemaining[eaten.schoolId] > 0 && --schoolRemaining[eaten.schoolId] == 0) {
            PlaySound(GameSound::School);
            SetScore(score + kSchoolBonus);
            targetSize += row.growth * 2.5f;
            counters.schoolPoints += kSchoolBonus;
            FloatingMessage bonus;
            bonus.kind = kMessageSchoolBonus;
            bonus.position = D3DXVECTOR3(eaten.position.x, eaten.position.y + 0.7f, eaten.position.z);
            messages.PushBack(bonus);
        }
    } else {
        MaybeSpawnSchool(clock);
        lastCatchTime = now;
        ++comboCount;
        points = CatchPoints(eaten.size);
        ++specialCharge;
        // Doubles the already rounded points: a size of 0.006 gives 887, then 1774.
        if (frenzy)
            points *= 2;
        else
            frenzyMeter += 1.0f;
        // A record of 0 means that nothing has been eaten yet, so the first fish sets both
        // records.
        if (counters.smallestEaten == 0.0f || eaten.size < counters.smallestEaten)
            counters.smallestEaten = eaten.size;
        if (counters.largestEaten == 0.0f || eaten.size > counters.largestEaten)
            counters.largestEaten = eaten.size;
        // Takes the size twice in a frenzy, so that the sum times kPointsPerSize follows the
        // points paid, apart from the dropped fractions.
        counters.eatenSizeSum += frenzy ? 2.0 * eaten.size : eaten.size;
        targetSize += row.growth;
        if (random.RandomInt(1, 100) <= 30)
            SpawnFish(clock);
    }
    SetScore(score + points);

    // Bite words are kept in screen coordinates, so the place is projected once, at the moment of
    // the bite.
    D3DXVECTOR3 screen = events.ProjectToScreen(eaten.position);
    BiteWord word;
    word.x = screen.x;
    word.y = screen.y;
    word.depth = screen.z;
    word.crunch = gulp ? 0 : 1;
    word.end = now + 500;
    biteWords.PushBack(word);

    // A kind of 0 would read as the school bonus.
    if (points > 0) {
        FloatingMessage message;
        message.kind = (int)points;
        message.position = D3DXVECTOR3(eaten.position.x, eaten.position.y + 0.45f, eaten.position.z);
        messages.PushBack(message);
    }
    if (detail != 0) {
        const D3DXVECTOR3& v = eaten.velocity;
        bubbles.Burst(eaten.position, eaten.position, D3DXVECTOR3(v.x, -2.0f, v.z),
                      D3DXVECTOR3(5.0f * v.x, 0.0f, 5.0f * v.z), 10);
    }
}

void GameWorld::GameOver(const GameClock& clock)
{
    // A combo still open at death is dropped without a bonus.
    lastCatchTime = 0;
    comboCount = 0;
    // The field changes its meaning here, from the start time to the length in seconds: 95,000
    // milliseconds become 95. A second call in the same round would subtract from that length, so
    // callers must test gameOver first.
    counters.roundStart = (clock.now - counters.roundStart) / 1000;
    bubbles.Burst(position, position, D3DXVECTOR3(-20.0f, -10.0f, -10.0f), D3DXVECTOR3(20.0f, 5.0f, 10.0f),
                  DetailCount(detail, 100, 200, 300));
    gameOver = true;
    PlaySound(GameSound::GameOver);
    // The event comes last, so the listener finds the round closed and its length final. The
    // counters are sealed only afterwards, when Update ends.
    events.OnGameOver();
}

bool GameWorld::SpecialMove(const GameClock& clock)
{
    if (gameOver || specialCharge < kSpecialChargeReady || paused)
        return false;
    PlaySound(GameSound::Away);
    ++counters.specialUses;
    specialCharge = 0;
    float near = facingLeft ? 5.0f : -5.0f;
    float far = facingLeft ? 15.0f : -15.0f;
    bubbles.Burst(position, position, D3DXVECTOR3(near, 1.0f, 0.0f), D3DXVECTOR3(far, -3.0f, 0.0f),
                  DetailCount(detail, 10, 30, 40));
    specialOverlay.Start(clock.now);
    for (FishRecord& other : fish) {
        // Turns round only fish heading for the player; those swimming away, or exactly level in
        // x, keep their course.
        bool towards = (other.position.x < position.x && other.movingRight) ||
                       (other.position.x > position.x && !other.movingRight);
        if (!towards)
            continue;
        other.velocity.x = -other.velocity.x;
        other.movingRight = !other.movingRight;
        // From -pi this gives 0, and from 0 it gives pi, which faces the same way as -pi.
        other.turnAngle += D3DX_PI;
        other.world = FishWorld(other.size, other.turnAngle, other.position);
    }
    // This runs outside Update, so it has to seal the cleared charge and the raised count itself.
    SealCounters();
    return true;
}

// Meaningful only between steps; in the middle of Update the values may have changed since the
// last seal.
bool GameWorld::CheckCounters()
{
    return guard.Check(counters, score, level, specialCharge);
}

// Neither seals nor formats: Update does both at its end, and a caller outside Update must see to
// them itself.
void GameWorld::SetScore(DWORD value)
{
    score = value;
    scoreChanged = true;
}

// Belongs after the last change to the four values, or the next check would meet a state that was
// never sealed.
void GameWorld::SealCounters()
{
    guard.Seal(counters, score, level, specialCharge);
}
