#pragma once
// The starting P-array and S-boxes of Blowfish, before any key is mixed in.
#include "platform/win32/winTypes.h"

namespace VEY {

extern const DWORD kBlowfishInitialP[18];
extern const DWORD kBlowfishInitialS[4][256];

} // namespace VEY
