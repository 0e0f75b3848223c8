/*
 * Carries framed messages over one TCP connection. Connect opens it and starts a thread that feeds
 * received bytes to the frame reader and calls OnReceive for each message, while Send writes
 * frames on the caller's thread. The atomic closed flag ties the two sides together: whichever of
 * Disconnect and the receive loop turns it from false to true calls OnDisconnect, so that happens
 * once per connection. Send and CloseSocket both work on the handle under socketLock.
 */
#include "vey/interaction/veyTcpClient.h"
#include "vey/interaction/veyTcpWire.h"

#include <cstring>
#include <vector>

namespace VEY {

veyTcpClient::veyTcpClient()
{
    WSADATA data;
    // Winsock counts start-ups per process, so the destructor calls WSACleanup only if this one
    // succeeded.
    started = WSAStartup(MAKEWORD(2, 0), &data) == 0;
    if (started)
        handle = socket(AF_INET, type, protocol);
    receiveThread.SetProc(&veyTcpClient::ReceiveProc, this);
}

veyTcpClient::~veyTcpClient()
{
    // A derived class's overrides are already gone here, so an OnDisconnect raised by this call
    // reaches the empty base version.
    Disconnect();
    CloseSocket();
    if (started)
        WSACleanup();
}

void veyTcpClient::ClearStats()
{
    bytesSent = sendCalls = extraSendCalls = bytesReceived = packetsReceived = 0;
}

bool veyTcpClient::Connect(const char* host, u_short port)
{
    if (!host)
        return false;
    ClearStats();
    socketLock.Enter();
    SOCKET s = handle;
    socketLock.Leave();
    // Refuses both a client that is still connected and one whose socket an earlier Disconnect has
    // closed.
    if (s == INVALID_SOCKET || !closed.load())
        return false;
    hostent* entry = gethostbyname(host);
    if (!entry || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0]) {
        OnError(WSAGetLastError());
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    memcpy(&address.sin_addr.S_un.S_addr, entry->h_addr_list[0], 4);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR) {
        OnError(WSAGetLastError());
        return false;
    }
    // Sends wait for room in steps, so that a disconnect never waits on a peer that reads nothing.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    reader.Reset();
    // Cleared before the thread starts, since ReceiveLoop would otherwise end at once. OnConnect
    // also comes before the start, so no OnReceive can precede it.
    closed = false;
    OnConnect();
    receiveThread.Start();
    return true;
}

DWORD veyTcpClient::Send(const void* data, DWORD length)
{
    std::vector<BYTE> frame;
    if (!FrameMessage(data, length, frame)) {
        if (length > kTcpMaxMessage)
            OnError(WSAEMSGSIZE);
        return 0;
    }
    socketLock.Enter();
    if (handle == INVALID_SOCKET || closed.load()) {
        socketLock.Leave();
        return 0;
    }
    veyTcpSendResult result = SendAll(handle, frame.data(), (DWORD)frame.size(), closed);
    socketLock.Leave();
    bytesSent += result.bytes;
    sendCalls += result.calls;
    // Counts only the calls beyond the first: a frame that needed three adds 2.
    if (result.calls > 1)
        extraSendCalls += result.calls - 1;
    if (result.error)
        OnError(result.error);
    return result.bytes;
}

void veyTcpClient::Disconnect()
{
    // The exchange tells whether this call ended the connection; a repeated call, or one after the
    // peer closed, gets false and stays silent.
    bool wasOpen = !closed.exchange(true);
    // The thread sees the flag within one 100 ms wait; from its own callbacks it ends by itself.
    if (receiveThreadId.load() != GetCurrentThreadId()) {
        joinLock.Enter();
        receiveThread.Join(INFINITE);
        joinLock.Leave();
    }
    // Done even if no connection was open, so any Disconnect uses up the client's only socket.
    CloseSocket();
    if (wasOpen)
        OnDisconnect();
}

void veyTcpClient::CloseSocket()
{
    socketLock.Enter();
    if (handle != INVALID_SOCKET) {
        closesocket(handle);
        handle = INVALID_SOCKET;
    }
    socketLock.Leave();
}

void veyTcpClient::GetStats(DWORD& sent, DWORD& calls, DWORD& extraCalls, DWORD& received, DWORD& packets) const
{
    sent = bytesSent;
    calls = sendCalls;
    extraCalls = extraSendCalls;
    received = bytesReceived;
    packets = packetsReceived;
}

DWORD veyTcpClient::CountReceived(DWORD bytes)
{
    return bytesReceived += bytes;
}

DWORD veyTcpClient::ReceiveProc(void* parameter)
{
    static_cast<veyTcpClient*>(parameter)->ReceiveLoop();
    return 0;
}

void veyTcpClient::ReceiveLoop()
{
    // Lets Disconnect recognise a call from a callback, where joining would make the thread wait
    // for itself.
    receiveThreadId = GetCurrentThreadId();
    // Only this thread and the destructor (after joining it) close the handle while connected.
    socketLock.Enter();
    SOCKET s = handle;
    socketLock.Leave();
    int error = 0;
    bool peerClosed = false;
    while (!closed.load() && s != INVALID_SOCKET) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval step = {0, 100000};
        int ready = select(0, &readable, nullptr, nullptr, &step);
        if (ready == SOCKET_ERROR) {
            error = WSAGetLastError();
            break;
        }
        if (ready == 0)
            continue;
        char chunk[kTcpChunk];
        int got = recv(s, chunk, sizeof(chunk), 0);
        if (got == 0) {
            peerClosed = true;
            break;
        }
        if (got < 0) {
            // Readiness is only a hint on a non-blocking socket, so finding nothing to read is not
            // an error.
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            error = WSAGetLastError();
            break;
        }
        // Returning false after a callback has disconnected drops the messages still left in this
        // chunk.
        reader.Feed(reinterpret_cast<BYTE*>(chunk), (size_t)got, [this](veyTcpPacket& packet) {
            ++packetsReceived;
            bytesReceived += packet.size;
            OnReceive(packet);
            return !closed.load();
        });
    }
    // If a local Disconnect set the flag first, it does the closing and the callback, and an error
    // caused by that is not reported.
    if ((peerClosed || error) && !closed.exchange(true)) {
        if (error)
            OnError(error);
        reader.Reset();
        CloseSocket();
        OnDisconnect();
    }
    reader.Reset();
    // Windows reuses thread ids, so a stale one could make Disconnect skip the join on an
    // unrelated thread.
    receiveThreadId = 0;
}

} // namespace VEY
