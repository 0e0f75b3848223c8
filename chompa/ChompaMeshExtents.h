#pragma once
// The size of every mesh the game loads, as the set-up's mesh check compares it: the
// extent along x, y and z (maximum minus minimum of the mesh's bounding box) in the
// mesh file's own units. A loaded mesh passes when each extent lies within
// kMeshExtentTolerance of these, ends included. The asset generator builds the meshes
// to these numbers, so a mesh file and this table change together.
#include <cmath>

struct MeshExtent {
    const char* file;  // under ./base/, as the species table names it
    float x;
    float y;
    float z;
};

constexpr float kMeshExtentTolerance = 0.01f;

// By species number: shark, tuna, barracuda, swordfish, the school fish.
constexpr MeshExtent kSpeciesMeshExtents[5] = {
    {"chompie.x", 120.0f, 44.0f, 40.0f},
    {"fish.x", 100.0f, 50.0f, 30.0f},
    {"cuda.x", 130.0f, 29.0f, 19.0f},
    {"marlin.x", 172.0f, 56.0f, 30.0f},
    {"fisho.x", 90.0f, 54.0f, 22.0f},
};

constexpr MeshExtent kJellyMeshExtent = {"jelly.x", 52.0f, 68.0f, 52.0f};

// An extent that is off by exactly the tolerance passes although max - min in float
// lands a rounding step either side of it: the steps of the coordinates are allowed.
inline bool ExtentMatches(float expected, float measured)
{
    double slack = 2.0 * (std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected));
    return std::fabs(static_cast<double>(measured) - expected) <= kMeshExtentTolerance + slack;
}

inline bool ExtentsMatch(const MeshExtent& expected, float x, float y, float z)
{
    return ExtentMatches(expected.x, x) && ExtentMatches(expected.y, y) && ExtentMatches(expected.z, z);
}
