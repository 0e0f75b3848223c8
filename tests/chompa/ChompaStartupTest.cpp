/*
 * Checks when an update check falls due and what the credits ticker says, by calling the two
 * functions directly with made-up times and addresses.
 */
#include "chompa/ChompaStartup.h"
#include "chompa/CreditsTicker.h"

#include <gtest/gtest.h>

TEST(ChompaStartup, UpdateIsDueAfterAnHour)
{
    struct Case {
        bool check;
        DWORD last;
        DWORD now;
        bool due;
    } cases[] = {
        {true, 1000, 4600, false}, // exactly 3600 s
        {true, 1000, 4601, true},
        {true, 0, 100, false},
        {true, 5000, 4000, true}, // the clock was set back
        {false, 0, 100000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateCheckDue(c.check, c.last, c.now), c.due) << c.last << " " << c.now;
}

TEST(CreditsTicker, NamesEveryRoleAndTheSite)
{
    std::string ticker = CreditsTicker("https://scores.example");
    // A search that may match at position 0 alone makes this a prefix test.
    EXPECT_EQ(ticker.rfind("&4Chompa&0  1.1.6000", 0), 0u);
    for (const char* role : {"&2Programming:&0 ", "&2""2D Artwork:&0 ", "&2""3D Models:&0 ", "&2Voice Talent:&0 ",
                             "&2Sound Effects:&0 "})
        EXPECT_NE(ticker.find(role), std::string::npos) << role;
    EXPECT_NE(ticker.find("https://scores.example"), std::string::npos);
    // With an empty site the ticker must carry no address at all.
    EXPECT_EQ(CreditsTicker("").find("http"), std::string::npos);
}
