#pragma once
// A counter that steps at a fixed interval and wraps round its range.
#include "platform/win32/winTypes.h"

class SteppedCounter {
public:
    // Returns the interval.
    DWORD Init(DWORD newMin, DWORD newMax, DWORD newStep, DWORD start, DWORD now, DWORD newInterval);
    void Update(DWORD now);
    DWORD Get() const { return value; }

    DWORD value = 0;
    DWORD min = 0;
    DWORD max = 0;
    DWORD next = 0;
    DWORD interval = 0;
    DWORD step = 0;
};
