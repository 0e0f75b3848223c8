/*
 * Turns microphone samples into Opus frames for the session and frames from peers back into sound.
 * On the sending side samples go from Capture through IsSpeech to Encoder; on the receiving side a
 * frame passes ReadAudioFrame inside Decoder before Opus sees it, and the samples are queued by
 * Playback. Session frames carry the compression type from which CodecOf makes the encoder's
 * settings. The Opus and OpenAL handles are kept as untyped pointers, null while closed, so
 * reading, encoding or playing on something closed yields nothing. The classes here take no locks;
 * callers that share one between threads must do so.
 */
#include "platform/dplay/dvoiceAudio.h"

#include "platform/com/com.h"
#include "platform/dplay/dvoice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <opus.h>

#include <cstdio>
#include <cstring>

namespace DvoiceAudio {

namespace {

constexpr size_t kMaxPacket = 1275; // the longest Opus packet of one frame

// A low-rate speech type: Opus at its lowest rate that keeps narrowband speech clear.
constexpr int kSc03BitsPerSecond = 6000;

// Low byte first, and only the low 16 bits survive. The longest packet, 1275 or 0x04FB, goes out
// as FB 04 and is put together again in ReadAudioFrame.
void PutU16(std::vector<BYTE>& out, size_t value)
{
    out.push_back((BYTE)(value & 0xff));
    out.push_back((BYTE)(value >> 8));
}

} // namespace

// The null GUID comes out as DPVCTGUID_SC03, so what the host announces is a concrete type. On
// false the codec is left untouched.
bool CodecOf(const GUID& type, Codec& codec)
{
    if (!IsEqualGUID(type, DPVCTGUID_SC03) && !IsEqualGUID(type, GUID{}))
        return false;
    codec.type = DPVCTGUID_SC03;
    codec.bitsPerSecond = kSc03BitsPerSecond;
    return true;
}

Codec DefaultCodec()
{
    Codec codec;
    CodecOf(GUID{}, codec);
    return codec;
}

Encoder::~Encoder()
{
    if (state)
        opus_encoder_destroy(static_cast<OpusEncoder*>(state));
}

// The old encoder goes first, so a failed open leaves none, and EncodeFrame then returns empty
// frames. Opening again is how a running client takes over the host's type.
bool Encoder::Open(const Codec& codec)
{
    if (state)
        opus_encoder_destroy(static_cast<OpusEncoder*>(state));
    state = nullptr;
    int error = OPUS_OK;
    OpusEncoder* made = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (!made || error != OPUS_OK) {
        fprintf(stderr, "DirectPlay Voice: no Opus encoder (%s)\n", opus_strerror(error));
        return false;
    }
    // A constant rate: the type promises the line a rate, not an average.
    if (opus_encoder_ctl(made, OPUS_SET_BITRATE(codec.bitsPerSecond)) != OPUS_OK ||
        opus_encoder_ctl(made, OPUS_SET_VBR(0)) != OPUS_OK ||
        opus_encoder_ctl(made, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)) != OPUS_OK) {
        fprintf(stderr, "DirectPlay Voice: Opus refused %d bit/s\n", codec.bitsPerSecond);
        opus_encoder_destroy(made);
        return false;
    }
    state = made;
    return true;
}

// Reads exactly kFrameSamples samples, which the caller must supply. At 6000 bit/s, 20 ms is 120
// bits, so a packet comes to 15 bytes and the frame to 18: the kind, 0F 00, the packet.
std::vector<BYTE> Encoder::EncodeFrame(const int16_t* samples)
{
    std::vector<BYTE> frame;
    if (!state)
        return frame;
    BYTE packet[kMaxPacket];
    opus_int32 size = opus_encode(static_cast<OpusEncoder*>(state), samples, (int)kFrameSamples, packet, (opus_int32)sizeof(packet));
    if (size <= 0) {
        fprintf(stderr, "DirectPlay Voice: a frame did not encode (%s)\n", opus_strerror(size));
        return frame;
    }
    frame.reserve(3 + (size_t)size);
    frame.push_back(Audio);
    PutU16(frame, (size_t)size);
    frame.insert(frame.end(), packet, packet + size);
    return frame;
}

// The outputs count only when this returns true, since some are written before the last checks.
// The packet points into the caller's bytes and lives no longer than they do.
bool ReadAudioFrame(const BYTE* bytes, size_t size, const BYTE*& packet, size_t& packetSize, size_t& samples)
{
    // Kind and length take three bytes, so a frame with any packet at all has at least four.
    if (!bytes || size < 4 || bytes[0] != Audio)
        return false;
    packetSize = (size_t)bytes[1] | ((size_t)bytes[2] << 8);
    if (packetSize == 0 || packetSize > kMaxPacket || size != 3 + packetSize)
        return false;
    packet = bytes + 3;
    // Opus reads the duration from the packet's own header, without decoding. At 8 kHz the limit
    // of 640 samples is 80 ms, so a 120 ms packet, 960 samples, is turned away.
    int count = opus_packet_get_nb_samples(packet, (opus_int32)packetSize, kRate);
    if (count <= 0 || (size_t)count > kMaxFrameSamples)
        return false;
    samples = (size_t)count;
    return true;
}

