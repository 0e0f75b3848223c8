/*
 * Plays short scripted rounds on a GameWorld and checks its rules for touching, scoring, combos,
 * frenzy, jelly, special move, levels and cheating counters. A test starts a round, sets fields or
 * places fish by hand, and then calls Step, which moves the clock on by 20 ms and runs the world
 * once. Afterwards it reads the world's state, its counters and the sounds and game overs recorded
 * in events. Starting a round resets much of this, so a test's own settings have to come after it.
 * Many expectations depend on the order of work inside one step and on whether a time limit
 * includes its last millisecond.
 */
#include "ChompaTestWorld.h"

#include "chompa/GameScoring.h"

#include <cmath>

using ChompaTest::WorldFixture;

namespace {

// Nothing means that the fish stays in the world and the round goes on, although the boxes
// overlap.
enum class Outcome { Eaten, Nothing, Death };

// One meeting of player and fish. The sizes, the species, the frenzy, the collision setting and
// the frame rate all have a say in the outcome, so each case states them all.
struct TouchCase {
    const char* what;
    float playerSize;
    float fishSize;
    DWORD fishSpecies;
    float dx; // the fish's offset from the player along x
    bool frenzy;
    bool disableColdet;
    double fps;
    Outcome expected;
};

} // namespace

class TouchTest : public WorldFixture, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchTest, DecidesBetweenEatingNothingAndDeath)
{
    const TouchCase& c = GetParam();
    StartQuietRound(0, c.playerSize);
    world->disableColdet = c.disableColdet;
    // The frame rate chooses the test for a larger fish. At 50 and above the outlines are
    // compared, below that the boxes alone decide: the same pair 0.8 apart gives Nothing at 50 and
    // Death at 49. disableColdet chooses the boxes at any rate.
    clock.framesPerSecond = c.fps;
    // A frenzy lasts as long as its end lies ahead, so setting the end is enough to be in one.
    if (c.frenzy)
        world->frenzyEnd = clock.now + 6000;
    PlaceFish(c.fishSpecies, c.fishSize, D3DXVECTOR3(c.dx, 8, 0));
    // Each case must begin with overlapping boxes, or it would say nothing about the rule that
    // follows. At sizes 0.01 and 0.012 the half widths add up to 0.6 + 0.72 = 1.32, so an offset
    // of 0.8 overlaps, while the outlines reach only 0.12 + 0.144 = 0.264 and stay apart.
    ASSERT_EQ(world->fish.back().box.Intersects(world->playerBox), VEY::kVolumeOverlapping) << c.what;

    Step();
    switch (c.expected) {
    case Outcome::Eaten:
        EXPECT_TRUE(world->fish.empty()) << c.what;
        EXPECT_EQ(world->counters.fishEaten, 1u) << c.what;
        EXPECT_FALSE(world->gameOver) << c.what;
        break;
    case Outcome::Nothing:
        EXPECT_EQ(world->fish.size(), 1u) << c.what;
        EXPECT_FALSE(world->gameOver) << c.what;
        break;
    case Outcome::Death:
        EXPECT_TRUE(world->gameOver) << c.what;
        EXPECT_EQ(events.gameOvers, 1) << c.what;
        EXPECT_EQ(events.Count(GameSound::GameOver), 1) << c.what;
        // The fish that ends the round must not be counted as a catch as well.
        EXPECT_EQ(world->counters.fishEaten, 0u) << c.what;
        break;
    }
}

// Box half widths: 0.6 for the player of 0.01, 0.72 for a fish of 0.012; the outlines
// reach 0.1 and 0.12 (0.12 and 0.144 along the spine).
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchTest,
    ::testing::Values(
        TouchCase{"equal size is eaten", 0.005f, 0.005f, 1, 0.1f, false, false, 60, Outcome::Eaten},
        TouchCase{"slightly smaller is eaten", 0.01f, 0.0092f, 1, 0.1f, false, false, 60, Outcome::Eaten},
        TouchCase{"larger, fast collision: the boxes decide", 0.01f, 0.012f, 1, 0.8f, false, true, 60, Outcome::Death},
        TouchCase{"larger, precise: bodies apart", 0.01f, 0.012f, 1, 0.8f, false, false, 60, Outcome::Nothing},
        TouchCase{"larger, precise: bodies touch", 0.01f, 0.012f, 1, 0.1f, false, false, 60, Outcome::Death},
        TouchCase{"larger, precise at exactly 50 fps", 0.01f, 0.012f, 1, 0.8f, false, false, 50, Outcome::Nothing},
        TouchCase{"larger, below 50 fps the boxes decide", 0.01f, 0.012f, 1, 0.8f, false, false, 49, Outcome::Death},
        TouchCase{"larger in a frenzy is eaten", 0.01f, 0.05f, 1, 0.8f, true, true, 60, Outcome::Eaten},
        TouchCase{"a larger school fish is eaten", 0.003f, 0.009f, 4, 0.1f, false, true, 60, Outcome::Eaten}));

