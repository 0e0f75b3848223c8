/*
 * Packs 16-bit samples into wire frames and back, judges loudness, and drives OpenAL for recording
 * and playback. Capture is polled: the device fills its own buffer, and ReadFrame takes one frame
 * out once enough samples wait. Playback owns a device, a context and one source; Play fills a
 * buffer and queues it, and Recycle returns played buffers to freeBuffers for reuse. Its AL calls
 * act on the current context, so they run inside a ContextScope. Neither class locks, so a caller
 * using one from several threads must serialise the calls.
 */
#include "platform/dplay/dvoiceAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdio>

namespace DvoiceAudio {

// The count has only two bytes, so it must stay at or below 65535. A normal frame of 160 samples
// starts with a0 00 and takes 322 bytes.
std::vector<BYTE> EncodeFrame(const int16_t* samples, size_t count)
{
    std::vector<BYTE> bytes;
    bytes.reserve(2 + 2 * count);
    bytes.push_back((BYTE)(count & 0xff));
    bytes.push_back((BYTE)(count >> 8));
    for (size_t i = 0; i < count; ++i) {
        uint16_t s = (uint16_t)samples[i];
        bytes.push_back((BYTE)(s & 0xff));
        bytes.push_back((BYTE)(s >> 8));
    }
    return bytes;
}

// On failure samples is left as it was.
bool DecodeFrame(const BYTE* bytes, size_t size, std::vector<int16_t>& samples)
{
    if (!bytes || size < 2)
        return false;
    size_t count = (size_t)bytes[0] | ((size_t)bytes[1] << 8);
    // Checked before the resize and the loop, so a received count can neither force a large
    // allocation nor make the loop read past the frame. A count of 160 needs exactly 322 bytes;
    // the largest, 640, needs 1282.
    if (count == 0 || count > kMaxFrameSamples || size != 2 + 2 * count)
        return false;
    samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = (int16_t)(uint16_t)(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    return true;
}

// Compares the mean square with a squared threshold, which saves the square root. A steady level
// of 100 gives 10000 against 106929 and is quiet; 400 gives 160000 and is speech.
bool IsSpeech(const int16_t* samples, size_t count)
{
    if (!count)
        return false;
    // Two full-scale squares already overflow a 32-bit int, so the sum is kept in a double.
    double energy = 0;
    for (size_t i = 0; i < count; ++i)
        energy += (double)samples[i] * samples[i];
    // About -40 dB of full scale.
    return energy / (double)count > 327.0 * 327.0;
}

namespace {

typedef ALCboolean (*SetThreadContext)(ALCcontext*);

// Makes the voice context current on this thread only, where the library can, so that the
// sound system's context on other threads stays as it is.
class ContextScope {
public:
    explicit ContextScope(void* context)
    {
        // Looked up once, at the first scope; null selects the fallback, which swaps the
        // process-wide context and puts the former one back at the end.
        static SetThreadContext setThread =
            reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        set = setThread;
        if (set) {
            set(static_cast<ALCcontext*>(context));
        } else {
            previous = alcGetCurrentContext();
            alcMakeContextCurrent(static_cast<ALCcontext*>(context));
        }
    }
    ~ContextScope()
    {
        // Clearing the thread's own context lets it use the process-wide one again. It does not
        // bring back an outer scope's context, so scopes must not be nested.
        if (set)
            set(nullptr);
        else
            alcMakeContextCurrent(previous);
    }

private:
    SetThreadContext set = nullptr;
    ALCcontext* previous = nullptr;
};

ALCdevice* OpenCapture()
{
    // The device buffer holds 4000 samples, half a second or 25 frames. A reader that falls
    // further behind loses sound.
    return alcCaptureOpenDevice(nullptr, kRate, AL_FORMAT_MONO16, (ALCsizei)(kRate / 2));
}

} // namespace

// Playback stays open while capture is tried, which is what lets together tell whether both work
// at once.
Devices Probe()
{
    Devices found;
    ALCdevice* playback = alcOpenDevice(nullptr);
    found.playback = playback != nullptr;
    ALCdevice* capture = OpenCapture();
    found.capture = capture != nullptr;
    found.together = playback && capture;
    if (capture)
        alcCaptureCloseDevice(capture);
    if (playback)
        alcCloseDevice(playback);
    // Capture may have failed only because playback held the hardware, so it is tried again alone.
    // Success here gives capture true with together false.
    if (!found.together && !found.capture) {
        capture = OpenCapture();
        found.capture = capture != nullptr;
        if (capture)
            alcCaptureCloseDevice(capture);
    }
    return found;
}

Capture::~Capture()
{
    Close();
}

bool Capture::Open()
{
    Close();
    ALCdevice* opened = OpenCapture();
    if (!opened) {
        fprintf(stderr, "DirectPlay Voice: no capture device\n");
        return false;
    }
    alcCaptureStart(opened);
    device = opened;
    return true;
}

void Capture::Close()
{
    if (!device)
        return;
    ALCdevice* opened = static_cast<ALCdevice*>(device);
    alcCaptureStop(opened);
    alcCaptureCloseDevice(opened);
    device = nullptr;
}

// Never waits for sound. The samples array must have room for kFrameSamples values.
bool Capture::ReadFrame(int16_t* samples)
{
    if (!device)
        return false;
    ALCdevice* opened = static_cast<ALCdevice*>(device);
    ALCint ready = 0;
    alcGetIntegerv(opened, ALC_CAPTURE_SAMPLES, 1, &ready);
    if (ready < (ALCint)kFrameSamples)
        return false;
    alcCaptureSamples(opened, samples, (ALCsizei)kFrameSamples);
    return true;
}

Playback::~Playback()
{
    Close();
}

// A failure leaves device and context null, so Close and Play then do nothing.
bool Playback::Open()
{
    Close();
    ALCdevice* opened = alcOpenDevice(nullptr);
    if (!opened) {
        fprintf(stderr, "DirectPlay Voice: no playback device\n");
        return false;
    }
    // A context of our own, so that the sound system's stays as it is.
    ALCcontext* made = alcCreateContext(opened, nullptr);
    if (!made) {
        alcCloseDevice(opened);
        fprintf(stderr, "DirectPlay Voice: no playback context\n");
        return false;
    }
    device = opened;
    context = made;
    ContextScope scope(made);
    alGenSources(1, &source);
    return true;
}

// Takes things down from the inside out: queue, source, buffers, context, device. A second call
// finds no context and returns.
void Playback::Close()
{
    if (!context)
        return;
    {
        // This scope ends with the inner block, so the context is no longer current when it is
        // destroyed below.
        ContextScope scope(context);
        // Stopping marks the queued buffers as processed; only then can they be unqueued, and a
        // buffer still on a source cannot be deleted.
        alSourceStop(source);
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        while (queued-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            freeBuffers.push_back(buffer);
        }
        alDeleteSources(1, &source);
        if (!freeBuffers.empty())
            alDeleteBuffers((ALsizei)freeBuffers.size(), freeBuffers.data());
        freeBuffers.clear();
    }
    alcDestroyContext(static_cast<ALCcontext*>(context));
    alcCloseDevice(static_cast<ALCdevice*>(device));
    context = nullptr;
    device = nullptr;
    source = 0;
}

// The caller must already have made the context current, as Play does.
void Playback::Recycle()
{
    ALint done = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        freeBuffers.push_back(buffer);
    }
}

void Playback::Play(const std::vector<int16_t>& samples)
{
    if (!context || samples.empty())
        return;
    ContextScope scope(context);
    Recycle();
    ALuint buffer = 0;
    if (!freeBuffers.empty()) {
        buffer = freeBuffers.back();
        freeBuffers.pop_back();
    } else {
        alGenBuffers(1, &buffer);
    }
    // OpenAL copies the samples, so the caller's vector need not outlive the call.
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), (ALsizei)(samples.size() * sizeof(int16_t)), kRate);
    alSourceQueueBuffers(source, 1, &buffer);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source stops by itself when its queue runs dry, so a late frame must start it again.
    // Recycle ran first because a restart begins at the head of the queue and would repeat buffers
    // left there.
    if (state != AL_PLAYING)
        alSourcePlay(source);
}

} // namespace DvoiceAudio
