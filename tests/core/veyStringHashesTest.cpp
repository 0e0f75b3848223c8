/*
 * Compares nine string hashes with stored values over one table, from the empty string to bytes
 * above 127, then checks null input.
 */
#include "vey/core/veyStringHashes.h"

#include <gtest/gtest.h>

using namespace VEY;

TEST(StringHashes, MatchAnIndependentCalculation)
{
    // Values from a separate implementation of each rule in arbitrary-precision arithmetic.
    struct Case {
        const char* text;
        // The row for "a" is easy to follow by hand: djb is 5381 * 33 + 97 = 177670, and dek is 32
        // XOR 97 = 65. The empty row shows each start value.
        DWORD rs, js, pjw, elf, bkdr, sdbm, djb, dek, ap;
    } cases[] = {
        {"", 0, 1315423911, 0, 0, 0, 0, 5381, 0, 0},
        {"a", 97, 787808333, 97, 97, 97, 97, 177670, 65, 97},
        {"abcdefghijklmnopqrstuvwxyz1234567890", 1950351854, 1651003062, 126631744, 126631744, 1006102968,
         1302087688, 729241521, 776481271, 549521201},
        {"The quick brown fox jumps over the lazy dog", 698634251, 1609563704, 69733463, 69733463, 1159206503,
         212300147, 885799134, 1779328600, 863085337},
        // Bytes above 127 count as unsigned.
        {"\xFF\x80\x7F", 928780264, 446655844, 67455, 67455, 4392950, 2115080574, 193659043, 158847, 1676886888},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashRS(c.text), c.rs) << c.text;
        EXPECT_EQ(HashJS(c.text), c.js) << c.text;
        EXPECT_EQ(HashPJW(c.text), c.pjw) << c.text;
        EXPECT_EQ(HashELF(c.text), c.elf) << c.text;
        EXPECT_EQ(HashBKDR(c.text), c.bkdr) << c.text;
        EXPECT_EQ(HashSDBM(c.text), c.sdbm) << c.text;
        EXPECT_EQ(HashDJB(c.text), c.djb) << c.text;
        EXPECT_EQ(HashDEK(c.text), c.dek) << c.text;
        EXPECT_EQ(HashAP(c.text), c.ap) << c.text;
    }
    // Null hashes as an empty string does. The js start value is below 2^31, so the mask leaves it
    // unchanged.
    EXPECT_EQ(HashDJB(nullptr), 5381u);
    EXPECT_EQ(HashJS(nullptr), 1315423911u & 0x7FFFFFFFu);
}