TEST_F(WorldFixture, BiteWordAndSoundFollowTheSizeRatio)
{
    // The ratio of fish to player is 0.7, 0.8 and 1.0 here. The change to the crunching word and
    // the other bite sound comes above 0.7 and no later than 0.8.
    struct Case {
        float fishSize;
        int variant;
        DWORD crunch;
    } cases[] = {{0.007f, 1, 0}, {0.008f, 0, 1}, {0.01f, 0, 1}};
    for (const Case& c : cases) {
        StartQuietRound(0, 0.01f);
        // The same world serves all the cases, and the count below has to be that of this one
        // bite.
        world->biteWords.Clear();
        PlaceFish(1, c.fishSize, D3DXVECTOR3(0.1f, 8, 0));
        Step();
        ASSERT_EQ(world->biteWords.GetCount(), 1u);
        EXPECT_EQ(world->biteWords.GetHead()->value.crunch, c.crunch) << c.fishSize;
        EXPECT_EQ(world->biteWords.GetHead()->value.end, clock.now + 500);
        bool found = false;
        // A catch can cause other sounds too, so the list is searched for the bite instead of
        // taking its first entry.
        for (const auto& played : events.sounds)
            found = found || (played.sound == GameSound::Bite && played.variant == c.variant);
        EXPECT_TRUE(found) << c.fishSize;
    }
}

TEST_F(WorldFixture, PointsOfACatch)
{
    // The points are cut to a whole number before they are doubled: 887 x 2 = 1774, whereas
    // doubling 887.526 first would give 1775.
    struct Case {
        float size;
        bool frenzy;
        DWORD points;
        const char* text;
    } cases[] = {
        // 0.006 x 147921 = 887.526; doubled in a frenzy.
        {0.006f, false, 887, "+887"},
        {0.006f, true, 1774, "+1,774"},
        {0.005f, false, 739, "+739"},
    };
    for (const Case& c : cases) {
        StartQuietRound(0, c.size);
        if (c.frenzy)
            world->frenzyEnd = clock.now + 6000;
        PlaceFish(2, c.size, D3DXVECTOR3(0.1f, 8, 0));
        Step();
        EXPECT_EQ(world->score, c.points) << c.text;
        ASSERT_NE(world->messages.GetTail(), nullptr);
        const FloatingMessage& message = world->messages.GetTail()->value;
        EXPECT_EQ(message.kind, (int)c.points);
        // The message appears 0.45 above the height of 8 at which the fish was caught.
        EXPECT_FLOAT_EQ(message.position.y, 8.45f);
        EXPECT_EQ(LookOfMessage(message.kind, c.frenzy).text, c.text);
        EXPECT_EQ("+" + world->scoreText, c.text);
        EXPECT_EQ(world->specialCharge, 1u);
        EXPECT_EQ(world->comboCount, 1u);
        EXPECT_EQ(world->frenzyMeter > 0.9f, !c.frenzy) << "a catch fills the meter only outside a frenzy";
        // The size sum doubles along with the points, so a fish of 0.006 adds 0.012 to it in a
        // frenzy.
        EXPECT_DOUBLE_EQ(world->counters.eatenSizeSum, (c.frenzy ? 2.0 : 1.0) * c.size);
        EXPECT_FLOAT_EQ(world->targetSize, c.size + kLevelTable[0].growth);
    }
}

