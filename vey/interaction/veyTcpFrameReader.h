#pragma once
// Turns the bytes of a stream, however they were cut by the receives, back into the
// messages of the socket layer: a 16-bit little-endian length, then that many message
// bytes (the length does not count its own two bytes).
#include "vey/interaction/veyTcpPacket.h"

#include <functional>
#include <vector>

namespace VEY {

class veyTcpFrameReader {
public:
    // Return false to stop delivering what is left of the current bytes.
    typedef std::function<bool(veyTcpPacket& packet)> Deliver;

    // Delivers every message the bytes complete, in order; a message cut at the end of the
    // bytes (inside its length field too) waits for the next Feed.
    void Feed(const BYTE* bytes, size_t length, const Deliver& deliver);
    void Reset();

    // Bytes the message being put together still needs; 0 between messages.
    DWORD GetExpectedSize() const { return haveLength ? expected - (DWORD)buffer.size() : 0; }
    bool IsBetweenMessages() const { return headerBytes == 0 && !haveLength; }

private:
    BYTE header[2] = {0, 0};
    int headerBytes = 0;
    bool haveLength = false;
    DWORD expected = 0;
    std::vector<BYTE> buffer;
};

} // namespace VEY
