/*
 * Supplies repeatable random numbers and two-dimensional noise. The Random methods all draw from
 * Next, which advances one 64-bit state, so the order of calls decides the values. The noise
 * functions keep no state: they hash lattice coordinates with a seed, so the same arguments give
 * the same result in any call order. Periodic variants wrap the coordinates before hashing, which
 * makes opposite edges of a tile meet.
 */
#include "tools/assetgen/assetNoise.h"

#include <algorithm>
#include <cmath>

namespace AssetGen {

namespace {

const float kPi = 3.14159265358979f;

uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h = (h ^ (h >> 13)) * 0x297A2D39u;
    return h ^ (h >> 16);
}

// Keeps 24 bits, as many as a float holds exactly, so the result cannot round up to 1.
float HashUnit(int x, int y, uint32_t seed)
{
    return (Hash(x, y, seed) & 0xFFFFFF) / 16777216.0f;
}

// The remainder of a negative number is negative in C++, hence the second step: Wrap(-1, 8) goes
// -1, 7, 7. The period must be positive.
int Wrap(int v, int period)
{
    return ((v % period) + period) % period;
}

// Slope and curvature are zero at 0 and 1, so neighbouring lattice squares join without a crease.
float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Gradient noise over lattice corners chosen by `corner`, which may wrap them.
template <typename Corner>
float Gradient(float x, float y, uint32_t seed, Corner corner)
{
    int x0 = static_cast<int>(std::floor(x));
    int y0 = static_cast<int>(std::floor(y));
    float fx = x - x0;
    float fy = y - y0;
    auto dot = [&](int cx, int cy, float dx, float dy) {
        int hx = cx, hy = cy;
        corner(hx, hy);
        float angle = HashUnit(hx, hy, seed) * 2.0f * kPi;
        return std::cos(angle) * dx + std::sin(angle) * dy;
    };
    float n00 = dot(x0, y0, fx, fy);
    float n10 = dot(x0 + 1, y0, fx - 1, fy);
    float n01 = dot(x0, y0 + 1, fx, fy - 1);
    float n11 = dot(x0 + 1, y0 + 1, fx - 1, fy - 1);
    float u = Fade(fx);
    float v = Fade(fy);
    float top = n00 + (n10 - n00) * u;
    float bottom = n01 + (n11 - n01) * u;
    // With unit-length gradients the blend peaks at about 0.707, so multiplying by the root of two
    // brings it to about 1.
    return (top + (bottom - top) * v) * 1.41421356f;
}

} // namespace

uint64_t Random::Next()
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Random::Float()
{
    return (Next() >> 40) / 16777216.0f;
}

float Random::Range(float lo, float hi)
{
    return lo + (hi - lo) * Float();
}

int Random::Int(int lo, int hi)
{
    // Both ends count, so Int(0, 12) picks from 13 values. hi must not be below lo, or the divisor
    // breaks.
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
}

float PeriodicNoise(float x, float y, int period, uint32_t seed)
{
    return Gradient(x, y, seed, [period](int& cx, int& cy) {
        cx = Wrap(cx, period);
        cy = Wrap(cy, period);
    });
}

float PeriodicFbm(float x, float y, int period, int octaves, uint32_t seed)
{
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += PeriodicNoise(x, y, period, seed + i * 101u) * amplitude;
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        // The period doubles along with the coordinates, so each octave still repeats over the
        // caller's original period.
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum / total;
}

float Noise(float x, float y, uint32_t seed)
{
    return Gradient(x, y, seed, [](int&, int&) {});
}

float Fbm(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise(x, y, seed + i * 101u) * amplitude;
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

float Noise1(float x, uint32_t seed)
{
    // The fixed row lies between lattice rows; on a whole row every whole x would give 0.
    return Noise(x, 0.37f, seed);
}

CellDistances PeriodicCells(float x, float y, int period, uint32_t seed, float phase)
{
    int cx = static_cast<int>(std::floor(x));
    int cy = static_cast<int>(std::floor(y));
    float f1 = 1e9f;
    float f2 = 1e9f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int gx = cx + dx;
            int gy = cy + dy;
            // Only the hash uses wrapped coordinates. The point's position uses gx and gy, so
            // distances across the tile's edge stay short.
            int hx = Wrap(gx, period);
            int hy = Wrap(gy, period);
            // Each point circles its home once or twice per loop, so the pattern loops too.
            float baseX = 0.2f + 0.6f * HashUnit(hx, hy, seed);
            float baseY = 0.2f + 0.6f * HashUnit(hx, hy, seed + 17u);
            float radius = 0.12f + 0.18f * HashUnit(hx, hy, seed + 31u);
            // Whole turns bring the angle at phase 1 back to that at phase 0.
            int turns = 1 + static_cast<int>(Hash(hx, hy, seed + 47u) % 2);
            float direction = (Hash(hx, hy, seed + 59u) & 1) ? 1.0f : -1.0f;
            float start = HashUnit(hx, hy, seed + 73u) * 2.0f * kPi;
            float angle = start + direction * turns * 2.0f * kPi * phase;
            float px = gx + baseX + radius * std::cos(angle);
            float py = gy + baseY + radius * std::sin(angle);
            float d = std::hypot(x - px, y - py);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    }
    return {f1, f2};
}

} // namespace AssetGen
