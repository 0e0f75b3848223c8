#pragma once
// The GUI's quads: six veyVertex, two triangles, in pixels of the 2D projection (y upward),
// and the skin's cells.
#include "platform/d3d9/d3d9.h"
#include "vey/graphics/veyVertexFormats.h"

namespace VEY {

constexpr int kGuiQuadVertices = 6;

// A texture rectangle as the four (u, v) pairs of the corners: upper left, upper right,
// lower left, lower right.
struct veyGuiCell {
    float u[4];
    float v[4];
};

// The skin: one texture of 3 x 3 cells, split at 0.33 and 0.66 both ways, v 0 at the top.
veyGuiCell GuiSkinCell(int column, int row);
namespace GuiSkin {
inline veyGuiCell RadioOff() { return GuiSkinCell(0, 0); }
inline veyGuiCell RadioOn() { return GuiSkinCell(1, 0); }
inline veyGuiCell EditBox() { return GuiSkinCell(2, 0); }
inline veyGuiCell CheckOff() { return GuiSkinCell(0, 1); }
inline veyGuiCell CheckOn() { return GuiSkinCell(1, 1); }
inline veyGuiCell Cursor() { return GuiSkinCell(2, 1); }
inline veyGuiCell SliderKnob() { return GuiSkinCell(0, 2); }
inline veyGuiCell SliderBar() { return GuiSkinCell(1, 2); }
} // namespace GuiSkin

// The cell's corners stretched over left..right by bottom..top.
void MakeGuiQuad(veyVertex* quad, float left, float top, float right, float bottom, const veyGuiCell& cell,
                 D3DCOLOR color);
// A plain (u0, v0)..(u1, v1) rectangle.
veyGuiCell GuiCell(float u0, float v0, float u1, float v1);
// Copies the cell's uv pairs into a quad made by MakeGuiQuad.
void SetGuiQuadCell(veyVertex* quad, const veyGuiCell& cell);
void SetGuiQuadColor(veyVertex* quad, D3DCOLOR color);

} // namespace VEY
