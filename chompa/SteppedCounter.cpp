#include "chompa/SteppedCounter.h"

DWORD SteppedCounter::Init(DWORD newMin, DWORD newMax, DWORD newStep, DWORD start, DWORD now, DWORD newInterval)
{
    min = newMin;
    max = newMax;
    step = newStep;
    interval = newInterval;
    value = start < min ? min : (start > max ? max : start);
    next = now + interval;
    return interval;
}

void SteppedCounter::Update(DWORD now)
{
    if (now < next)
        return;
    next = now + interval;
    // A step that carries past either end (the sum also wraps round 32 bits) starts over
    // at the other.
    DWORD stepped = value + step;
    if (stepped > max)
        value = min;
    else if (stepped < min)
        value = max;
    else
        value = stepped;
}
