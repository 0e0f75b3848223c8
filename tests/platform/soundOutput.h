#pragma once
// Sound tests hear what they play: OpenAL Soft is pointed at its wave-file output for the whole
// test process, and each device writes its mix (stereo float, 44100 Hz) to one file, complete
// once the device is closed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SoundTest {

constexpr int kRate = 44100;

// Sets OpenAL up on first use; call before anything opens a sound device.
const std::string& CapturePath();

struct Capture {
    int rate = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// The file the last closed device wrote; false when it is missing or not stereo float.
bool ReadCapture(Capture& out);

// A stretch of sound: frames [begin, end) of a channel whose level exceeds a threshold, with
// short dips (the zero crossings of a tone) counted in.
struct Burst {
    size_t begin = 0;
    size_t end = 0;
    float peak = 0.0f;
    size_t Length() const { return end - begin; }
};
std::vector<Burst> FindBursts(const std::vector<float>& channel, float threshold = 0.01f);
float Peak(const std::vector<float>& channel, size_t begin, size_t end);
// Sign changes in frames [begin, end): twice the frequency times the duration for a tone.
int ZeroCrossings(const std::vector<float>& channel, size_t begin, size_t end);

// A sine of `hz` for `seconds` at kRate, as 16-bit samples of the given amplitude (0..1).
std::vector<int16_t> Tone16(double hz, double seconds, double amplitude);

// A PCM wave file of 16-bit frames (interleaved when stereo).
void WriteWave16(const std::string& path, int channels, const std::vector<int16_t>& samples);

// Polls every 5 ms, up to `seconds`, until done() holds; false on time-out.
template <class Done>
bool WaitFor(Done done, double seconds);

} // namespace SoundTest

#include <chrono>
#include <thread>

template <class Done>
bool SoundTest::WaitFor(Done done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
