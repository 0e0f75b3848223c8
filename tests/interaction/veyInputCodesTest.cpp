// Display names of the input codes, and back.
#include "vey/interaction/veyInputCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using VEY::GetInputCodeFromName;
using VEY::GetInputCodeName;

TEST(InputCodeNames, NamedCodesReplaceTheText)
{
    struct Case {
        int code;
        const char* name;
    };
    // Controller codes follow one layout, 100 apart: P1 Left is 300 and P2 Left 400, P1 Button 1
    // is 320 and P2 Button 1 is 420, up to Button 32 at 351 and 451.
    const Case cases[] = {
        {1, "Escape"},          {2, "1"},                {11, "0"},               {28, "Return"},
        {30, "A"},              {43, "\\"},              {57, "Space"},           {83, "Decimal"},
        {86, "OEM 102"},        {88, "F12"},             {100, "F13"},            {145, "@"},
        {147, "_"},             {156, "NumPad Enter"},   {183, "SysRq"},          {197, "Pause"},
        {200, "Up"},            {203, "Left"},           {205, "Right"},          {208, "Down"},
        {223, "Sleep"},         {256, "Left Button"},    {258, "Middle Button"},  {263, "Mouse Seven"},
        {264, "Wheel Fwd"},     {265, "Wheel Back"},     {266, "Mouse Up"},       {269, "Mouse Right"},
        {300, "P1 Left"},       {305, "P1 Z-Down"},      {307, "P1 X-Rot Right"}, {309, "P1 Y-Rot Right"},
        {315, "P1 POV-Hat 4"},  {320, "P1 Button 1"},    {351, "P1 Button 32"},   {400, "P2 Left"},
        {407, "P2 X-Rot Right"}, {412, "P2 POV-Hat 1"},  {420, "P2 Button 1"},    {451, "P2 Button 32"},
    };
    for (const Case& c : cases) {
        std::string name = "previous";
        GetInputCodeName(c.code, name);
        EXPECT_EQ(name, c.name) << c.code;
    }
}

TEST(InputCodeNames, UnnamedCodesLeaveTheTextAsItWas)
{
    // These are the gaps between the named ranges and values outside them. Codes 316 to 319 can be
    // bound but have no name, and 0x7FFFFFFF is what the wait for input returns when nothing was
    // touched.
    const int unnamed[] = {-1, 0, 84, 85, 89, 255, 270, 299, 316, 319, 352, 399, 416, 419, 452, 1000, 0x7FFFFFFF};
    for (int code : unnamed) {
        std::string name = "kept";
        GetInputCodeName(code, name);
        EXPECT_EQ(name, "kept") << code;
        // An empty text must stay empty too; the next test uses that to recognise unnamed codes.
        std::string empty;
        GetInputCodeName(code, empty);
        EXPECT_EQ(empty, "") << code;
    }
}

// Every name belongs to one code, so a name shown on the options screen says which input it is.
TEST(InputCodeNames, EveryNameLeadsBackToItsCode)
{
    std::set<std::string> names;
    for (int code = 1; code <= 451; ++code) {
        std::string name;
        GetInputCodeName(code, name);
        if (name.empty())
            continue;
        EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
        EXPECT_EQ(GetInputCodeFromName(name), code) << name;
    }
    // Unnamed codes are skipped silently in the loop, so only this total shows a name that was
    // lost.
    EXPECT_EQ(names.size(), 241u);
    // 0 means "no such name", which is free for this because code 0 has none. The search minds
    // upper and lower case.
    EXPECT_EQ(GetInputCodeFromName(""), 0);
    EXPECT_EQ(GetInputCodeFromName("escape"), 0);
    EXPECT_EQ(GetInputCodeFromName("P3 Left"), 0);
}

TEST(InputCodeNames, AnalogCodes)
{
    EXPECT_FALSE(VEY::IsAnalogInputCode(1));
    EXPECT_FALSE(VEY::IsAnalogInputCode(269));
    // 269 is the last mouse code and 299 lies in the gap behind it; the answer changes at 300,
    // where the first controller begins.
    EXPECT_FALSE(VEY::IsAnalogInputCode(299));
    EXPECT_TRUE(VEY::IsAnalogInputCode(300));
    EXPECT_TRUE(VEY::IsAnalogInputCode(499));
}

} // namespace
