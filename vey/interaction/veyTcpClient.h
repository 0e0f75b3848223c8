#pragma once
// A TCP client with a receive thread. Messages are framed as veyTcpWire.h says; the
// callbacks run on the receive thread (OnConnect on Connect's caller).
//
// A class that overrides the callbacks calls Disconnect in its own destructor, so that the
// thread is gone before the overrides are.
#include "platform/winsock/winsock.h"
#include "vey/core/veyCriticalSection.h"
#include "vey/core/veyThread.h"
#include "vey/interaction/veyTcpFrameReader.h"
#include "vey/interaction/veyTcpPacket.h"

#include <atomic>

namespace VEY {

class veyTcpClient {
public:
    veyTcpClient();
    virtual ~veyTcpClient();
    veyTcpClient(const veyTcpClient&) = delete;
    veyTcpClient& operator=(const veyTcpClient&) = delete;

    virtual void OnConnect() {}
    // Once per connection, whichever end closed it.
    virtual void OnDisconnect() {}
    virtual void OnReceive(veyTcpPacket& packet) { (void)packet; }
    virtual void OnError(int winsockError) { (void)winsockError; }

    // The socket is made once, by the constructor: after a disconnect a new connection
    // needs a new client.
    bool Connect(const char* host, u_short port);
    // Bytes of the frame that went out, its length field included; 0 while not connected
    // and for a message longer than 65535 bytes (OnError WSAEMSGSIZE).
    DWORD Send(const void* data, DWORD length);
    // Safe from any thread, the receive thread's callbacks included, and more than once.
    void Disconnect();

    bool IsConnected() const { return !closed.load(); }
    void GetStats(DWORD& bytesSent, DWORD& sendCalls, DWORD& extraSendCalls, DWORD& bytesReceived,
                  DWORD& packetsReceived) const;
    DWORD CountReceived(DWORD bytes);

private:
    static DWORD ReceiveProc(void* parameter);
    void ReceiveLoop();
    void CloseSocket();
    void ClearStats();

    SOCKET handle = INVALID_SOCKET;
    int type = SOCK_STREAM;
    int protocol = IPPROTO_TCP;
    veyThread receiveThread;
    std::atomic<bool> closed{true};
    std::atomic<DWORD> bytesSent{0}, sendCalls{0}, extraSendCalls{0}, bytesReceived{0}, packetsReceived{0};
    // The receive thread's alone while it runs.
    veyTcpFrameReader reader;

    // Held while the handle is used for sending or closed, so it is closed once and never
    // while a send is on it.
    veyCriticalSection socketLock;
    // Two threads disconnecting at once join the receive thread one after the other.
    veyCriticalSection joinLock;
    std::atomic<DWORD> receiveThreadId{0};
    bool started = false;
};

} // namespace VEY
