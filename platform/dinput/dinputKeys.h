#pragma once
// Which DirectInput key code each SDL key position is. Pure functions, for the devices and the tests.
#include "platform/dinput/dinput.h"

#include <SDL2/SDL_scancode.h>

// The DIK_ code of a key position, 0 for keys the platform has no code for. Codes follow the
// position, not the layout: the key right of Tab is DIK_Q on every keyboard.
BYTE DikFromSdlScancode(SDL_Scancode scancode);

// The first key position that gives the code, SDL_SCANCODE_UNKNOWN for none.
SDL_Scancode SdlScancodeFromDik(BYTE dik);
