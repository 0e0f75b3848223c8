/*
 * Opens the default OpenAL output with one context and closes both when the last shared owner lets
 * go. The context is set per thread, so a thread must call MakeCurrent before its AL calls and
 * clear the context before it ends. Open asks for the device's abilities once and keeps the
 * answers for the getters.
 */
#define AL_ALEXT_PROTOTYPES
#include "platform/dsound/alDevice.h"

#include <AL/alext.h>

#include <cstdio>

std::shared_ptr<AlDevice> AlDevice::Open(const char* who)
{
    std::shared_ptr<AlDevice> out(new AlDevice());
    out->device = alcOpenDevice(nullptr);
    if (!out->device) {
        std::fprintf(stderr, "%s: no sound output device could be opened\n", who);
        return nullptr;
    }
    if (!alcIsExtensionPresent(out->device, "ALC_EXT_thread_local_context")) {
        std::fprintf(stderr, "%s: the OpenAL library lacks thread-local contexts\n", who);
        return nullptr;
    }
    out->context = alcCreateContext(out->device, nullptr);
    if (!out->context) {
        std::fprintf(stderr, "%s: no OpenAL context on the sound device (error 0x%x)\n", who,
                     (unsigned)alcGetError(out->device));
        return nullptr;
    }
    // alIsExtensionPresent and alDistanceModel act on the current context, so this comes first.
    out->MakeCurrent();
    out->float32 = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
    out->directChannels = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
    alcGetIntegerv(out->device, ALC_MONO_SOURCES, 1, &out->monoSources);
    alcGetIntegerv(out->device, ALC_FREQUENCY, 1, &out->frequency);
    // Direct3D's distance law: full volume inside the minimum distance, none lost past the maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return out;
}

AlDevice::~AlDevice()
{
    if (context) {
        // A context must not be current when it is destroyed, and must be gone before its device
        // is closed.
        if (alcGetThreadContext() == context)
            alcSetThreadContext(nullptr);
        if (alcGetCurrentContext() == context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (device)
        alcCloseDevice(device);
}

void AlDevice::MakeCurrent() const
{
    if (alcGetThreadContext() != context)
        alcSetThreadContext(context);
}

void AlReleaseThreadContext()
{
    alcSetThreadContext(nullptr);
}

bool AlFailed(const char* what)
{
    // Reading the error also clears it, so what is reported may stem from any call since the last
    // read.
    ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return false;
    std::fprintf(stderr, "%s: OpenAL error 0x%x\n", what, (unsigned)error);
    return true;
}
