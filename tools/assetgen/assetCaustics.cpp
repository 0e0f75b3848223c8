// The caustics: 32 frames of the light network that the water throws on everything,
// seamless across the texture's edges and looping from the last frame to the first.
// The scene adds them on top of its lit colour, so where no light falls they are black.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/assetgen/assetFiles.h"
#include "tools/assetgen/assetImage.h"
#include "tools/assetgen/assetNoise.h"

namespace AssetGen {

void MakeCaustics(AssetSink& sink)
{
    const int n = 256;
    const int frames = 32;
    const int cells = 6;
    for (int f = 0; f < frames; ++f) {
        float phase = static_cast<float>(f) / frames;
        Image img(n, n);
        img.Fill([&](float x, float y) {
            float u = x / n * cells, v = y / n * cells;
            CellDistances a = PeriodicCells(u, v, cells, 1001u, phase);
            CellDistances b = PeriodicCells(u * 2.0f + 0.5f, v * 2.0f + 0.5f, cells * 2, 1002u, 1.0f - phase);
            float lineA = std::exp(-(a.f2 - a.f1) * 9.0f);
            float lineB = std::exp(-(b.f2 - b.f1) * 10.0f);
            float light = Clamp01(0.62f * lineA + 0.38f * lineB);
            float k = 0.42f * std::pow(light, 1.6f);
            return Color::Rgb(k * 0.92f, k * 0.98f, k);
        });
        sink.Write("caust" + std::to_string(f) + ".tga", EncodeTga(img));
    }
}

} // namespace AssetGen