Decoder::~Decoder()
{
    if (state)
        opus_decoder_destroy(static_cast<OpusDecoder*>(state));
}

bool Decoder::DecodeFrame(const BYTE* bytes, size_t size, std::vector<int16_t>& samples)
{
    const BYTE* packet = nullptr;
    size_t packetSize = 0, count = 0;
    if (!ReadAudioFrame(bytes, size, packet, packetSize, count))
        return false;
    // Made at the first well-formed frame, and kept, because Opus decodes each packet in the light
    // of those before it.
    if (!state) {
        int error = OPUS_OK;
        state = opus_decoder_create(kRate, 1, &error);
        if (!state || error != OPUS_OK) {
            fprintf(stderr, "DirectPlay Voice: no Opus decoder (%s)\n", opus_strerror(error));
            state = nullptr;
            return false;
        }
    }
    // Room for the longest frame that ReadAudioFrame lets through; the vector is cut to what was
    // really decoded afterwards.
    samples.resize(kMaxFrameSamples);
    int got = opus_decode(static_cast<OpusDecoder*>(state), packet, (opus_int32)packetSize, samples.data(),
                          (int)kMaxFrameSamples, 0);
    if (got <= 0) {
        samples.clear();
        return false;
    }
    samples.resize((size_t)got);
    return true;
}

// 17 bytes: the kind, then the GUID as it lies in memory. ReadSessionFrame copies it back in the
// same layout.
std::vector<BYTE> SessionFrame(const GUID& type)
{
    std::vector<BYTE> frame = {Session};
    const BYTE* raw = reinterpret_cast<const BYTE*>(&type);
    frame.insert(frame.end(), raw, raw + sizeof(GUID));
    return frame;
}

bool ReadSessionFrame(const BYTE* bytes, size_t size, GUID& type)
{
    if (!bytes || size != 1 + sizeof(GUID) || bytes[0] != Session)
        return false;
    memcpy(&type, bytes + 1, sizeof(GUID));
    return true;
}

// Compares the mean square with the square of the threshold, which saves a root. A frame held at
// 328 passes; one at 327 does not, nor does an empty one.
bool IsSpeech(const int16_t* samples, size_t count)
{
    if (!count)
        return false;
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
        // Looked up once for the whole program; null when the library has no such function, and
        // then the process-wide context is switched and put back.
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
    // Clearing the thread's context lets the thread see the process-wide one again. Scopes must
    // not be nested: the end of an inner one would leave the outer without its context.
    ~ContextScope()
    {
        if (set)
            set(nullptr);
        else
            alcMakeContextCurrent(previous);
    }

private:
    SetThreadContext set = nullptr;
    ALCcontext* previous = nullptr;
};

// The ring holds half a second, 4000 samples or 25 frames, which is how far the reader may fall
// behind.
ALCdevice* OpenCapture()
{
    return alcCaptureOpenDevice(nullptr, kRate, AL_FORMAT_MONO16, (ALCsizei)(kRate / 2));
}

} // namespace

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
    // Capture may have been refused only because playback was open, so it gets a second try alone.
    // If that works, capture is true and together false: half duplex.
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

bool Capture::ReadFrame(int16_t* samples)
{
    if (!device)
        return false;
    ALCdevice* opened = static_cast<ALCdevice*>(device);
    ALCint ready = 0;
    alcGetIntegerv(opened, ALC_CAPTURE_SAMPLES, 1, &ready);
    // OpenAL fails a request for more samples than it holds, so nothing is taken until a whole
    // frame has gathered; the remainder waits for the next call.
    if (ready < (ALCint)kFrameSamples)
        return false;
    alcCaptureSamples(opened, samples, (ALCsizei)kFrameSamples);
    return true;
}

Playback::~Playback()
{
    Close();
}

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

void Playback::Close()
{
    if (!context)
        return;
    {
        ContextScope scope(context);
        // Stopping marks every queued buffer as processed. Only then can they all be unqueued, and
        // a buffer still on a source cannot be deleted.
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
    // The scope above has ended by now: a context should not be current when it is destroyed, and
    // a device closes only after its contexts are gone.
    alcDestroyContext(static_cast<ALCcontext*>(context));
    alcCloseDevice(static_cast<ALCdevice*>(device));
    context = nullptr;
    device = nullptr;
    source = 0;
}

// Needs the voice context current, as Play makes it. Only buffers already played through can be
// taken off a source that is running.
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
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), (ALsizei)(samples.size() * sizeof(int16_t)), kRate);
    alSourceQueueBuffers(source, 1, &buffer);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source that ran out of buffers has stopped and does not resume by itself when another is
    // queued.
    if (state != AL_PLAYING)
        alSourcePlay(source);
}

} // namespace DvoiceAudio
