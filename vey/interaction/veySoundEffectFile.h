#pragma once
// Sound-effect files (.sfx): a PCM wave file with the canonical 44-byte header, read at fixed
// offsets without walking its chunks or looking at its tags.
#include "vey/interaction/veySoundRecords.h"

#include <cstddef>

namespace VEY {

constexpr size_t kSoundEffectHeaderBytes = 44;

// The format (cbSize 0) and the data length from the header. False when the file is shorter
// than the header or than the header and the data it claims, or when the format says nothing
// playable (no channels, rate, block size, bits or samples).
bool ParseSoundEffectHeader(const BYTE* file, size_t fileBytes, WAVEFORMATEX& format, DWORD& dataBytes);

// Reads effect.fileName whole into format, sampleBytes and samples; clears is3D for more
// than one channel. False, and the effect's samples left null, when the file cannot be read
// or is refused by ParseSoundEffectHeader.
bool LoadSoundEffect(veySoundEffect& effect);

} // namespace VEY
