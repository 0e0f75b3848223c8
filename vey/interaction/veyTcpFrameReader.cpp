/*
 * Rebuilds messages in two stages, the length bytes and then the body, keeping its progress in
 * members between calls to Feed.
 */
#include "vey/interaction/veyTcpFrameReader.h"

#include <algorithm>

namespace VEY {

void veyTcpFrameReader::Feed(const BYTE* bytes, size_t length, const Deliver& deliver)
{
    size_t at = 0;
    while (at < length) {
        if (!haveLength) {
            header[headerBytes++] = bytes[at++];
            if (headerBytes < 2)
                continue;
            // Low byte first: 0x2C 0x01 announces 300 bytes.
            expected = (DWORD)header[0] | ((DWORD)header[1] << 8);
            haveLength = true;
            headerBytes = 0;
            buffer.clear();
            buffer.reserve(expected);
        }
        size_t take = std::min(length - at, (size_t)(expected - buffer.size()));
        buffer.insert(buffer.end(), bytes + at, bytes + at + take);
        at += take;
        // A length of 0 passes this test at once and delivers an empty packet.
        if (buffer.size() < expected)
            break;
        veyTcpPacket packet(buffer.data(), expected);
        // Cleared before the callback, so stopping there, or a Reset from inside it, leaves the
        // reader between messages.
        haveLength = false;
        expected = 0;
        buffer.clear();
        if (!deliver(packet))
            return;
    }
}

void veyTcpFrameReader::Reset()
{
    headerBytes = 0;
    haveLength = false;
    expected = 0;
    std::vector<BYTE>().swap(buffer);
}

} // namespace VEY
