#pragma once
// A headless game: a seeded generator, a clock moved by hand, and events written down.
#include "chompa/ChompaMeshExtents.h"
#include "chompa/GameWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace ChompaTest {

struct RecordedEvents : GameEvents {
    void PlaySound(GameSound sound, int variant, bool loop) override { sounds.push_back({sound, variant, loop}); }
    void OnGameOver() override { ++gameOvers; }
    int Count(GameSound sound) const
    {
        int n = 0;
        for (const auto& played : sounds)
            n += played.sound == sound ? 1 : 0;
        return n;
    }
    struct Played {
        GameSound sound;
        int variant;
        bool loop;
    };
    std::vector<Played> sounds;
    int gameOvers = 0;
};

// A box of the mesh's extents about the origin, and an outline of a diamond 20 mesh units
// across with the spine through it: the boxes of two fish overlap long before their
// outlines come near.
inline void GiveShapes(GameWorld& world)
{
    for (DWORD s = 0; s < kSpeciesCount; ++s) {
        VEY::veyOrientedBox box;
        box.halfExtents = D3DXVECTOR3(kSpeciesMeshExtents[s].x / 2, kSpeciesMeshExtents[s].y / 2,
                                      kSpeciesMeshExtents[s].z / 2);
        box.SetPose(0, 0, 0, 0, 0, 0);
        VEY::veySegmentList outline;
        const D3DXVECTOR3 points[4] = {{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}};
        for (int i = 0; i < 4; ++i)
            outline.PushBack(VEY::veySegment(points[i], points[(i + 1) % 4]));
        outline.PushBack(VEY::veySegment(D3DXVECTOR3(0, 12, 0), D3DXVECTOR3(0, -12, 0)));
        world.SetSpeciesShape(s, box, outline);
    }
    VEY::veyOrientedBox jelly;
    jelly.halfExtents = D3DXVECTOR3(kJellyMeshExtent.x / 2 * 0.02f, kJellyMeshExtent.y / 2 * 0.02f,
                                    kJellyMeshExtent.z / 2 * 0.02f);
    world.SetJellyBox(jelly);
}

class WorldFixture : public ::testing::Test {
protected:
    WorldFixture() : generator(DWORD(20240611)), random(generator)
    {
        clock.now = 1000;
        world = std::make_unique<GameWorld>(random, events, clock.now);
        GiveShapes(*world);
        world->EnterMenu(clock.now);
    }

    void Step(int steps = 1, bool halted = false)
    {
        for (int i = 0; i < steps; ++i) {
            clock.now += 20;
            world->Update(clock, halted);
            if (quiet)
                RemoveNewcomers();
        }
    }

    // Fish that have just come in at either side (extra fish and schools after a catch).
    void RemoveNewcomers()
    {
        for (auto it = world->fish.begin(); it != world->fish.end();)
            it = std::fabs(it->position.x) >= 10.0f ? world->fish.erase(it) : std::next(it);
    }

    // A round with nothing coming: no fish, no jelly, the player resting at (0, 8, 0).
    void StartQuietRound(DWORD species = 0, float size = 0.01f)
    {
        world->StartGame(clock, species);
        world->fish.clear();
        world->nextFishTime = clock.now + 100000000;
        world->nextJellyTime = clock.now + 100000000;
        world->waveTimer.active = false;
        SetPlayer(D3DXVECTOR3(0, 8, 0), size);
        events.sounds.clear();
        quiet = true;
    }

    void SetPlayer(const D3DXVECTOR3& at, float size)
    {
        world->position = at;
        world->velocity = D3DXVECTOR3();
        world->size = size;
        world->targetSize = size;
        world->playerBox = world->ScaledSpeciesBox(world->species, size);
        world->playerBox.SetPose(at.x, at.y, at.z, 0, world->turnAngle, 0);
        world->playerWorld = GameWorld::FishWorld(size, world->turnAngle, at);
    }

    FishRecord& PlaceFish(DWORD species, float size, const D3DXVECTOR3& at, bool movingRight = false, int schoolId = -1)
    {
        FishRecord fish;
        fish.species = species;
        fish.size = size;
        fish.position = at;
        fish.movingRight = movingRight;
        fish.turnAngle = movingRight ? -D3DX_PI : 0.0f;
        fish.nextBubbleTime = clock.now + 100000;
        fish.schoolId = schoolId;
        fish.box = world->ScaledSpeciesBox(species, size);
        fish.box.SetPose(at.x, at.y, at.z, 0, fish.turnAngle, 0);
        fish.world = GameWorld::FishWorld(size, fish.turnAngle, at);
        world->fish.push_back(fish);
        return world->fish.back();
    }

    VEY::veyRandom generator;
    GameRandom random;
    RecordedEvents events;
    GameClock clock;
    std::unique_ptr<GameWorld> world;
    // Each step takes away the fish that come in, so only the test's own fish are there.
    bool quiet = false;
};

} // namespace ChompaTest