TEST_F(WorldFixture, SchoolBonusComesOnceOnTheFifteenth)
{
    StartQuietRound(0, 0.01f);
    // The entry at index 0 is the school that the fish below name in their last argument; it holds
    // how many of them are still to be caught.
    world->schoolRemaining.push_back(15);
    // The fish lie between x = -0.3 and 0.4, within the player's half width of 0.6, so a single
    // step catches all fifteen.
    for (int i = 0; i < 15; ++i)
        PlaceFish(SpeciesSchoolFish, 0.0035f, D3DXVECTOR3(0.05f * i - 0.3f, 8, 0), false, 0);
    Step();
    EXPECT_TRUE(world->fish.empty());
    EXPECT_EQ(world->counters.fishEaten, 15u);
    // 15 x 200 + 20,000.
    EXPECT_EQ(world->score, 23000u);
    // The points of school fish and their bonus are also summed apart from the score; in this
    // round they are all there is.
    EXPECT_EQ(world->counters.schoolPoints, 23000u);
    EXPECT_EQ(events.Count(GameSound::School), 1);
    EXPECT_EQ(world->schoolRemaining[0], 0u);
    int bonusMessages = 0;
    for (auto* node = world->messages.GetHead(); node; node = node->next)
        bonusMessages += node->value.kind == kMessageSchoolBonus ? 1 : 0;
    EXPECT_EQ(bonusMessages, 1);
    EXPECT_EQ(world->specialCharge, 0u) << "school fish do not charge the special move";
    EXPECT_EQ(world->comboCount, 0u) << "nor take part in combos";
    EXPECT_NEAR(world->frenzyMeter, 15 * 0.05f, 1e-5) << "an empty meter does not decay below 0 first";

    // A straggler of the finished school gives its points and no second bonus.
    PlaceFish(SpeciesSchoolFish, 0.0035f, D3DXVECTOR3(0, 8, 0), false, 0);
    Step();
    EXPECT_EQ(world->score, 23200u);
    EXPECT_EQ(events.Count(GameSound::School), 1);
    // The number left is unsigned, so a straggler must leave it at 0: counting down once more
    // would wrap it round to a huge value.
    EXPECT_EQ(world->schoolRemaining[0], 0u);
}

TEST_F(WorldFixture, ComboOfThreeEndsWithItsBonus)
{
    StartQuietRound(0, 0.01f);
    DWORD first = clock.now;
    DWORD catchPoints = 0;
    for (int i = 0; i < 3; ++i) {
        // Catches follow each other 900 ms apart, within the 1000 ms that keep a combo alive.
        while (clock.now < first + 900 * i)
            Step();
        PlaceFish(1, 0.005f, D3DXVECTOR3(0, 8, 0));
        Step();
        catchPoints += CatchPoints(0.005f);
    }
    DWORD third = world->lastCatchTime;
    EXPECT_EQ(world->comboCount, 3u);
    // Stops one step short of the limit, at 980 ms after the third catch. The next step lands on
    // 1000 ms exactly, and that already ends the combo.
    while (clock.now + 20 < third + 1000)
        Step();
    EXPECT_EQ(world->comboCount, 3u) << "still running 1000 ms after the third catch less a step";
    Step();
    EXPECT_EQ(world->comboCount, 0u);
    // 1200 x 3 + 150 x 6.
    EXPECT_EQ(world->score, catchPoints + 4500);
    EXPECT_EQ(world->counters.combos, 1u);
    EXPECT_EQ(world->counters.comboFish, 3u);
    EXPECT_EQ(world->counters.longestCombo, 3u);
    EXPECT_EQ(world->counters.comboBonusSum, 4500u);
    // Of the bonus of 4500, the part that grows with the square of the length is also kept by
    // itself: 150 x 6 = 900.
    EXPECT_EQ(world->counters.comboTrianglePoints, 900u);
    ASSERT_NE(world->messages.GetTail(), nullptr);
    EXPECT_EQ(world->messages.GetTail()->value.kind, -5);
    EXPECT_EQ(LookOfMessage(-5, false).text, "3x COMBO! +4,500");
    bool comboSound = false;
    for (const auto& played : events.sounds)
        comboSound = comboSound || (played.sound == GameSound::Combo && played.variant == 0);
    EXPECT_TRUE(comboSound);
}

TEST_F(WorldFixture, ComboEndsBeforeTheCatchOfTheSameStep)
{
    StartQuietRound(0, 0.01f);
    PlaceFish(1, 0.005f, D3DXVECTOR3(0, 8, 0));
    Step();
    PlaceFish(1, 0.005f, D3DXVECTOR3(0, 8, 0));
    Step();
    ASSERT_EQ(world->comboCount, 2u);
    // Brings the clock to 980 ms after the second catch, so that the end of the combo and the next
    // catch fall into the same step.
    while (clock.now + 20 < world->lastCatchTime + 1000)
        Step();
    PlaceFish(1, 0.005f, D3DXVECTOR3(0, 8, 0));
    Step();
    // Were the catch handled first, it would make the combo three long and earn a bonus. The limit
    // is checked before the fish, so the count starts again at 1.
    EXPECT_EQ(world->comboCount, 1u) << "the combo of two ended silently, the catch began a new one";
    EXPECT_EQ(world->counters.combos, 0u);
    EXPECT_EQ(events.Count(GameSound::Combo), 0);
}

