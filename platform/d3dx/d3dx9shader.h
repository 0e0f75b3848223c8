#pragma once
// D3DX's shader profile queries.
#include "platform/d3d9/d3d9.h"

// The highest vertex or pixel shader profile the device's caps report ("vs_2_0",
// "ps_1_4", ...); null when the device has no shader of that kind.
LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device);
