#pragma once
// Layer-internal: one OpenAL output device with its context, shared by the DirectSound device,
// its buffers and the music and stream players that play through it.
#include <AL/al.h>
#include <AL/alc.h>

#include <memory>

class AlDevice {
public:
    // The default output; null and one line on stderr (naming the caller) when there is none.
    static std::shared_ptr<AlDevice> Open(const char* who);
    ~AlDevice();
    AlDevice(const AlDevice&) = delete;
    AlDevice& operator=(const AlDevice&) = delete;

    // Makes this context the calling thread's own, so that threads and devices never
    // disturb each other's current context.
    void MakeCurrent() const;
    bool HasFloat32() const { return float32; }
    bool HasDirectChannels() const { return directChannels; }
    ALint MonoSources() const { return monoSources; }
    ALint Frequency() const { return frequency; }

private:
    AlDevice() = default;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool float32 = false;
    bool directChannels = false;
    ALint monoSources = 0;
    ALint frequency = 0;
};

// Clears the calling thread's context when it is the given device's (before a thread ends).
void AlReleaseThreadContext();

// True, with a line on stderr, when the last AL call of this thread's context failed.
bool AlFailed(const char* what);
