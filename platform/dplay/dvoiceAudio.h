#pragma once
// Voice audio: 16-bit mono samples at 8 kHz in frames of 20 ms, captured from and played to
// the default OpenAL devices.
#include "platform/win32/winTypes.h"

#include <memory>
#include <vector>

namespace DvoiceAudio {

constexpr int kRate = 8000;
constexpr size_t kFrameSamples = 160;
// The most samples one frame from a peer may carry.
constexpr size_t kMaxFrameSamples = 4 * kFrameSamples;

// A frame on the wire: its sample count (16-bit little-endian), then the samples.
std::vector<BYTE> EncodeFrame(const int16_t* samples, size_t count);
// False for a frame whose count and size disagree, an empty one or one too long.
bool DecodeFrame(const BYTE* bytes, size_t size, std::vector<int16_t>& samples);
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
