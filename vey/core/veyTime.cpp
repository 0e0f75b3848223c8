/*
 * Turns a local calendar time into a seconds count or a printable stamp. The versions without an
 * argument read the clock once and pass that reading on, so all fields belong to the same instant.
 */
#include "vey/core/veyTime.h"

#include <cstdio>

namespace VEY {

namespace {

bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

DWORD DayOfYear(const SYSTEMTIME& time)
{
    static const DWORD daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // An out-of-range month counts as January, which keeps the table index within 0..11.
    unsigned month = time.wMonth >= 1 && time.wMonth <= 12 ? time.wMonth : 1;
    DWORD day = daysBefore[month - 1] + time.wDay;
    // The table holds common years: 1 March 2024 gives 59 + 1 = 60, and the leap day makes it 61.
    if (month > 2 && IsLeapYear(time.wYear))
        ++day;
    return day;
}

SYSTEMTIME Now()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

} // namespace

DWORD SecondsSince2000(const SYSTEMTIME& time)
{
    DWORD days = ((DWORD)time.wYear - 2000u) * 365u + DayOfYear(time);
    return ((days * 24u + time.wHour) * 60u + time.wMinute) * 60u + time.wSecond;
}

DWORD SecondsSince2000()
{
    return SecondsSince2000(Now());
}

std::string TimeStamp(const SYSTEMTIME& time)
{
    bool afternoon = time.wHour > 12;
    int hour = afternoon ? time.wHour - 12 : time.wHour;
    char text[64];
    std::snprintf(text, sizeof(text), "%.2d:%.2d:%.2d %s on %.2d/%.2d/%d", hour, (int)time.wMinute,
                  (int)time.wSecond, afternoon ? "PM" : "AM", (int)time.wMonth, (int)time.wDay, (int)time.wYear);
    return text;
}

std::string TimeStamp()
{
    return TimeStamp(Now());
}

} // namespace VEY
