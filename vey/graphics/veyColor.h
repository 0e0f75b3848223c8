#pragma once
// A colour as four floats A, R, G, B on a 0..255 scale, convertible to the packed
// 0xAARRGGBB form and to Direct3D's 0..1 colour values.
#include "platform/d3d9/d3d9.h"

namespace VEY {

// Truncates each component toward zero and keeps its low 8 bits: no clamping, so 256
// packs as 0 and -1 as 0xFF.
D3DCOLOR PackColor(float a, float r, float g, float b);
// Stores the values as given, without scaling.
D3DCOLORVALUE& MakeColorValue(D3DCOLORVALUE& out, float a, float r, float g, float b);

class veyColor {
public:
    veyColor() = default;
    veyColor(float a, float r, float g, float b) : A(a), R(r), G(g), B(b) {}
    explicit veyColor(D3DCOLOR packed);

    D3DCOLOR ToD3DColor() const { return PackColor(A, R, G, B); }
    // Each component times 1/255.
    D3DCOLORVALUE& ToColorValue(D3DCOLORVALUE& out) const;
    float GetA() const { return A; }

    float A = 0.0f;
    float R = 0.0f;
    float G = 0.0f;
    float B = 0.0f;
};

} // namespace VEY
