#pragma once
// A repeating deadline.
#include "platform/win32/winTypes.h"

class IntervalTimer {
public:
    IntervalTimer(DWORD nextTime = 0, DWORD newInterval = 0) : next(nextTime), interval(newInterval) {}
    void Init(DWORD newInterval, DWORD now);
    void Restart(DWORD now);
    // True when the deadline has come, which then moves one interval on from now.
    bool Check(DWORD now);

    DWORD next;
    DWORD interval;
};
