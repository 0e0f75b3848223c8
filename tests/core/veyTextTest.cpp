/*
 * Checks small text helpers: ASCII case changes, conversion to text, digit grouping and URL
 * escaping. The case, grouping and escaping functions edit their string in place, so the tests
 * pass copies.
 */
#include "vey/core/veyText.h"

#include <gtest/gtest.h>

using namespace VEY;

TEST(TextCase, ChangesOnlyAsciiLetters)
{
    // The bytes E9 and C9 are an upper and lower case pair in Latin-1, so a locale-aware
    // conversion could change them; here they must stay.
    std::string upper = "abc XYZ 09_\xe9\xc9";
    ToUpperCase(upper);
    EXPECT_EQ(upper, "ABC XYZ 09_\xe9\xc9");
    std::string lower = "ABC xyz 09_\xe9\xc9";
    ToLowerCase(lower);
    EXPECT_EQ(lower, "abc xyz 09_\xe9\xc9");

    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"", "", true}, {"Fish", "fISH", true}, {"fish", "fish ", false}, {"fish", "fist", false}, {"a1_", "A1_", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Default stream formatting keeps six significant digits, so 1234567.0 turns into 1.23457e+06, and
// it writes bools as 1 and 0.
TEST(ToString, WritesWhatAStreamWrites)
{
    EXPECT_EQ(ToString("text"), "text");
    EXPECT_EQ(ToString('x'), "x");
    EXPECT_EQ(ToString(-42), "-42");
    EXPECT_EQ(ToString(4294967295u), "4294967295");
    EXPECT_EQ(ToString(true), "1");
    EXPECT_EQ(ToString(false), "0");
    EXPECT_EQ(ToString(1.5f), "1.5");
    EXPECT_EQ(ToString(0.1f), "0.1");
    EXPECT_EQ(ToString(1234567.0), "1.23457e+06");
    EXPECT_EQ(ToString(3.14159265358979), "3.14159");
    EXPECT_EQ(ToString(100.0), "100");
}

TEST(ThousandsSeparators, EveryThirdDigitFromTheRight)
{
    // Groups are counted from the right: 1234567 leaves a single leading digit, while 123456
    // divides evenly and must not gain a comma in front.
    struct Case {
        const char* digits;
        const char* expected;
    } cases[] = {
        {"", ""}, {"7", "7"}, {"123", "123"}, {"1234", "1,234"}, {"123456", "123,456"},
        {"1234567", "1,234,567"}, {"4294967295", "4,294,967,295"},
    };
    for (const Case& c : cases) {
        std::string s = c.digits;
        InsertThousandsSeparators(s);
        EXPECT_EQ(s, c.expected);
    }
    EXPECT_EQ(FormatWithCommas(0), "0");
    EXPECT_EQ(FormatWithCommas(1500000), "1,500,000");
    // Read as unsigned 32-bit.
    EXPECT_EQ(FormatWithCommas(-1), "4,294,967,295");
}

TEST(UrlEscape, EscapesTheSeventeenCharacters)
{
    struct Case {
        const char* text;
        // When set, every escape begins with two percent signs, which printf-style formatting
        // would turn back into one. Percent signs the function adds must not be escaped again: "a
        // b" gives a%20b, not a%2520b.
        bool doubled;
        const char* expected;
    } cases[] = {
        {"a b", false, "a%20b"},
        {" %&?#<>\"{}|\\^~[]`", false, "%20%25%26%3F%23%3C%3E%22%7B%7D%7C%5C%5E%7E%5B%5D%60"},
        {"a b%", true, "a%%20b%%25"},
        {"plain-text_1.2/=+:;@", false, "plain-text_1.2/=+:;@"},
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        UrlEscape(s, c.doubled);
        EXPECT_EQ(s, c.expected) << c.text;
    }
}
