/*
 * Builds the six vertices of a textured 2D rectangle from its edges and a texture cell, and
 * changes the cell or the colour in place later. MakeGuiQuad and SetGuiQuadCell both go through
 * kCornerOfVertex, so positions and texture coordinates stay paired.
 */
#include "vey/interaction/veyGuiQuad.h"

#include "vey/core/veyBuilders.h"

namespace VEY {

namespace {

const float kSplits[4] = {0.0f, 0.33f, 0.66f, 1.0f};

// Corner order of the cell: upper left, upper right, lower left, lower right; the two
// triangles are (0, 1, 2) and (2, 1, 3).
const int kCornerOfVertex[kGuiQuadVertices] = {0, 1, 2, 2, 1, 3};

} // namespace

veyGuiCell GuiCell(float u0, float v0, float u1, float v1)
{
    return veyGuiCell{{u0, u1, u0, u1}, {v0, v0, v1, v1}};
}

veyGuiCell GuiSkinCell(int column, int row)
{
    // Column and row must be 0 to 2, as column + 1 also indexes the four splits; cell (1, 2) spans
    // u 0.33 to 0.66 and v 0.66 to 1.
    return GuiCell(kSplits[column], kSplits[row], kSplits[column + 1], kSplits[row + 1]);
}

void MakeGuiQuad(veyVertex* quad, float left, float top, float right, float bottom, const veyGuiCell& cell,
                 D3DCOLOR color)
{
    const float xs[4] = {left, right, left, right};
    const float ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < kGuiQuadVertices; ++i) {
        int c = kCornerOfVertex[i];
        MakeVertex(&quad[i], color, xs[c], ys[c], 0.0f, 0.0f, 0.0f, -1.0f, cell.u[c], cell.v[c]);
    }
}

void SetGuiQuadCell(veyVertex* quad, const veyGuiCell& cell)
{
    for (int i = 0; i < kGuiQuadVertices; ++i) {
        quad[i].u = cell.u[kCornerOfVertex[i]];
        quad[i].v = cell.v[kCornerOfVertex[i]];
    }
}

void SetGuiQuadColor(veyVertex* quad, D3DCOLOR color)
{
    for (int i = 0; i < kGuiQuadVertices; ++i)
        quad[i].diffuse = color;
}

} // namespace VEY
