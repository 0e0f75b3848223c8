/*
 * Converts colours between four floats and the packed D3DCOLOR and D3DCOLORVALUE forms, without
 * clamping either way.
 */
#include "vey/graphics/veyColor.h"

#include <cmath>

namespace VEY {

namespace {

DWORD ColorByte(float value)
{
    // fmod keeps the conversion defined for values beyond the integer range.
    if (std::isnan(value))
        return 0;
    // 300.7 truncates to 300 and leaves 44; -1.5 truncates to -1, whose low byte is 255.
    double low = std::fmod(std::trunc((double)value), 256.0);
    return (DWORD)((int)low & 0xFF);
}

constexpr float kOneOver255 = 0.003921569f;

} // namespace

D3DCOLOR PackColor(float a, float r, float g, float b)
{
    // Each part is already cut to 8 bits, so none can spill into its neighbour.
    return (ColorByte(a) << 24) | (ColorByte(r) << 16) | (ColorByte(g) << 8) | ColorByte(b);
}

D3DCOLORVALUE& MakeColorValue(D3DCOLORVALUE& out, float a, float r, float g, float b)
{
    out.r = r;
    out.g = g;
    out.b = b;
    out.a = a;
    return out;
}

veyColor::veyColor(D3DCOLOR packed)
    : A((float)((packed >> 24) & 0xFF)), R((float)((packed >> 16) & 0xFF)), G((float)((packed >> 8) & 0xFF)),
      B((float)(packed & 0xFF))
{
}

D3DCOLORVALUE& veyColor::ToColorValue(D3DCOLORVALUE& out) const
{
    // 128 becomes about 0.502; a component well above 255 gives more than 1.
    out.r = R * kOneOver255;
    out.g = G * kOneOver255;
    out.b = B * kOneOver255;
    out.a = A * kOneOver255;
    return out;
}

} // namespace VEY
