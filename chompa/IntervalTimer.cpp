/*
 * Sets the next deadline from the time given, so a late check drops missed beats.
 */
#include "chompa/IntervalTimer.h"

void IntervalTimer::Init(DWORD newInterval, DWORD now)
{
    interval = newInterval;
    next = interval + now;
}

void IntervalTimer::Restart(DWORD now)
{
    next = interval + now;
}

bool IntervalTimer::Check(DWORD now)
{
    if (now < next)
        return false;
    next = interval + now;
    return true;
}
