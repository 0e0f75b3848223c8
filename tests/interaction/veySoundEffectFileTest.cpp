/*
 * Checks how the header of a sound effect file is parsed and how its samples are loaded. Header
 * describes a file field by field, SfxFile turns it into bytes, and a test changes single fields
 * or cuts the result to build damaged input. The parser is called directly on those bytes, while
 * the loading test first writes them to a scratch folder. The stated data length is kept apart
 * from the number of bytes really written, so the two can disagree.
 */
#include "vey/interaction/veySoundEffectFile.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::ScopedTempDir;

namespace {

// The canonical header field by field, written here by hand so that the reader is checked
// against the layout rather than against itself.
struct Header {
    const char* riff = "RIFF";
    const char* wave = "WAVE";
    const char* fmt = "fmt ";
    const char* data = "data";
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    // The defaults agree with one another: one 16-bit channel makes 2 bytes a frame, and 22050
    // frames of 2 bytes give 44100 bytes a second.
    uint32_t average = 44100;
    uint16_t align = 2;
    uint16_t bits = 16;
    uint32_t length = 8;
};

void Put16(std::vector<BYTE>& out, uint16_t v)
{
    // Low byte first, whatever the machine's own order: 0x1234 is written as 0x34, 0x12.
    out.push_back((BYTE)(v & 0xFF));
    out.push_back((BYTE)(v >> 8));
}

void Put32(std::vector<BYTE>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((BYTE)(v >> (8 * i)));
}

void PutTag(std::vector<BYTE>& out, const char* tag)
{
    // Copies exactly four characters and no terminator, so a tag must have at least four; "fmt "
    // needs its space.
    out.insert(out.end(), tag, tag + 4);
}

// The header followed by `samples` bytes counting 1, 2, 3, ...
std::vector<BYTE> SfxFile(const Header& h, size_t samples)
{
    std::vector<BYTE> out;
    PutTag(out, h.riff);
    // The size after the first 8 bytes: the 44-byte header leaves 36, plus the samples. With 8
    // samples this is 44.
    Put32(out, (uint32_t)(36 + samples));
    PutTag(out, h.wave);
    PutTag(out, h.fmt);
    Put32(out, 16);
    Put16(out, h.tag);
    Put16(out, h.channels);
    Put32(out, h.rate);
    Put32(out, h.average);
    Put16(out, h.align);
    Put16(out, h.bits);
    PutTag(out, h.data);
    // Taken from the header as given, not from samples, so a test can claim more or less than the
    // file holds.
    Put32(out, h.length);
    // Each byte tells its own position, so a copy from a wrong offset is noticed. The values stay
    // distinct up to 255 bytes.
    for (size_t i = 0; i < samples; ++i)
        out.push_back((BYTE)(i + 1));
    return out;
}

void WriteBytes(const std::string& name, const std::vector<BYTE>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

} // namespace

TEST(SoundEffectFile, HeaderIsReadAtItsFixedOffsets)
{
    Header h;
    h.tag = 1;
    h.channels = 2;
    h.rate = 44100;
    // Two 16-bit channels make 4 bytes a frame, and 44100 times 4 is 176400.
    h.average = 176400;
    h.align = 4;
    h.bits = 16;
    h.length = 12;
    std::vector<BYTE> file = SfxFile(h, 12);
    ASSERT_EQ(file.size(), 56u);
    WAVEFORMATEX f{};
    // A leftover value, to show that the parser clears the field itself.
    f.cbSize = 7;
    DWORD length = 0;
    ASSERT_TRUE(ParseSoundEffectHeader(file.data(), file.size(), f, length));
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(length, 12u);
}

TEST(SoundEffectFile, AcceptsOrRefusesByWhatTheBytesHold)
{
    Header plain;
    Header oddTags;
    oddTags.riff = "RIFX";
    oddTags.wave = "WAVX";
    oddTags.fmt = "junk";
    oddTags.data = "LIST";
    Header claimsMore;
    // One more than the 8 bytes that follow: 44 + 9 is 53, and the file has 52.
    claimsMore.length = 9;
    Header claimsHuge;
    claimsHuge.length = 0xFFFFFFFFu;
    Header claimsOverHeader;
    claimsOverHeader.length = 0xFFFFFFD4u; // length + 44 wraps to 0 in 32 bits
    Header noChannels;
    noChannels.channels = 0;
    Header noRate;
    noRate.rate = 0;
    Header noAlign;
    noAlign.align = 0;
    Header noBits;
    noBits.bits = 0;
    Header noSamples;
    noSamples.length = 0;
    struct Case {
        const char* what;
        Header header;
        size_t samples;
        size_t cut; // bytes dropped from the end of the file
        bool accepted;
    } cases[] = {
        {"exactly header and data", plain, 8, 0, true},
        {"trailing bytes after the data", plain, 20, 0, true},
        {"tags are not looked at", oddTags, 8, 0, true},
        {"data one byte short", claimsMore, 8, 0, false},
        {"length far past the end", claimsHuge, 8, 0, false},
        {"length that wraps with the header", claimsOverHeader, 8, 0, false},
        {"header cut at 43 bytes", plain, 0, 1, false},
        {"header cut at 20 bytes", plain, 0, 24, false},
        {"no channels", noChannels, 8, 0, false},
        {"no sample rate", noRate, 8, 0, false},
        {"no block size", noAlign, 8, 0, false},
        {"no bits", noBits, 8, 0, false},
        {"no samples", noSamples, 8, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> file = SfxFile(c.header, c.samples);
        // The two cut cases start from a bare 44-byte header: dropping 1 byte leaves 43, dropping
        // 24 leaves 20.
        file.resize(file.size() - c.cut);
        WAVEFORMATEX f{};
        DWORD length = 0;
        EXPECT_EQ(ParseSoundEffectHeader(file.data(), file.size(), f, length), c.accepted) << c.what;
    }
    WAVEFORMATEX f{};
    DWORD length = 0;
    // A null pointer is refused even when the stated size would be enough.
    EXPECT_FALSE(ParseSoundEffectHeader(nullptr, 100, f, length));
}

TEST(SoundEffectFile, LoadCopiesTheSamplesAndKeepsOnlyMonoIn3D)
{
    ScopedTempDir dir;
    Header mono;
    mono.length = 6;
    Header stereo = mono;
    stereo.channels = 2;
    stereo.align = 4;
    stereo.length = 8;
    WriteBytes("mono.sfx", SfxFile(mono, 10)); // four bytes past the data are not samples
    WriteBytes("stereo.sfx", SfxFile(stereo, 8));

    struct Case {
        const char* name;
        DWORD bytes;
        bool is3D;
    } cases[] = {{"mono.sfx", 6, true}, {"Stereo.SFX", 8, false}};
    for (const Case& c : cases) {
        veySoundEffect e;
        e.fileName = c.name;
        // Both files ask for 3D; loading must switch it off for the one with two channels.
        e.is3D = true;
        ASSERT_TRUE(LoadSoundEffect(e)) << c.name;
        ASSERT_NE(e.samples, nullptr);
        EXPECT_EQ(e.sampleBytes, c.bytes) << c.name;
        for (DWORD i = 0; i < c.bytes; ++i)
            EXPECT_EQ(e.samples[i], (BYTE)(i + 1)) << c.name << " byte " << i;
        EXPECT_EQ(e.is3D, c.is3D) << c.name;
    }

    Header lying = mono;
    lying.length = 100;
    WriteBytes("lying.sfx", SfxFile(lying, 10));
    // 30 bytes cannot hold the 44-byte header.
    WriteBytes("short.sfx", std::vector<BYTE>(30, 0));
    for (const char* name : {"lying.sfx", "short.sfx", "missing.sfx"}) {
        veySoundEffect e;
        e.fileName = name;
        // An old buffer is put in place first, so a failed load must also drop what the effect
        // held before.
        e.samples.reset(new BYTE[4]);
        EXPECT_FALSE(LoadSoundEffect(e)) << name;
        EXPECT_EQ(e.samples, nullptr) << name;
    }
}
