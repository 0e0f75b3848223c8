/*
 * Fires strictly after the end time, then goes idle until started again.
 */
#include "chompa/OneShotTimer.h"

void OneShotTimer::Start(DWORD now, DWORD duration)
{
    active = true;
    end = now + duration;
}

bool OneShotTimer::Expired(DWORD now)
{
    if (!active || now <= end)
        return false;
    active = false;
    return true;
}
