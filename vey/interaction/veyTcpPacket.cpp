/*
 * Copies a message into its own packet; an empty one still gets a non-null block.
 */
#include "vey/interaction/veyTcpPacket.h"

#include <cstring>

namespace VEY {

veyTcpPacket::veyTcpPacket(const BYTE* bytes, DWORD length) : count(1), size(length), data(new BYTE[length ? length : 1])
{
    if (length)
        memcpy(data.get(), bytes, length);
}

} // namespace VEY
