#pragma once
// Texture stage 1 as the caustics use it: the frame's texture added over the lit colour of
// stage 0, with the stage's own texture coordinates. Set at set-up and after a device reset;
// the caller then applies the engine's texture filters to stage 1.
#include "platform/d3d9/d3d9.h"

constexpr DWORD kCausticStage = 1;

HRESULT ApplyCausticStage(IDirect3DDevice9* device);
