/*
 * Checks how a TCP byte stream is cut back into messages, how one message is framed for sending,
 * and which text belongs to an error code. The helpers build streams by hand instead of calling
 * the framing function, so reader and writer are tested independently. Reassemble passes a stream
 * to a reader in chosen pieces and collects what its callback receives. A reader keeps its state
 * between Feed calls, so each table case gets a fresh one.
 */
#include "vey/interaction/veyNet.h"
#include "vey/interaction/veyTcpFrameReader.h"
#include "vey/interaction/veyTcpWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VEY::veyTcpFrameReader;
using VEY::veyTcpPacket;

namespace {

typedef std::vector<BYTE> Bytes;

// A frame written out by hand: low byte of the length, high byte, the message.
Bytes Frame(const std::string& message)
{
    // For the 300-byte message below, the two bytes are 0x2c and 0x01. Two bytes hold lengths up
    // to 65535, so longer messages must not be passed in.
    Bytes frame = {(BYTE)(message.size() & 0xff), (BYTE)(message.size() >> 8)};
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Feeds the stream in pieces of the given sizes (the last piece takes the rest).
std::vector<std::string> Reassemble(const Bytes& stream, const std::vector<size_t>& pieces, veyTcpFrameReader& reader)
{
    std::vector<std::string> messages;
    // Copies the bytes with their explicit size, so an empty message still adds an entry.
    // Returning true asks the reader to carry on with the next message.
    auto deliver = [&](veyTcpPacket& packet) {
        EXPECT_EQ(packet.count, 1u);
        messages.emplace_back(reinterpret_cast<const char*>(packet.data.get()), packet.size);
        return true;
    };
    size_t at = 0;
    for (size_t piece : pieces) {
        // Clamps the piece to what is left. The nine single-byte pieces for the eight-byte stream
        // therefore end with a Feed of zero bytes, which must deliver nothing.
        size_t take = std::min(piece, stream.size() - at);
        reader.Feed(stream.data() + at, take, deliver);
        at += take;
    }
    if (at < stream.size())
        reader.Feed(stream.data() + at, stream.size() - at, deliver);
    return messages;
}

std::vector<size_t> Ones(size_t count)
{
    return std::vector<size_t>(count, 1);
}

} // namespace

TEST(veyTcpFrameReader, PutsMessagesBackTogetherHoweverTheReceivesCutThem)
{
    const std::string big(300, 'q');
    const Bytes three = Join({Frame("abc"), Frame("x"), Frame("hello world")});
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<size_t> pieces;
        std::vector<std::string> expected;
    };
    // The stream called three is 5 + 3 + 13 = 21 bytes long. Pieces {1, 2, 100} split the first
    // length after its low byte; {6, 1} do the same to the second length, since byte 6 is its low
    // byte.
    const Case cases[] = {
        {"all in one receive", three, {three.size()}, {"abc", "x", "hello world"}},
        {"byte by byte", three, Ones(three.size()), {"abc", "x", "hello world"}},
        {"cut inside the first length field", three, {1, 2, 100}, {"abc", "x", "hello world"}},
        {"cut inside a later length field", three, {6, 1}, {"abc", "x", "hello world"}},
        {"an empty message between two", Join({Frame("a"), Frame(""), Frame("b")}), Ones(9), {"a", "", "b"}},
        {"a message longer than one chunk", Frame(big), {56, 56, 56, 56, 56, 56}, {big}},
        {"a message and the start of the next", Join({Frame("one"), Bytes{5, 0, 't', 'w'}}), {100}, {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        veyTcpFrameReader reader;
        EXPECT_EQ(Reassemble(c.stream, c.pieces, reader), c.expected);
    }
}

TEST(veyTcpFrameReader, KeepsAnUnfinishedMessageUntilItsBytesComeOrItIsReset)
{
    veyTcpFrameReader reader;
    std::vector<std::string> got;
    auto deliver = [&](veyTcpPacket& packet) {
        got.emplace_back(reinterpret_cast<const char*>(packet.data.get()), packet.size);
        return true;
    };
    const BYTE head[] = {0xff, 0xff, 'a', 'b'};
    reader.Feed(head, sizeof(head), deliver);
    EXPECT_TRUE(got.empty());
    // The length field says 65535 and two message bytes have arrived, so the expected size is what
    // is still missing.
    EXPECT_EQ(reader.GetExpectedSize(), 65535u - 2u);
    EXPECT_FALSE(reader.IsBetweenMessages());

    // Without the reset, the next frame would be taken as more bytes of the unfinished message.
    reader.Reset();
    EXPECT_TRUE(reader.IsBetweenMessages());
    const Bytes next = Frame("ok");
    reader.Feed(next.data(), next.size(), deliver);
    EXPECT_EQ(got, std::vector<std::string>{"ok"});

    const BYTE halfLength[] = {3};
    reader.Feed(halfLength, 1, deliver);
    // Half a length field already counts as being inside a message, although the size to expect is
    // not known yet.
    EXPECT_FALSE(reader.IsBetweenMessages());
    EXPECT_EQ(reader.GetExpectedSize(), 0u);
}

TEST(veyTcpFrameReader, StopsDeliveringWhenTheReceiverSaysSo)
{
    veyTcpFrameReader reader;
    const Bytes stream = Join({Frame("1"), Frame("2"), Frame("3")});
    int delivered = 0;
    // The callback returns true for the first message (1 < 2) and false for the second, so the
    // third stays undelivered although it was in the same Feed.
    reader.Feed(stream.data(), stream.size(), [&](veyTcpPacket&) { return ++delivered < 2; });
    EXPECT_EQ(delivered, 2);
}

TEST(veyTcpWire, FramesTheLengthOfTheMessageBytesLittleEndian)
{
    struct Case {
        DWORD length;
        bool ok;
        BYTE low, high;
    };
    // 258 is 0x0102, so its low byte 2 comes first. 65535 is the largest length two bytes can
    // hold; 65536 must be refused.
    const Case cases[] = {{0, true, 0, 0}, {1, true, 1, 0}, {56, true, 56, 0}, {258, true, 2, 1},
                          {65535, true, 0xff, 0xff}, {65536, false, 0, 0}, {100000, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<BYTE> message(c.length, 0x5a);
        std::vector<BYTE> frame;
        ASSERT_EQ(VEY::FrameMessage(message.data(), c.length, frame), c.ok);
        if (!c.ok)
            continue;
        ASSERT_EQ(frame.size(), c.length + 2u);
        EXPECT_EQ(frame[0], c.low);
        EXPECT_EQ(frame[1], c.high);
        EXPECT_TRUE(std::equal(message.begin(), message.end(), frame.begin() + 2));
    }
    std::vector<BYTE> frame;
    // A null message with a nonzero length is refused.
    EXPECT_FALSE(VEY::FrameMessage(nullptr, 4, frame));
}

TEST(veyNet, GivesTheTextOfEachErrorCode)
{
    struct Case {
        int code;
        const char* text;
    };
    // Code 10059 lies between known codes yet gives the unknown text, so codes must match exactly.
    const Case cases[] = {
        {0, "veyNet: No error value yet."},
        {995, "veyNet: Overlapped operation aborted"},
        {10004, "veyNet: Interrupted function call. "},
        {10040, "veyNet: Message too long. "},
        {10054, "veyNet: Connection reset by peer."},
        {10058, "veyNet: Cannt send after socket shutdown."},
        {10091, "veyNet: Network subsyste, is unavailable."},
        {10107, "veyNet: Generic error code"},
        {11004, "veyNet: Valid name, no data record of requested type."},
        {10059, "veyNet: Unknown error!"},
        {-1, "veyNet: Unknown error!"},
        {1, "veyNet: Unknown error!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VEY::veyNet::GetErrorText(c.code), c.text) << c.code;
}
