/*
 * Pins the conversion of a SYSTEMTIME into a count of seconds and into a printed stamp against
 * tables of fixed times with expected results worked out by hand.
 */
#include "vey/core/veyTime.h"

#include <gtest/gtest.h>

using namespace VEY;

namespace {

SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second)
{
    // Value-initialising clears the fields not set below, the day of the week and the
    // milliseconds, so each case depends only on the six arguments.
    SYSTEMTIME t{};
    t.wYear = (WORD)year;
    t.wMonth = (WORD)month;
    t.wDay = (WORD)day;
    t.wHour = (WORD)hour;
    t.wMinute = (WORD)minute;
    t.wSecond = (WORD)second;
    return t;
}

} // namespace

TEST(SecondsSince2000, CountsDaysOfTheYearFromOne)
{
    // In the 2004 case 1 March is day 31 + 29 + 1 = 61 of its year. Four whole years of 365 days
    // go before it, without the leap day of 2000.
    struct Case {
        SYSTEMTIME time;
        DWORD expected;
    } cases[] = {
        {At(2000, 1, 1, 0, 0, 0), 86400u},
        {At(2000, 1, 31, 23, 59, 59), 32u * 86400u - 1u},
        {At(2000, 2, 1, 0, 0, 0), 32u * 86400u},
        // 2000 is a leap year: 31 December is day 366, whose last second ends day 367.
        {At(2000, 12, 31, 23, 59, 59), 367u * 86400u - 1u},
        // Earlier leap days are not counted: 1 January 2001 is 365 + 1 days in.
        {At(2001, 1, 1, 0, 0, 0), 366u * 86400u},
        {At(2001, 3, 1, 0, 0, 0), (365u + 60u) * 86400u},
        {At(2004, 3, 1, 12, 30, 15), ((4u * 365u + 61u) * 24u + 12u) * 3600u + 30u * 60u + 15u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsSince2000(c.time), c.expected)
            << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay;
}

TEST(TimeStamp, UsesTheTwelveHourDialAsTheSystemDoes)
{
    struct Case {
        SYSTEMTIME time;
        const char* expected;
    } cases[] = {
        {At(2005, 7, 4, 13, 5, 9), "01:05:09 PM on 07/04/2005"},
        {At(2005, 7, 4, 12, 0, 0), "12:00:00 AM on 07/04/2005"},
        {At(2010, 1, 1, 0, 15, 0), "00:15:00 AM on 01/01/2010"},
        {At(2010, 12, 31, 23, 59, 59), "11:59:59 PM on 12/31/2010"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeStamp(c.time), c.expected);
    // With no fixed time to compare against, only the length is checked: 25 characters, which
    // needs every field to keep its leading zeros.
    EXPECT_EQ(TimeStamp().size(), std::string("00:00:00 AM on 00/00/0000").size());
}
