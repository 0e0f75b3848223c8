/*
 * Returns a slot to free, which IsUsed reads from the negative id.
 */
#include "vey/interaction/veyTcpClientSlot.h"

namespace VEY {

void veyTcpClientSlot::Free()
{
    address[0] = '\0';
    port = 0;
    socket = INVALID_SOCKET;
    id = -1;
    flags = 0;
}

} // namespace VEY
