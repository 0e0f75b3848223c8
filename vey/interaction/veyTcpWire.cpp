/*
 * Builds length-prefixed frames and pushes bytes through a socket in one of two ways. SendAll and
 * SendNow share a loop that resumes after the bytes already taken and counts its send calls. They
 * differ once the socket is full: SendAll waits in select and tries again, SendNow returns with
 * what it managed.
 */
#include "vey/interaction/veyTcpWire.h"

#include <cstring>

namespace VEY {

bool FrameMessage(const void* data, DWORD length, std::vector<BYTE>& frame)
{
    // An empty message may come with null data and still makes a frame, the two length bytes 0, 0.
    if (length > kTcpMaxMessage || (length && !data))
        return false;
    frame.resize(2 + (size_t)length);
    // Low byte first: 300 message bytes (0x012C) give 0x2C, 0x01 and a frame of 302 bytes.
    frame[0] = (BYTE)(length & 0xff);
    frame[1] = (BYTE)(length >> 8);
    if (length)
        memcpy(frame.data() + 2, data, length);
    return true;
}

veyTcpSendResult SendAll(SOCKET s, const BYTE* bytes, DWORD length, const std::atomic<bool>& abandon)
{
    veyTcpSendResult result;
    DWORD waited = 0;
    while (result.bytes < length) {
        int chunk = (int)(length - result.bytes);
        int sent = send(s, reinterpret_cast<const char*>(bytes + result.bytes), chunk, 0);
        ++result.calls;
        if (sent > 0) {
            result.bytes += (DWORD)sent;
            continue;
        }
        // A send that returns 0 sets no Winsock error, so it is reported as a reset connection.
        int error = sent == 0 ? WSAECONNRESET : WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            result.error = error;
            return result;
        }
        if (abandon.load()) {
            result.error = WSAESHUTDOWN;
            return result;
        }
        if (waited >= kTcpSendWaitMs) {
            result.error = WSAETIMEDOUT;
            return result;
        }
        // select overwrites the set, so each step builds it anew; the 100 ms limit lets abandon be
        // read between steps.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval step = {0, 100000};
        if (select(0, nullptr, &writable, nullptr, &step) == SOCKET_ERROR) {
            result.error = WSAGetLastError();
            return result;
        }
        waited += 100;
    }
    return result;
}

veyTcpSendResult SendNow(SOCKET s, const BYTE* bytes, size_t length)
{
    veyTcpSendResult result;
    while (result.bytes < length) {
        int sent = send(s, reinterpret_cast<const char*>(bytes + result.bytes), (int)(length - result.bytes), 0);
        ++result.calls;
        if (sent > 0) {
            result.bytes += (DWORD)sent;
            continue;
        }
        int error = sent == 0 ? WSAECONNRESET : WSAGetLastError();
        if (error != WSAEWOULDBLOCK)
            result.error = error;
        break;
    }
    return result;
}

} // namespace VEY
