#pragma once
#include "platform/win32/windows.h"

namespace VEY {

// A blend of every bone from one of its keyframes to another, and the animation after it
// (one that names itself loops).
struct veyAnimation {
    DWORD from = 0;
    DWORD to = 0;
    DWORD duration = 0; // milliseconds
    DWORD next = 0;
};

} // namespace VEY
