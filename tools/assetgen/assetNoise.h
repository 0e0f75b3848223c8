#pragma once
// Fixed-seed randomness and noise, so every run of the generator makes the same bytes.
#include <cstdint>

namespace AssetGen {

// SplitMix64: small, fast, and the same sequence on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next();
    float Float();                     // 0 <= f < 1
    float Range(float lo, float hi);   // lo <= f < hi
    int Int(int lo, int hi);           // inclusive

private:
    uint64_t state;
};

// Smooth noise in about -1..1 that repeats every `period` units along x and y.
float PeriodicNoise(float x, float y, int period, uint32_t seed);
// Octaves of PeriodicNoise, each twice the frequency (and period) of the one before.
float PeriodicFbm(float x, float y, int period, int octaves, uint32_t seed);
// The same without repetition.
float Noise(float x, float y, uint32_t seed);
float Fbm(float x, float y, int octaves, uint32_t seed);
float Noise1(float x, uint32_t seed);

// Distances to the nearest and second nearest of the feature points (one per unit cell,
// moving on closed loops as phase goes 0..1) on a grid that repeats every `period` cells.
struct CellDistances {
    float f1;
    float f2;
};
CellDistances PeriodicCells(float x, float y, int period, uint32_t seed, float phase);

} // namespace AssetGen
