#pragma once
// One place for a client of veyTcpServer, free or used.
#include "platform/winsock/winsock.h"
#include "vey/interaction/veyTcpFrameReader.h"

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

    // The messages of this client being put together.
    veyTcpFrameReader reader;
    // Closed by another thread: the select thread frees it at its next pass.
    bool closing = false;
    bool tellClosing = false;
};

} // namespace VEY
