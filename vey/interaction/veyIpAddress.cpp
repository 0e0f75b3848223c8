/*
 * Stores four address bytes and formats them as dotted decimal text.
 */
#include "vey/interaction/veyIpAddress.h"

#include <cstdio>

namespace VEY {

veyIpAddress::veyIpAddress(BYTE a_, BYTE b_, BYTE c_, BYTE d_) : a(a_), b(b_), c(c_), d(d_) {}

std::string veyIpAddress::ToString() const
{
    char text[16];
    snprintf(text, sizeof(text), "%d.%d.%d.%d", a, b, c, d);
    return text;
}

} // namespace VEY
