// The DirectPlay session wire on arbitrary bytes: the frame reader, cut into receives where the
// input says, and every frame body through each decoder of the session and its voice.
#include "platform/dplay/dplayWire.h"
#include "platform/dplay/dvoiceAudio.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each frame is its kind and a copy of its body, so two runs compare with a plain != on kinds,
// bytes and order.
typedef std::vector<std::pair<int, DplayWire::Bytes>> Frames;

// Feeds the stream to a fresh reader in pieces of at most cut bytes and stops at the first piece
// it refuses, which leaves intact false. Frames delivered before that are still returned. cut must
// not be zero, or the loop would never advance.
Frames Read(const uint8_t* data, size_t size, size_t cut, bool& intact)
{
    Frames out;
    DplayWire::Reader reader;
    intact = true;
    for (size_t at = 0; at < size && intact; at += cut) {
        // The last piece is whatever is left: 10 bytes at a cut of 4 go in as 4, 4 and 2.
        intact = reader.Feed(data + at, size - at < cut ? size - at : cut, [&](DplayWire::Kind kind, const BYTE* body, size_t length) {
            if (length + 1 > DplayWire::kMaxFrame)
                std::abort();
            out.push_back({kind, DplayWire::Bytes(body, body + length)});
            return true;
        });
    }
    return out;
}

// Runs one body through every decoder whatever its frame kind was, so each decoder also meets
// bodies meant for another. Most results are ignored; only the stated bounds are checked.
void Decode(const DplayWire::Bytes& body)
{
    const BYTE* at = body.data();
    size_t size = body.size();
    DplayWire::HelloMessage hello;
    DplayWire::DecodeHello(at, size, hello);
    DplayWire::AnswerMessage answer;
    // An accepted answer must account for the whole body: 10 bytes of user data mean a body of
    // kProofSize + 14.
    if (DplayWire::DecodeAnswer(at, size, answer) && answer.userData.size() + DplayWire::kProofSize + 4 != size)
        std::abort();
    DplayWire::ChallengeBytes challenge;
    DplayWire::DecodeChallenge(at, size, challenge);

    // The fields the data, voice, welcome and terminate frames start with.
    DplayWire::Parser parser(at, size);
    DWORD first = 0, second = 0;
    std::u16string text;
    parser.U32(first);
    parser.U32(second);
    parser.Text(text, 511);
    size_t rest = 0;
    parser.Rest(rest);
    if (rest > size)
        std::abort();

    // A voice frame follows its sender and target ids.
    if (size < 8)
        return;
    // The size check above keeps this subtraction from wrapping round.
    const BYTE* frame = at + 8;
    size_t frameSize = size - 8;
    const BYTE* packet = nullptr;
    size_t packetSize = 0, samples = 0;
    // An accepted packet has to end exactly where the frame ends, with no bytes left over or
    // borrowed.
    if (DvoiceAudio::ReadAudioFrame(frame, frameSize, packet, packetSize, samples)) {
        if (samples > DvoiceAudio::kMaxFrameSamples || packet + packetSize != frame + frameSize)
            std::abort();
        DvoiceAudio::Decoder decoder;
        std::vector<int16_t> decoded;
        if (decoder.DecodeFrame(frame, frameSize, decoded) && decoded.size() > DvoiceAudio::kMaxFrameSamples)
            std::abort();
    }
    GUID type{};
    DvoiceAudio::ReadSessionFrame(frame, frameSize, type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Gives a cut of 1 to 64, never 0: a first byte of 130 gives 1 + 2 = 3.
    size_t cut = 1 + data[0] % 64;
    bool wholeIntact = true, cutIntact = true;
    // With size as the cut, the size - 1 remaining bytes go in as a single piece; this is the
    // reference for the cut run.
    Frames whole = Read(data + 1, size - 1, size, wholeIntact);
    Frames pieces = Read(data + 1, size - 1, cut, cutIntact);
    if (whole != pieces || wholeIntact != cutIntact)
        std::abort();
    for (const auto& frame : whole)
        Decode(frame.second);
    return 0;
}