TEST_F(WorldFixture, FrenzyStartsTheStepAfterTheMeterFillsAndEndsAfterSixSeconds)
{
    StartQuietRound(0, 0.01f);
    world->frenzyMeter = 4.9f;
    PlaceFish(1, 0.005f, D3DXVECTOR3(0, 8, 0));
    Step();
    // The meter loses 0.005 in the step and gains 1 for the catch: 4.9 - 0.005 + 1 = 5.895. It is
    // full now, but the check for that has already passed in this step, so the frenzy has to wait
    // for the next one.
    EXPECT_NEAR(world->frenzyMeter, 4.9f - 0.005f + 1.0f, 1e-5);
    EXPECT_FALSE(world->InFrenzy());
    Step();
    ASSERT_TRUE(world->InFrenzy());
    DWORD started = clock.now;
    EXPECT_EQ(world->frenzyEnd, started + 6000);
    EXPECT_EQ(world->counters.frenzyCount, 1u);
    EXPECT_EQ(events.Count(GameSound::FrenzyOn), 1);
    EXPECT_EQ(world->frenzyOverlay.GetPhase(), Overlay::ZoomIn);
    // The first bubbles of the frenzy are due at once.
    EXPECT_EQ(world->nextBubbleTime, started);

    float meter = world->frenzyMeter;
    PlaceFish(1, 0.005f, D3DXVECTOR3(0, 8, 0));
    Step();
    EXPECT_LT(world->frenzyMeter, meter) << "catches in a frenzy add nothing; the meter decays";

    // Ends with the clock exactly on the frenzy's end. Unlike a combo, which is over when its
    // limit is reached, a frenzy still holds at that moment and stops one step later.
    while (clock.now < started + 6000)
        Step();
    EXPECT_TRUE(world->InFrenzy()) << "now equal to the end still counts";
    Step();
    EXPECT_FALSE(world->InFrenzy());
    EXPECT_EQ(world->frenzyMeter, 0.0f);
    EXPECT_EQ(events.Count(GameSound::FrenzyOff), 1);
    EXPECT_EQ(world->counters.frenzyCount, 1u);
}

TEST_F(WorldFixture, SwimSpeedLimits)
{
    struct Case {
        bool frenzy;
        float limit;
    } cases[] = {{false, 5.1f}, {true, 6.1f}};
    for (const Case& c : cases) {
        StartQuietRound(0, 0.01f);
        world->position = D3DXVECTOR3(-5, 8, 0);
        float highest = 0.0f;
        for (int i = 0; i < 40; ++i) {
            if (c.frenzy)
                world->frenzyEnd = clock.now + 6000;
            world->swimRight = true;
            // Putting the player back before each step keeps the wall from stopping it, so the
            // speed can climb to its limit.
            world->position.x = -5;
            Step();
            highest = std::max(highest, world->velocity.x);
        }
        // Without a lower bound a player that hardly moves would pass as well; 4.9 shows that it
        // really gets up to speed.
        EXPECT_GT(highest, 5.1f - 0.2f) << c.frenzy;
        EXPECT_LE(highest, c.limit) << c.frenzy;
        EXPECT_FALSE(world->facingLeft);
    }
}

TEST_F(WorldFixture, PlayerStaysInsideTheWalls)
{
    StartQuietRound(0, 0.01f);
    // 200 steps are 4 s, enough to reach the corner and keep pushing against it. The position has
    // to end exactly on the limits, not merely near them.
    for (int i = 0; i < 200; ++i) {
        world->swimLeft = world->swimUp = true;
        world->swimRight = world->swimDown = false;
        Step();
    }
    EXPECT_EQ(world->position.x, kPlayerMinX);
    EXPECT_EQ(world->position.y, kPlayerMaxY);
    EXPECT_EQ(world->turnAngle, 0.0f) << "facing left turns the fish to angle 0";
    for (int i = 0; i < 200; ++i) {
        world->swimLeft = world->swimUp = false;
        world->swimRight = world->swimDown = true;
        Step();
    }
    EXPECT_EQ(world->position.x, kPlayerMaxX);
    EXPECT_EQ(world->position.y, kPlayerMinY);
    EXPECT_FLOAT_EQ(world->turnAngle, -D3DX_PI);
}

TEST_F(WorldFixture, GrowthApproachesTheTargetAndResizesTheBox)
{
    StartQuietRound(0, 0.01f);
    world->targetSize = 0.0105f;
    Step();
    // 0.1 per second for 0.02 s would overshoot; it stops at the target.
    EXPECT_FLOAT_EQ(world->size, 0.0105f);
    // The box has to follow the size in the same step, since touching is judged by it. The half
    // width of 0.6 at size 0.01 becomes 0.63 at 0.0105.
    EXPECT_FLOAT_EQ(world->playerBox.halfExtents.x, kSpeciesMeshExtents[0].x / 2 * 0.0105f);
}

