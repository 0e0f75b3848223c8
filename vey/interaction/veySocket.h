#pragma once
// A socket handle with Windows Sockets started for its life, and host name look-up.
#include "platform/winsock/winsock.h"
#include "vey/interaction/veyIpAddress.h"

namespace VEY {

class veySocket {
public:
    // The protocol is always TCP.
    explicit veySocket(int type = SOCK_STREAM);
    ~veySocket();
    veySocket(const veySocket&) = delete;
    veySocket& operator=(const veySocket&) = delete;

    bool Create();
    bool IsValid() const { return handle != INVALID_SOCKET; }
    void Close();
    SOCKET GetHandle() const { return handle; }

    // The first address the name resolves to; false when it does not resolve.
    static bool ResolveHost(const char* name, veyIpAddress& address);

private:
    SOCKET handle = INVALID_SOCKET;
    int type;
    int protocol = IPPROTO_TCP;
    bool started = false;
};

} // namespace VEY
