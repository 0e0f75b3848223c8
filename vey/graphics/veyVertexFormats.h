#pragma once
// The engine's vertex layouts. The mesh files store veyMeshVertex byte for byte, so the
// layouts are fixed: fields in this order, little-endian, no padding.
#include "platform/d3d9/d3d9.h"

#include <cstddef>

namespace VEY {

// The general vertex: quads, overlays, the sky box, the fader and the GUI.
struct veyVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse; // 0xAARRGGBB
    float u, v;
};

// Every loaded mesh and mesh file.
struct veyMeshVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// The texture font's glyph quads.
struct veyFontVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};

// The debug lines.
struct veyColorVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    float x, y, z;
    D3DCOLOR diffuse;
};

static_assert(veyVertex::FVF == 0x152, "veyVertex format code");
static_assert(sizeof(veyVertex) == 36, "veyVertex size");
static_assert(offsetof(veyVertex, nx) == 12 && offsetof(veyVertex, diffuse) == 24 && offsetof(veyVertex, u) == 28 &&
                  offsetof(veyVertex, v) == 32,
              "veyVertex layout");

static_assert(veyMeshVertex::FVF == 0x112, "veyMeshVertex format code");
static_assert(sizeof(veyMeshVertex) == 32, "veyMeshVertex size");
static_assert(offsetof(veyMeshVertex, u) == 24 && offsetof(veyMeshVertex, v) == 28, "veyMeshVertex layout");

static_assert(veyFontVertex::FVF == 0x142, "veyFontVertex format code");
static_assert(sizeof(veyFontVertex) == 24, "veyFontVertex size");
static_assert(offsetof(veyFontVertex, diffuse) == 12 && offsetof(veyFontVertex, u) == 16, "veyFontVertex layout");

static_assert(veyColorVertex::FVF == 0x42, "veyColorVertex format code");
static_assert(sizeof(veyColorVertex) == 16, "veyColorVertex size");

} // namespace VEY