TEST_F(WorldFixture, LevelEightIsTheLast)
{
    StartQuietRound();
    world->score = 3000000;
    world->CheckCounters();
    // A step raises the level by one at most, so seven steps would do for the way from 0 to 7; the
    // rest show that nothing rises beyond that.
    Step(30);
    EXPECT_EQ(world->level, kLevelCount - 1);
    EXPECT_EQ(events.Count(GameSound::LevelUp), 7) << "one level a step, seven rises in all";
    // Even the largest score a DWORD can hold must not carry the level past the end of the level
    // table.
    world->score = 0xFFFFFFFFu;
    Step(5);
    EXPECT_EQ(world->level, kLevelCount - 1);
}

TEST_F(WorldFixture, LevelRisesAtItsScore)
{
    StartQuietRound();
    // The limit itself belongs to the higher level: 14,999 stays at 0 and 15,000 rises to 1.
    world->score = 14999;
    Step();
    EXPECT_EQ(world->level, 0u);
    world->score = 15000;
    Step();
    EXPECT_EQ(world->level, 1u);
    EXPECT_EQ(world->levelUpOverlay.GetPhase(), Overlay::ZoomIn);
}

TEST_F(WorldFixture, JellyComesNoSoonerThanAMinuteAfterAPause)
{
    StartQuietRound();
    world->nextJellyTime = clock.now + 20000;
    // Two minutes with the console open.
    for (int i = 0; i < 6000; ++i) {
        // Each paused step sets the jelly's time to a minute from then. The 20 s set above
        // therefore run out without a jelly, and the wait starts at the last paused step.
        Step(1, true);
        ASSERT_FALSE(world->jellyActive);
    }
    ASSERT_TRUE(world->paused);
    DWORD lastPaused = clock.now;
    world->paused = false;
    DWORD appeared = 0;
    // 4000 steps are 80 s, more than the minute expected, so the loop also ends when no jelly
    // comes.
    for (int i = 0; i < 4000 && !appeared; ++i) {
        Step();
        if (world->jellyActive)
            appeared = clock.now;
    }
    ASSERT_NE(appeared, 0u);
    EXPECT_GE(appeared, lastPaused + 60000);
    // The jelly can be late by one step, because its time is only looked at once every 20 ms.
    EXPECT_LE(appeared, lastPaused + 60000 + 20);
}

TEST_F(WorldFixture, JellyRisesInPushesAndIsCaught)
{
    StartQuietRound(0, 0.01f);
    // On the menu nobody catches it.
    world->gameOver = true;
    world->SpawnJelly();
    EXPECT_FLOAT_EQ(world->jellyPosition.y, 3.0f);
    Step();
    EXPECT_EQ(world->jellyVelocity.y, 4.0f) << "at rest it gets a push straight away";
    // It leaves the water at 15 unless it is caught.
    int steps = 0;
    // The bound on the steps keeps a jelly that never leaves from hanging the test.
    while (world->jellyActive && steps++ < 5000)
        Step();
    EXPECT_FALSE(world->jellyActive);
    EXPECT_GE(world->jellyPosition.y, 15.0f);
    EXPECT_EQ(world->counters.jellyPickups, 0u);

    world->gameOver = false;
    world->SpawnJelly();
    world->jellyPosition = world->position;
    Step();
    EXPECT_FALSE(world->jellyActive);
    EXPECT_EQ(world->counters.jellyPickups, 1u);
    EXPECT_EQ(events.Count(GameSound::Prize), 1);
    EXPECT_EQ(world->jellyBonusEnd, clock.now + 30000);
    EXPECT_EQ(world->messages.GetTail()->value.kind, kMessageJellyBonus);
    // Another jelly caught in the next 30 s would extend the bonus, so the next one is put far
    // off.
    world->nextJellyTime = clock.now + 100000000;
    // 1500 steps of 20 ms end exactly on the bonus's end, and by then it has been cleared to 0.
    Step(1500);
    EXPECT_EQ(world->jellyBonusEnd, 0u) << "the bonus is over after 30 s";
}

TEST_F(WorldFixture, SpecialMoveNeedsAFullCharge)
{
    // The move needs a charge of 25. More than that is used up whole, so 30 also falls to 0, while
    // a refused move leaves the charge as it was.
    struct Case {
        DWORD charge;
        bool paused;
        bool gameOver;
        bool fires;
    } cases[] = {{24, false, false, false}, {25, false, false, true}, {30, false, false, true},
                 {25, true, false, false},  {40, false, true, false}};
    for (const Case& c : cases) {
        StartQuietRound(0, 0.01f);
        // The world is shared by the cases, so an overlay still zooming from the case before would
        // look like a move that fired.
        world->specialOverlay = Overlay(300);
        world->specialCharge = c.charge;
        world->paused = c.paused;
        world->gameOver = c.gameOver;
        EXPECT_EQ(world->SpecialMove(clock), c.fires) << c.charge;
        EXPECT_EQ(world->specialCharge, c.fires ? 0u : c.charge);
        EXPECT_EQ(world->counters.specialUses, c.fires ? 1u : 0u);
        EXPECT_EQ(events.Count(GameSound::Away), c.fires ? 1 : 0);
        EXPECT_EQ(world->specialOverlay.GetPhase(), c.fires ? Overlay::ZoomIn : Overlay::Idle);
    }
}

