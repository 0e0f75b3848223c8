#pragma once
// Pixel formats of textures and surfaces: sizes, and conversion to and from 0xAARRGGBB.
#include "platform/d3d9/d3d9types.h"

#include <vector>

// Bytes per pixel of an uncompressed format, 0 for block-compressed and unknown ones.
UINT D3D9BytesPerPixel(D3DFORMAT format);
bool D3D9IsBlockCompressed(D3DFORMAT format);
// Formats the layer can hold in a texture or plain surface.
bool D3D9IsTextureFormat(D3DFORMAT format);
bool D3D9HasAlpha(D3DFORMAT format);
// Bytes of one row (of 4x4 blocks for DXT) and of one whole level.
UINT D3D9RowPitch(D3DFORMAT format, UINT width);
UINT D3D9LevelSize(D3DFORMAT format, UINT width, UINT height);
UINT D3D9RowCount(D3DFORMAT format, UINT height);

// One pixel to and from 0xAARRGGBB; formats without alpha read as opaque.
D3DCOLOR D3D9ReadPixel(D3DFORMAT format, const BYTE* pixel);
void D3D9WritePixel(D3DFORMAT format, BYTE* pixel, D3DCOLOR color);

// A whole level to 0xAARRGGBB pixels, rows top-down without padding; DXT blocks decoded.
// False when the format is not one the layer knows.
bool D3D9DecodeLevel(D3DFORMAT format, UINT width, UINT height, const BYTE* data, UINT pitch,
                     std::vector<D3DCOLOR>& out);
