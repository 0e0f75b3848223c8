#pragma once
// The display modes of an adapter, as the game and the configuration tool both see them
// through IDirect3D9::GetAdapterModeCount and EnumAdapterModes.
#include "platform/d3d9/d3d9types.h"

#include <vector>

// Modes of the format in ascending width, height and refresh rate, without repeats.
// The display formats are X8R8G8B8, R5G6B5 and X1R5G5B5; any other format has no modes.
// Without a display the fixed list of FixedDisplayModes is used.
std::vector<D3DDISPLAYMODE> ListDisplayModes(UINT adapter, D3DFORMAT format);

// The list used when no display can be asked.
std::vector<D3DDISPLAYMODE> FixedDisplayModes(D3DFORMAT format);

// The desktop mode of the adapter (1280 x 1024 X8R8G8B8 at 60 Hz without a display).
D3DDISPLAYMODE CurrentDisplayMode(UINT adapter);

// Number of adapters: the displays, at least 1.
UINT DisplayAdapterCount();