TEST_F(WorldFixture, SpecialMoveTurnsTheFishComingTowardsThePlayer)
{
    StartQuietRound(0, 0.01f);
    // A fish turns when it swims towards the player's x of 0. One that swims away, or is level
    // with the player, keeps its course.
    struct Case {
        float x;
        bool movingRight;
        bool turns;
    } cases[] = {{-3, true, true}, {-3, false, false}, {3, false, true}, {3, true, false}, {0, true, false}};
    for (const Case& c : cases) {
        FishRecord& fish = PlaceFish(1, 0.02f, D3DXVECTOR3(c.x, 12, 0), c.movingRight);
        fish.velocity.x = c.movingRight ? 2.0f : -2.0f;
    }
    world->specialCharge = 25;
    ASSERT_TRUE(world->SpecialMove(clock));
    // The fish are read back in the order they were placed, which pairs each one with its case.
    size_t i = 0;
    for (const FishRecord& fish : world->fish) {
        const Case& c = cases[i++];
        EXPECT_EQ(fish.movingRight, c.movingRight != c.turns) << c.x;
        EXPECT_EQ(fish.velocity.x > 0, fish.movingRight) << c.x;
        // Turning adds half a circle to whatever the angle was. A fish heading right goes from -pi
        // to 0, but one heading left goes from 0 to pi, not to the -pi of a fish that came in
        // heading right.
        float angle = (c.movingRight ? -D3DX_PI : 0.0f) + (c.turns ? D3DX_PI : 0.0f);
        EXPECT_FLOAT_EQ(fish.turnAngle, angle) << c.x;
    }
}

TEST_F(WorldFixture, EscapesAreCountedBySizeOverEveryRound)
{
    StartQuietRound(0, 0.01f);
    quiet = false;
    // At speed 4 a step covers 0.08, which takes the fish from 10.99 to 11.07 and past the edge at
    // 11. The other one leaves on the left in the same way. Both swim well above or below the
    // player, so neither is caught.
    FishRecord& larger = PlaceFish(1, 0.02f, D3DXVECTOR3(10.99f, 12, 0), true);
    larger.velocity.x = 4.0f;
    FishRecord& smaller = PlaceFish(1, 0.005f, D3DXVECTOR3(-10.99f, 5.5f, 0), false);
    smaller.velocity.x = -4.0f;
    Step();
    EXPECT_TRUE(world->fish.empty());
    EXPECT_EQ(world->counters.escapedLarger, 1u);
    EXPECT_EQ(world->counters.escapedSmaller, 1u);
    StartQuietRound(0, 0.01f);
    EXPECT_EQ(world->counters.escapedLarger, 1u) << "a new round keeps the escape counters";
    EXPECT_EQ(world->counters.escapedSmaller, 1u);
}

TEST_F(WorldFixture, DeathEndsTheRound)
{
    StartQuietRound(0, 0.01f);
    DWORD started = world->counters.roundStart;
    world->disableColdet = true;
    // Three seconds of play give the round a length that can be told from 0.
    Step(150);
    world->comboCount = 2;
    world->lastCatchTime = clock.now;
    PlaceFish(1, 0.05f, D3DXVECTOR3(0, 8, 0));
    Step();
    ASSERT_TRUE(world->gameOver);
    // When the round ends, roundStart changes its meaning: until then it is the clock time of the
    // start in milliseconds, afterwards the length of the round in whole seconds. The 151 steps
    // here last 3020 ms and give 3.
    EXPECT_EQ(world->counters.roundStart, (clock.now - started) / 1000);
    EXPECT_EQ(world->comboCount, 0u) << "a running combo is lost";
    EXPECT_EQ(world->lastCatchTime, 0u);
    EXPECT_EQ(world->bubbles.GetBubbles().GetCount() >= 300u, true);
    // On the menu the fish swim on and touch nothing.
    PlaceFish(1, 0.05f, world->position);
    Step(10);
    EXPECT_EQ(events.gameOvers, 1);
}

