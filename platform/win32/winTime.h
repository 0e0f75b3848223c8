#pragma once
// Clocks and local time.
#include "platform/win32/winTypes.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 = January
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// A monotonic counter in nanoseconds; the frequency is fixed at 1e9.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Milliseconds since the system started, wrapping at 2^32.
DWORD GetTickCount();

void GetLocalTime(SYSTEMTIME* time);

void Sleep(DWORD milliseconds);
