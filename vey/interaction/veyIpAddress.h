#pragma once
// An IPv4 address as its four bytes, a first.
#include "platform/win32/windows.h"

#include <string>

namespace VEY {

struct veyIpAddress {
    veyIpAddress() = default;
    veyIpAddress(BYTE a, BYTE b, BYTE c, BYTE d);

    // "a.b.c.d"
    std::string ToString() const;

    BYTE a = 0, b = 0, c = 0, d = 0;
};

} // namespace VEY
