#pragma once
// The records of the game's state: fish, seaweed, floating messages, bite words, the level
// table and the counters of a round.
#include "chompa/Oscillator.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/winTypes.h"
#include "vey/graphics/veyOrientedBox.h"

#include <string>

enum Species : DWORD {
    SpeciesShark = 0,
    SpeciesTuna = 1,
    SpeciesBarracuda = 2,
    SpeciesSwordFish = 3,
    SpeciesSchoolFish = 4,
};

constexpr DWORD kSpeciesCount = 5;
// The species a player may choose: all but the school fish.
constexpr DWORD kPlayerSpeciesCount = 4;

struct SpeciesInfo {
    const char* meshFile;
    const char* radioLabel; // null for the school fish
};

constexpr SpeciesInfo kSpeciesTable[kSpeciesCount] = {
    {"./base/chompie.x", "Shark"},
    {"./base/fish.x", "Tuna"},
    {"./base/cuda.x", "Barracuda"},
    {"./base/marlin.x", "Sword Fish"},
    {"./base/fisho.x", nullptr},
};

constexpr const char* kJellyMeshFile = "./base/jelly.x";

struct FishRecord {
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;
    bool movingRight = false;
    float size = 0.0f;
    float turnAngle = 0.0f;
    DWORD species = 0;
    DWORD nextBubbleTime = 0;
    VEY::veyOrientedBox box;
    Oscillator tailWag;
    // Without the wag; the precise touch test transforms the species outline by it.
    D3DXMATRIX world;
    int schoolId = -1;
};

struct SeaweedRecord {
    D3DXVECTOR3 position;
    int texture = -1;
    float distance = 0.0f;
    float scale = 1.0f;
    bool growing = false;
    bool pulsing = false;
};

// Kinds of floating message: the points of a catch when positive, else one of these, or
// kComboKindBase - n for a combo of n fish.
constexpr int kMessageSchoolBonus = 0;
constexpr int kMessageJellyBonus = -2;
constexpr int kComboKindBase = -2;

struct FloatingMessage {
    int kind = 0;
    // The world point where it appeared; the first draw replaces it by its screen point.
    D3DXVECTOR3 position;
    std::string text;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    // 255 until first drawn.
    float alpha = 255.0f;
};

struct BiteWord {
    float x = 0.0f; // pixels
    float y = 0.0f; // pixels, upward
    float depth = 0.0f;
    DWORD crunch = 0; // 1 the crunch word, 0 the gulp word
    DWORD end = 0;
};

struct LevelRow {
    float small;
    float large;
    DWORD percentSmaller;
    DWORD nextLevelScore;
    float growth;
};

constexpr DWORD kLevelCount = 8;

constexpr LevelRow kLevelTable[kLevelCount] = {
    {0.5f, 1.75f, 75, 15000, 0.00025f},     {0.5f, 1.5f, 72, 100000, 0.0002f},
    {0.52f, 1.3f, 69, 250000, 0.00018f},    {0.52f, 1.1f, 67, 400000, 0.00013f},
    {0.53f, 1.08f, 64, 750000, 0.0001f},    {0.55f, 1.06f, 60, 1000000, 0.00003f},
    {0.56f, 1.03f, 55, 1500000, 0.00001f},  {0.57f, 1.02f, 50, 2000000, 0.000005f},
};

// What a round reports to the score server. StartGame resets all but the two escape
// counters, which count over the whole run.
struct RoundCounters {
    // Milliseconds at StartGame; the seconds played once the player is eaten.
    DWORD roundStart = 0;
    DWORD fishEaten = 0;
    DWORD specialUses = 0;
    DWORD frenzyCount = 0;
    double eatenSizeSum = 0.0;
    DWORD schoolPoints = 0;
    DWORD comboFish = 0;
    DWORD longestCombo = 0;
    DWORD combos = 0;
    DWORD comboBonusSum = 0;
    DWORD comboTrianglePoints = 0;
    float smallestEaten = 0.0f;
    float largestEaten = 0.0f;
    DWORD jellyPickups = 0;
    DWORD escapedSmaller = 0;
    DWORD escapedLarger = 0;
};
