#pragma once
// A deadline that reports its passing once.
#include "platform/win32/winTypes.h"

class OneShotTimer {
public:
    void Start(DWORD now, DWORD duration);
    // True once, at the first call after the deadline; false while idle.
    bool Expired(DWORD now);

    DWORD end = 0;
    bool active = false;
};