TEST_F(WorldFixture, FishSpawnedInAStepCarryTheirWorldMatrix)
{
    StartQuietRound(0, 0.01f);
    world->SpawnFish(clock);
    world->SpawnFish(clock);
    for (const FishRecord& fish : world->fish) {
        D3DXMATRIX expected = GameWorld::FishWorld(fish.size, fish.turnAngle, fish.position);
        EXPECT_TRUE(fish.world == expected);
        // No fish of the player's own species comes in.
        EXPECT_NE(fish.species, world->species);
        // A fish starts at the edge it swims away from, so it crosses the whole scene.
        EXPECT_EQ(fish.position.x, fish.movingRight ? -11.0f : 11.0f);
    }
}

TEST_F(WorldFixture, LargeFishTouchingInItsFirstStepIsJudgedWhereItIs)
{
    // A grown player at the wall reaches a fish that has just come in; the outline test
    // must use where the new fish is, before any frame has drawn it.
    world->StartGame(clock, 0);
    world->level = kLevelCount - 1;
    // Nothing else may come in during the step, or another fish could be the one that ends the
    // round.
    world->nextFishTime = clock.now + 100000000;
    world->nextJellyTime = clock.now + 100000000;
    // An X as long as the fish, so the outlines of two fish side by side cross.
    VEY::veySegmentList cross;
    cross.PushBack(VEY::veySegment(D3DXVECTOR3(-60, -10, 0), D3DXVECTOR3(60, 10, 0)));
    cross.PushBack(VEY::veySegment(D3DXVECTOR3(-60, 10, 0), D3DXVECTOR3(60, -10, 0)));
    for (DWORD s = 0; s < kSpeciesCount; ++s)
        world->SetSpeciesShape(s, world->speciesOrientedBox[s], cross);
    world->size = 0.06f;
    const FishRecord* newcomer = nullptr;
    // Size and species are drawn at random, so fish are spawned until one is larger than the
    // player. Clearing the list each time leaves the newcomer as the only fish, and with no spawn
    // after it the pointer stays valid.
    for (int tries = 0; tries < 100 && !newcomer; ++tries) {
        world->fish.clear();
        world->SpawnFish(clock);
        if (world->fish.back().size > world->size)
            newcomer = &world->fish.back();
    }
    ASSERT_NE(newcomer, nullptr);
    float wall = newcomer->movingRight ? kPlayerMinX : kPlayerMaxX;
    world->turnAngle = 0;
    SetPlayer(D3DXVECTOR3(wall, newcomer->position.y, 0), 0.06f);
    // These two settings choose the outline test; with the boxes alone the round would end
    // wherever the outlines were.
    world->disableColdet = false;
    clock.framesPerSecond = 60;
    ASSERT_EQ(newcomer->box.Intersects(world->playerBox), VEY::kVolumeOverlapping)
        << newcomer->position.x << " " << newcomer->size << " " << newcomer->species;
    Step();
    EXPECT_TRUE(world->gameOver);
}

TEST_F(WorldFixture, MenuKeepsTheSceneMovingWithoutThePlayer)
{
    // No round has been started, so the world is still on the menu, and 500 steps show 10 s of it.
    Step(500);
    EXPECT_TRUE(world->gameOver);
    EXPECT_FALSE(world->fish.empty()) << "fish keep coming on the menu";
    EXPECT_EQ(world->score, 0u);
    EXPECT_EQ(world->counters.fishEaten, 0u);
    // The line starts at 1480 and has to be below 1480 - 1990 = -510 after those 10 s.
    EXPECT_LT(world->tickerX, 1480.0f - 199.0f * 10.0f) << "the credits line scrolls";
    EXPECT_EQ(events.Count(GameSound::Ocean), 1);
    EXPECT_TRUE(events.sounds.front().loop);
    world->creditsShown = true;
    float x = world->tickerX;
    Step(10);
    EXPECT_EQ(world->tickerX, x) << "not while the credits are shown";
}

TEST_F(WorldFixture, PauseFreezesTheRoundButNotTheClockwork)
{
    StartQuietRound(0, 0.01f);
    FishRecord& fish = PlaceFish(1, 0.005f, D3DXVECTOR3(4, 12, 0));
    fish.velocity.x = -1.0f;
    world->velocity = D3DXVECTOR3(2, 0, 0);
    // The fish and the player both have a speed, so they would move if the pause did not hold
    // them.
    world->paused = true;
    DWORD frame = world->causticFrame;
    Step(50);
    EXPECT_EQ(world->fish.front().position.x, 4.0f);
    EXPECT_EQ(world->position.x, 0.0f);
    EXPECT_NE(world->causticFrame, frame);
    // The jelly's time moves along with the clock for as long as the pause lasts.
    EXPECT_EQ(world->nextJellyTime, clock.now + 60000);
}

