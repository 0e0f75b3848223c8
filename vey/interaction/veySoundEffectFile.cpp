/*
 * Turns a wave file into an effect's format and samples. LoadSoundEffect drops the old samples,
 * reads the file whole, has ParseSoundEffectHeader check the header against the real size, and
 * only then copies the samples into a block of their own. A failed load therefore leaves the
 * effect without samples but with its previous format and sampleBytes.
 */
#include "vey/interaction/veySoundEffectFile.h"

#include "vey/core/veyFiles.h"

#include <cstring>
#include <new>

namespace VEY {
namespace {

// Assembled byte by byte, so the pointer needs no alignment: 0x44 0xAC gives 0xAC44, which is
// 44100.
WORD ReadU16(const BYTE* at)
{
    return (WORD)(at[0] | at[1] << 8);
}

DWORD ReadU32(const BYTE* at)
{
    return (DWORD)at[0] | (DWORD)at[1] << 8 | (DWORD)at[2] << 16 | (DWORD)at[3] << 24;
}

} // namespace

bool ParseSoundEffectHeader(const BYTE* file, size_t fileBytes, WAVEFORMATEX& format, DWORD& dataBytes)
{
    // This must come first: the length check below subtracts the header size from fileBytes, which
    // would wrap for a shorter file.
    if (!file || fileBytes < kSoundEffectHeaderBytes)
        return false;
    WAVEFORMATEX f{};
    f.wFormatTag = ReadU16(file + 20);
    f.nChannels = ReadU16(file + 22);
    f.nSamplesPerSec = ReadU32(file + 24);
    f.nAvgBytesPerSec = ReadU32(file + 28);
    f.nBlockAlign = ReadU16(file + 32);
    f.wBitsPerSample = ReadU16(file + 34);
    f.cbSize = 0;
    DWORD length = ReadU32(file + 40);
    // The header's length is only believed when the bytes are there.
    if (length > fileBytes - kSoundEffectHeaderBytes)
        return false;
    if (length == 0 || f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0 || f.wBitsPerSample == 0)
        return false;
    format = f;
    dataBytes = length;
    return true;
}

bool LoadSoundEffect(veySoundEffect& effect)
{
    effect.samples.reset();
    DWORD fileBytes = 0;
    std::unique_ptr<BYTE[]> file = ReadWholeFile(effect.fileName.c_str(), fileBytes);
    if (!file)
        return false;
    WAVEFORMATEX format{};
    DWORD dataBytes = 0;
    if (!ParseSoundEffectHeader(file.get(), fileBytes, format, dataBytes))
        return false;
    std::unique_ptr<BYTE[]> samples(new (std::nothrow) BYTE[dataBytes]);
    if (!samples)
        return false;
    std::memcpy(samples.get(), file.get() + kSoundEffectHeaderBytes, dataBytes);
    effect.format = format;
    effect.sampleBytes = dataBytes;
    effect.samples = std::move(samples);
    // DirectSound accepts 3D control only on mono buffers.
    if (format.nChannels > 1)
        effect.is3D = false;
    return true;
}

} // namespace VEY
