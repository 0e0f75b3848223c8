#pragma once
// Layer-internal: where the General MIDI sound font for MIDI segments is.
#include <string>

// The synthesizer's default font when it exists, else the first General MIDI font in the usual
// folders of the system; empty when none is installed.
std::string FindGeneralMidiSoundFont();
