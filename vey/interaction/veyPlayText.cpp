/*
 * Widens 8-bit text for DirectPlay; going through unsigned char keeps byte 0xE9 as 0x00E9, not
 * 0xFFE9.
 */
#include "vey/interaction/veyPlayText.h"

namespace VEY {

std::u16string ToPlayText(const char* text)
{
    std::u16string wide;
    for (size_t i = 0; text && text[i] && i < 511; ++i)
        wide.push_back((char16_t)(unsigned char)text[i]);
    return wide;
}

} // namespace VEY
