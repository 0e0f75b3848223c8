#pragma once
// One place for a client of veyTcpServer, free or used, as the server shows it.
#include "platform/winsock/winsock.h"

namespace VEY {

struct veyTcpClientSlot {
    bool IsUsed() const { return id >= 0; }
    // Back to free: no socket, no id, no address.
    void Free();

    char address[16] = {}; // "a.b.c.d"
    u_short port = 0;      // host order
    SOCKET socket = INVALID_SOCKET;
    int id = -1;
    DWORD flags = 0;
};

} // namespace VEY
