#pragma once
// Sending the socket layer's messages: the 16-bit little-endian length of the message bytes
// (not counting itself), then the bytes, every one of them sent.
#include "platform/winsock/winsock.h"

#include <atomic>
#include <vector>

namespace VEY {

// The longest message the length field can carry.
constexpr DWORD kTcpMaxMessage = 0xFFFF;
// What one receive reads at most.
constexpr int kTcpChunk = 56;
// How long a send waits for a peer that takes nothing before it gives up.
constexpr DWORD kTcpSendWaitMs = 10000;
// What the server keeps for one client that reads too slowly before it lets the client go.
constexpr size_t kTcpMaxQueued = 1u << 20;

struct veyTcpSendResult {
    DWORD bytes = 0; // of the frame, its length field included
    DWORD calls = 0; // send calls made
    int error = 0;   // Winsock code of the failure that stopped it, 0 when all went out
};

// False when the message is too long for its length field.
bool FrameMessage(const void* data, DWORD length, std::vector<BYTE>& frame);

// Sends all the bytes on a socket, blocking or not; on a full send buffer it waits in steps
// of 100 ms, stopping early once `abandon` is set.
veyTcpSendResult SendAll(SOCKET s, const BYTE* bytes, DWORD length, const std::atomic<bool>& abandon);

// Sends what the socket takes now, without waiting; result.bytes may be short of length with
// no error when the send buffer is full.
veyTcpSendResult SendNow(SOCKET s, const BYTE* bytes, size_t length);

} // namespace VEY
