#pragma once
// Layer-internal: what the music and stream players need of a DirectSound device.
#include "platform/dsound/alDevice.h"
#include "platform/dsound/dsound.h"

#include <memory>

// The OpenAL device behind one of our DirectSound devices; null for anything else.
std::shared_ptr<AlDevice> AlDeviceOf(IDirectSound* directSound);

// Hundredths of a decibel as a linear gain.
float GainFromMillibels(LONG volume);
