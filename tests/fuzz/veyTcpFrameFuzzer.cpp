// The TCP frame reader on arbitrary bytes, cut into receives where the input says: the same
// messages come out however the stream is cut, and none is longer than its length field allows.
#include "vey/interaction/veyTcpFrameReader.h"
#include "vey/interaction/veyTcpWire.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace VEY;

namespace {

std::vector<std::string> Messages(const uint8_t* data, size_t size, size_t cut)
{
    std::vector<std::string> out;
    veyTcpFrameReader reader;
    auto deliver = [&](veyTcpPacket& packet) {
        if (packet.size > kTcpMaxMessage || packet.count != 1)
            std::abort();
        out.emplace_back(reinterpret_cast<const char*>(packet.data.get()), packet.size);
        return true;
    };
    for (size_t at = 0; at < size; at += cut)
        reader.Feed(data + at, size - at < cut ? size - at : cut, deliver);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the receive size, as the server's 56-byte chunks would cut.
    size_t cut = 1 + data[0] % kTcpChunk;
    std::vector<std::string> whole = Messages(data + 1, size - 1, size);
    if (Messages(data + 1, size - 1, cut) != whole)
        std::abort();
    size_t framed = 0;
    for (const std::string& message : whole)
        framed += 2 + message.size();
    if (framed > size - 1)
        std::abort();
    return 0;
}
