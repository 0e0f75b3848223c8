/*
 * Sends the sound library's output into a wave file and measures what was played. The first call
 * of CapturePath creates a temporary folder, writes an OpenAL Soft configuration into it and sets
 * the environment, so it must come before the device is opened. After playback ReadCapture splits
 * the file into two float channels, which FindBursts, Peak and ZeroCrossings examine. Tone16 and
 * WriteWave16 work in the other direction and produce the 16-bit input files.
 */
#include "tests/platform/soundOutput.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace SoundTest {
namespace {

// One per process, held by TheOutput. The capture file exists only until the program exits, when
// the destructor removes the folder.
struct Output {
    std::string folder;
    std::string wave;

    Output()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vey-sound-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer with a
        // terminating zero.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed");
        folder = buffer.data();
        wave = folder + "/mix.wav";
        std::string config = folder + "/alsoft.conf";
        std::ofstream out(config);
        // Stereo float32 is the one format ReadCapture accepts. HRTF, limiter and dither are off
        // because they would alter the samples and spoil comparisons of level and silence.
        out << "[general]\n"
               "drivers = wave\n"
               "channels = stereo\n"
               "sample-type = float32\n"
               "frequency = "
            << kRate
            << "\n"
               "hrtf = false\n"
               "output-limiter = false\n"
               "dither = false\n"
               "[wave]\n"
               "file = "
            << wave << "\n";
        // Closed now so that the whole text is on disk before the library is told where to find
        // it.
        out.close();
        setenv("ALSOFT_CONF", config.c_str(), 1);
        // The user's own configuration must not turn the output elsewhere.
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }

    ~Output()
    {
        // The error_code form does not throw on a file system error, which in a destructor would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Output& TheOutput()
{
    // Built on the first call, not at program start. If the constructor throws, the next call
    // tries again.
    static Output output;
    return output;
}

// Little-endian. The caller must make sure that at + 3 lies inside b. The casts come before the
// shifts because a byte of 128 or more shifted by 24 would not fit a signed int.
uint32_t U32(const std::vector<unsigned char>& b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

uint16_t U16(const std::vector<unsigned char>& b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

} // namespace

const std::string& CapturePath()
{
    return TheOutput().wave;
}

// False for a missing file, a foreign header, a format other than two-channel 32-bit float, or no
// data chunk. A format chunk has to come before the data, as channels and bits are 0 until then.
bool ReadCapture(Capture& out)
{
    std::ifstream in(CapturePath(), std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    int channels = 0, bits = 0;
    bool isFloat = false;
    while (at + 8 <= b.size()) {
        uint32_t size = U32(b, at + 4);
        size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
            uint16_t tag = U16(b, body);
            channels = U16(b, body + 2);
            out.rate = (int)U32(b, body + 4);
            bits = U16(b, body + 14);
            // The extensible form names the sample type in its sub-format's first two bytes.
            if (tag == 0xFFFE && body + 26 <= b.size())
                tag = U16(b, body + 24);
            isFloat = tag == 3;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (channels != 2 || bits != 32 || !isFloat)
                return false;
            // The size in the header may claim more than the file holds, so it is limited to the
            // bytes actually read.
            size_t bytes = std::min<size_t>(size, b.size() - body);
            // A frame is two floats of four bytes; an incomplete last frame is dropped.
            size_t frames = bytes / 8;
            out.left.resize(frames);
            out.right.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                std::memcpy(&out.left[i], b.data() + body + i * 8, 4);
                std::memcpy(&out.right[i], b.data() + body + i * 8 + 4, 4);
            }
            return true;
        }
        // Chunks are padded to an even length: one at 12 with 5 bytes of content is followed by
        // the next at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    return false;
}

// Only samples above the threshold count, and begin is inclusive, end exclusive. With a bridge of
// 220, loud samples at 1000 and 1220 belong to one burst, while a next one at 1221 would open a
// second.
std::vector<Burst> FindBursts(const std::vector<float>& channel, float threshold)
{
    // A dip shorter than 5 ms is a zero crossing, not a gap between sounds.
    const size_t bridge = kRate / 200;
    std::vector<Burst> bursts;
    size_t last = 0;
    bool open = false;
    for (size_t i = 0; i < channel.size(); ++i) {
        float level = std::fabs(channel[i]);
        if (level <= threshold)
            continue;
        if (!open || i - last > bridge) {
            // The end written at creation is provisional; the true one is known only when a later
            // burst begins or the channel runs out.
            if (open)
                bursts.back().end = last + 1;
            bursts.push_back(Burst{i, i + 1, 0.0f});
            open = true;
        }
        last = i;
        bursts.back().peak = std::max(bursts.back().peak, level);
    }
    if (open)
        bursts.back().end = last + 1;
    return bursts;
}

// An end beyond the channel is cut off, and an empty range gives 0.
float Peak(const std::vector<float>& channel, size_t begin, size_t end)
{
    float peak = 0.0f;
    for (size_t i = begin; i < end && i < channel.size(); ++i)
        peak = std::max(peak, std::fabs(channel[i]));
    return peak;
}

// Zero counts as positive, so a sample that touches zero from above is no crossing. A sine crosses
// about twice per period: 441 Hz over 0.1 s gives roughly 88.
int ZeroCrossings(const std::vector<float>& channel, size_t begin, size_t end)
{
    int count = 0;
    for (size_t i = begin + 1; i < end && i < channel.size(); ++i)
        if ((channel[i - 1] < 0.0f) != (channel[i] < 0.0f))
            ++count;
    return count;
}

// Keep amplitude between 0 and 1, since a larger one can exceed the 16-bit range. 0.5 peaks near
// 16384.
std::vector<int16_t> Tone16(double hz, double seconds, double amplitude)
{
    size_t frames = (size_t)std::lround(seconds * kRate);
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = (int16_t)std::lround(32767.0 * amplitude * std::sin(2.0 * std::acos(-1.0) * hz * (double)i / kRate));
    return out;
}

// samples are interleaved, and their number should be a multiple of channels.
void WriteWave16(const std::string& path, int channels, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put((char)(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.put((char)v);
        out.put((char)(v >> 8));
    };
    uint32_t bytes = (uint32_t)(samples.size() * 2);
    out.write("RIFF", 4);
    // 36 is what follows this field before the samples: 4 for the form name, 24 for the format
    // chunk and 8 for the data header. With 8820 samples, bytes is 17640 and the field 17676.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16((uint16_t)channels);
    u32(kRate);
    // Bytes per second: frames per second times two bytes for each channel.
    u32(kRate * 2 * channels);
    u16((uint16_t)(2 * channels));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (int16_t s : samples)
        u16((uint16_t)s);
}

} // namespace SoundTest
