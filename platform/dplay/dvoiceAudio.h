#pragma once
// Voice audio: 16-bit mono samples at 8 kHz in frames of 20 ms, captured from and played to
// the default OpenAL devices, and sent compressed with Opus at the session's rate.
#include "platform/win32/winTypes.h"

#include <memory>
#include <vector>

namespace DvoiceAudio {

constexpr int kRate = 8000;
constexpr size_t kFrameSamples = 160;
// The most samples one frame from a peer may carry.
constexpr size_t kMaxFrameSamples = 4 * kFrameSamples;

// What a voice frame on the session carries, in its first byte.
enum FrameKind : BYTE {
    Audio = 1,   // then the 16-bit little-endian length of an Opus packet, then the packet
    Session = 2, // host to one client: the session's compression type (a GUID)
    Join = 3,    // client to host: asks for the session's compression type
};

// How a compression type is carried out with Opus: 8 kHz mono speech in 20 ms frames at a
// constant bit rate.
struct Codec {
    GUID type{};
    int bitsPerSecond = 0;
};
// The codec of a compression type the voice server may choose (the null GUID is the
// default type); false for a type it does not offer.
bool CodecOf(const GUID& type, Codec& codec);
// The default type's codec.
Codec DefaultCodec();

class Encoder {
public:
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    bool Open(const Codec& codec);
    // One Audio frame of kFrameSamples samples; empty when the encoder failed.
    std::vector<BYTE> EncodeFrame(const int16_t* samples);

private:
    void* state = nullptr;
};

// The Opus packet of an Audio frame and the samples it holds; false for anything else:
// another kind, a length that disagrees with the frame's size, no packet, more than
// kMaxFrameSamples samples, a packet Opus cannot parse.
bool ReadAudioFrame(const BYTE* bytes, size_t size, const BYTE*& packet, size_t& packetSize, size_t& samples);

// One speaker's stream back to samples; frames of a speaker go through one decoder, in order.
class Decoder {
public:
    Decoder() = default;
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    bool DecodeFrame(const BYTE* bytes, size_t size, std::vector<int16_t>& samples);

private:
    void* state = nullptr;
};

std::vector<BYTE> SessionFrame(const GUID& type);
bool ReadSessionFrame(const BYTE* bytes, size_t size, GUID& type);

// Loud enough to send under automatic voice activation.
bool IsSpeech(const int16_t* samples, size_t count);

struct Devices {
    bool playback = false;
    bool capture = false;
    bool together = false;
};
// Opens the default devices, alone and then both at once, and closes them again.
Devices Probe();

class Capture {
public:
    ~Capture();
    bool Open();
    void Close();
    // Whole frames only: kFrameSamples samples, or false when a frame is not ready yet.
    bool ReadFrame(int16_t* samples);

private:
    void* device = nullptr;
};

class Playback {
public:
    ~Playback();
    bool Open();
    void Close();
    // Queued after what is still playing.
    void Play(const std::vector<int16_t>& samples);

private:
    void Recycle();
    void* device = nullptr;
    void* context = nullptr;
    unsigned source = 0;
    std::vector<unsigned> freeBuffers;
};

} // namespace DvoiceAudio