TEST_F(WorldFixture, LongRandomPlayKeepsTheRulesAndIsNeverFlagged)
{
    StartQuietRound();
    world->nextFishTime = clock.now;
    world->nextJellyTime = clock.now + 1000;
    world->disableColdet = true;
    quiet = false;
    // The fixed seed makes every run press the same keys, so a failure can be repeated.
    VEY::veyRandom keys(DWORD(7));
    for (int i = 0; i < 15000 && !world->gameOver; ++i) {
        // The four low bits of one number are the four keys, so opposite keys can be down
        // together.
        DWORD k = keys.RandInt(15);
        world->swimLeft = k & 1;
        world->swimRight = k & 2;
        world->swimUp = k & 4;
        world->swimDown = k & 8;
        // Using the move whenever it is charged brings its counters into the check as well.
        if (world->specialCharge >= 25)
            world->SpecialMove(clock);
        Step();
        ASSERT_GE(world->position.x, kPlayerMinX);
        ASSERT_LE(world->position.x, kPlayerMaxX);
        ASSERT_GE(world->position.y, kPlayerMinY);
        ASSERT_LE(world->position.y, kPlayerMaxY);
        ASSERT_LE(world->size, world->targetSize);
        // Asking after each step names the first one at which the counters no longer agree; the
        // flag stays set, so a check at the end alone would not show when it happened.
        ASSERT_FALSE(world->IsRoundFlagged()) << "step " << i;
    }
    EXPECT_TRUE(world->CheckCounters());
}

TEST_F(WorldFixture, CountersChangedBehindTheRulesFlagTheRound)
{
    // Each case changes a single value and leaves the others alone, so they no longer agree. The
    // lambdas capture nothing, which lets them be stored as plain function pointers.
    struct Case {
        const char* what;
        void (*tamper)(GameWorld&);
    } cases[] = {
        {"score", [](GameWorld& w) { w.score += 100000; }},
        {"fish eaten", [](GameWorld& w) { ++w.counters.fishEaten; }},
        {"size sum", [](GameWorld& w) { w.counters.eatenSizeSum += 1.0; }},
        {"charge", [](GameWorld& w) { w.specialCharge = 25; }},
        {"largest", [](GameWorld& w) { w.counters.largestEaten = 1.0f; }},
    };
    for (const Case& c : cases) {
        StartQuietRound();
        Step();
        // The round has to be unflagged before the change, or the flag found later would prove
        // nothing.
        ASSERT_FALSE(world->IsRoundFlagged());
        c.tamper(*world);
        EXPECT_FALSE(world->CheckCounters()) << c.what;
        // CheckCounters notices the change at once; the step after it shows that the flag outlives
        // the check.
        Step();
        EXPECT_TRUE(world->IsRoundFlagged()) << c.what << " stays flagged";
        StartQuietRound();
        EXPECT_FALSE(world->IsRoundFlagged()) << "a new round starts clean";
    }
}

TEST_F(WorldFixture, StartGameResetsTheRound)
{
    StartQuietRound();
    world->score = 5000;
    world->level = 3;
    world->specialCharge = 20;
    world->frenzyMeter = 3;
    world->counters.fishEaten = 10;
    world->schoolRemaining.push_back(4);
    DWORD bubblesBefore = world->bubbles.GetBubbles().GetCount();
    // A new round is started over one in progress, so each value set above has to be put back by
    // StartGame itself.
    world->StartGame(clock, 9);
    EXPECT_EQ(world->species, 3u) << "a species above the last is the last";
    EXPECT_EQ(world->score, 0u);
    EXPECT_EQ(world->level, 0u);
    EXPECT_EQ(world->specialCharge, 0u);
    EXPECT_EQ(world->frenzyMeter, 0.0f);
    EXPECT_EQ(world->counters.fishEaten, 0u);
    EXPECT_EQ(world->counters.roundStart, clock.now);
    EXPECT_TRUE(world->schoolRemaining.empty());
    EXPECT_EQ(world->fish.size(), 8u);
    // Bubbles already in the water stay; the burst is added to them.
    EXPECT_EQ(world->bubbles.GetBubbles().GetCount(), bubblesBefore + 50) << "a burst of 50 at Detail 3";
    // The player begins high up and moves down at 6 a second, diving into the scene.
    EXPECT_EQ(world->position.y, 12.5f);
    EXPECT_EQ(world->velocity.y, -6.0f);
    EXPECT_FLOAT_EQ(world->size, 0.005f);
    EXPECT_TRUE(world->facingLeft);
    EXPECT_FALSE(world->gameOver);
    EXPECT_GE(world->nextJellyTime, clock.now + 20000);
    EXPECT_LE(world->nextJellyTime, clock.now + 60000);
}
