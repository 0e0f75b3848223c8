#pragma once
// Layer-internal: what the window layer tells the devices drawing into a window.
#include "platform/win32/winTypes.h"

// A device on this window is lost while the window is minimised, and in full screen also
// while the window is not active; it is usable again once neither holds. A full-screen
// device then needs a Reset (D3DERR_DEVICENOTRESET); a windowed one comes back by itself,
// since nothing of a window's device is really lost. Calling it again with the same
// state changes nothing.
void D3D9SetWindowState(HWND window, bool minimised, bool active);
