#pragma once
// Layer-internal: a standard MIDI file rendered by FluidSynth with a General MIDI sound font.
#include "platform/dsound/alStream.h"

#include <memory>

// True when the file starts like a standard MIDI file.
bool LooksLikeMidiFile(const char* path);

// Null, with a line on stderr, when the file or the sound font cannot be used.
std::unique_ptr<PcmSource> OpenMidiFile(const char* path, const char* who);
