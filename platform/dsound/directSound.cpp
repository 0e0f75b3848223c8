/*
 * Plays DirectSound buffers and 3D sound through OpenAL. DirectSoundCreate8 opens the output and
 * wraps it in a device object, which makes primary buffers, standing for the listener and the
 * master volume, and secondary buffers that own one OpenAL source apiece. Sample bytes written
 * between Lock and Unlock are marked dirty, then uploaded and put on the source when Play,
 * SetCurrentPosition or an Unlock during playback needs them. 3D settings are held twice, in
 * effect and pending, so that deferred changes can wait for CommitDeferredSettings. Device,
 * listener and the set of 3D buffers live in one core that these objects share.
 */
#include "platform/com/comObject.h"
#include "platform/dsound/dsoundInternal.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <new>
#include <vector>

const IID IID_IDirectSound = {0x76657900, 0x5301, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x00}};
const IID IID_IDirectSound8 = {0x76657901, 0x5301, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x08}};
const IID IID_IDirectSoundBuffer = {0x76657902, 0x5301, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x01}};
const IID IID_IDirectSoundBuffer8 = {0x76657903, 0x5301, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x02}};
const IID IID_IDirectSound3DBuffer = {0x76657904, 0x5301, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x03}};
const IID IID_IDirectSound3DListener = {0x76657905, 0x5301, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x04}};
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DSDEVID_DefaultPlayback = {0xdef00000, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};

// Volumes are hundredths of a decibel and gain is an amplitude factor, so 2000 units make a factor
// of ten: 0 gives 1.0, -600 about 0.501 and -2000 gives 0.1. Even -10000 gives 0.00001, not a true
// zero.
float GainFromMillibels(LONG volume)
{
    return std::pow(10.0f, (float)volume / 2000.0f);
}

namespace {

// Half a turn divided by two, in radians; half of this is the angle at which left and right are
// equally loud in the pan law of Apply.
constexpr float kQuarterTurn = 1.57079632679f;

// Direct3D's axes are left-handed, OpenAL's right-handed: the z axis turns round.
void ToAl(const D3DVECTOR& v, ALfloat out[3])
{
    // Positions, velocities and directions must all pass through here, or they would disagree
    // about which way is forward. The default front (0, 0, 1) becomes (0, 0, -1), OpenAL's own
    // default.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

D3DVECTOR Vec(float x, float y, float z)
{
    return D3DVECTOR{x, y, z};
}

bool Finite(const D3DVECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool ValidMode(DWORD apply)
{
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED;
}

DS3DLISTENER DefaultListener()
{
    // The braces zero the position and velocity, which are not set below.
    DS3DLISTENER l{};
    l.dwSize = sizeof(DS3DLISTENER);
    l.vOrientFront = Vec(0, 0, 1);
    l.vOrientTop = Vec(0, 1, 0);
    l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return l;
}

DS3DBUFFER DefaultBuffer3D()
{
    // Inner and outer cone are the same angle by default, so there is no zone between them in
    // which the sound fades.
    DS3DBUFFER b{};
    b.dwSize = sizeof(DS3DBUFFER);
    b.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    b.vConeOrientation = Vec(0, 0, 1);
    b.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    b.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    b.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    b.dwMode = DS3DMODE_NORMAL;
    return b;
}

// Vets a whole set of 3D values before it may reach OpenAL. A NaN distance fails too, because its
// comparison with zero is false. A maximum distance below the minimum is let through here; Apply
// raises it to the minimum.
bool ValidBuffer3D(const DS3DBUFFER& b)
{
    return Finite(b.vPosition) && Finite(b.vVelocity) && Finite(b.vConeOrientation) &&
           b.dwInsideConeAngle <= DS3D_MAXCONEANGLE && b.dwOutsideConeAngle <= DS3D_MAXCONEANGLE &&
           b.dwInsideConeAngle <= b.dwOutsideConeAngle && b.lConeOutsideVolume >= DSBVOLUME_MIN &&
           b.lConeOutsideVolume <= DSBVOLUME_MAX && b.flMinDistance > 0.0f && b.flMaxDistance > 0.0f &&
           std::isfinite(b.flMinDistance) && b.dwMode <= DS3DMODE_DISABLE;
}

// Front and top must each have some length, since a zero vector gives no direction. The range
// tests also turn away NaN, because comparisons with it are false.
bool ValidListener(const DS3DLISTENER& l)
{
    auto nonZero = [](const D3DVECTOR& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; };
    return Finite(l.vPosition) && Finite(l.vVelocity) && Finite(l.vOrientFront) && Finite(l.vOrientTop) &&
           nonZero(l.vOrientFront) && nonZero(l.vOrientTop) && l.flDistanceFactor > 0.0f &&
           std::isfinite(l.flDistanceFactor) && l.flRolloffFactor >= DS3D_MINROLLOFFFACTOR &&
           l.flRolloffFactor <= DS3D_MAXROLLOFFFACTOR && l.flDopplerFactor >= DS3D_MINDOPPLERFACTOR &&
           l.flDopplerFactor <= DS3D_MAXDOPPLERFACTOR;
}

// The OpenAL format of a wave format we can play, or 0.
ALenum AlFormatOf(const WAVEFORMATEX& f, bool float32)
{
    if (f.nChannels < 1 || f.nChannels > 2)
        return 0;
    // The block size must agree with the other fields, since it converts between bytes and frames
    // elsewhere: 16-bit stereo needs 2 * (16 / 8) = 4. The remainder test refuses sizes such as 12
    // bits, which the division would round down.
    if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8) || f.wBitsPerSample % 8 != 0)
        return 0;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX)
        return 0;
    bool mono = f.nChannels == 1;
    if (f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 8)
        return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    if (f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16)
        return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // Float samples depend on an OpenAL extension, so the caller says whether the device has it.
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32 && float32)
        return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    return 0;
}

class SoundBuffer;

// State of one device shared by the device object and every buffer made from it, so the
// OpenAL context lives as long as the last of them.
struct DsCore {
    std::shared_ptr<AlDevice> al;
    // Guards the listener fields and the set of 3D buffers, and is held while 3D changes are
    // stored and applied. It is not recursive: ApplyListener and the buffers' Apply and
    // CommitDeferred run with it held and must not take it.
    std::mutex lock;
    // Plain pointers that keep nothing alive: a buffer made with DSBCAPS_CTRL3D enters itself in
    // its constructor and leaves in its destructor.
    std::set<SoundBuffer*> buffers3D;
    DS3DLISTENER listener = DefaultListener();
    // The listener with deferred changes included. New values are checked against this copy, and
    // it is the one GetAllParameters reports.
    DS3DLISTENER listenerPending = DefaultListener();
    bool listenerDeferred = false;

    void ApplyListener();
    void CommitDeferred();
};

// Sample bytes shared by a buffer and its duplicates; uploaded to OpenAL after each change.
struct SampleData {
    WAVEFORMATEX format{};
    ALenum alFormat = 0;
    std::vector<uint8_t> bytes;
    ALuint alBuffer = 0;
    // Starts true so that the first Upload makes an OpenAL buffer even when nothing was written;
    // Unlock sets it again after each write.
    bool dirty = true;
    std::vector<ALuint> retired; // superseded uploads a source may still hold

    // Runs when the last buffer sharing the samples has gone. The SoundBuffer destructor has by
    // then made the context current and deleted its source, so nothing holds the uploads any more.
    ~SampleData()
    {
        if (alBuffer)
            alDeleteBuffers(1, &alBuffer);
        for (ALuint b : retired)
            alDeleteBuffers(1, &b);
        alGetError();
    }

    // Returns the OpenAL buffer with the current bytes, or 0 on failure, in which case the samples
    // stay dirty and the previous upload stays in place. The caller must have made the device's
    // context current. Changed bytes go to a new OpenAL buffer, because one that is attached to a
    // source cannot be refilled.
    ALuint Upload()
    {
        if (!dirty && alBuffer)
            return alBuffer;
        ALuint fresh = 0;
        alGenBuffers(1, &fresh);
        if (AlFailed("DirectSound buffer upload"))
            return 0;
        // OpenAL takes whole frames only, so a tail shorter than one is left out: 1001 bytes of
        // 4-byte frames upload as 1000.
        size_t whole = bytes.size() - bytes.size() % format.nBlockAlign;
        alBufferData(fresh, alFormat, bytes.data(), (ALsizei)whole, (ALsizei)format.nSamplesPerSec);
        if (AlFailed("DirectSound buffer upload")) {
            alDeleteBuffers(1, &fresh);
            return 0;
        }
        // The old upload may still be on this source or on a duplicate's, so it is set aside until
        // no source holds it.
        if (alBuffer)
            retired.push_back(alBuffer);
        alBuffer = fresh;
        dirty = false;
        // An upload still attached to a source refuses deletion; it is tried again next time.
        std::vector<ALuint> kept;
        for (ALuint b : retired) {
            alDeleteBuffers(1, &b);
            if (alGetError() != AL_NO_ERROR)
                kept.push_back(b);
        }
        retired.swap(kept);
        return alBuffer;
    }
};

// One secondary buffer: sample bytes, possibly shared with duplicates, and an OpenAL source of its
// own. params holds the 3D values in effect and pending the same values with deferred changes
// added. The 3D interface is handed out only when the buffer was made with DSBCAPS_CTRL3D.
class SoundBuffer final : public IDirectSoundBuffer8, public IDirectSound3DBuffer {
public:
    // Takes over the source, which the destructor deletes. The samples are not attached yet; the
    // first Play or SetCurrentPosition does that.
    SoundBuffer(std::shared_ptr<DsCore> core, std::shared_ptr<SampleData> data, DWORD flags, ALuint source)
        : core(std::move(core)), data(std::move(data)), flags(flags), source(source)
    {
        if (flags & DSBCAPS_CTRL3D) {
            // this-> is needed here, as the parameter of the same name was moved from above and is
            // empty.
            std::lock_guard<std::mutex> hold(this->core->lock);
            this->core->buffers3D.insert(this);
        }
        Apply();
    }

    ~SoundBuffer()
    {
        {
            // Leaving the set comes first, under the lock, so that a listener change on another
            // thread cannot reach a buffer whose source is being deleted. For a 2D buffer, which
            // was never entered, the erase does nothing.
            std::lock_guard<std::mutex> hold(core->lock);
            core->buffers3D.erase(this);
        }
        // The context must be current before the deletions, and it stays so while the members are
        // destroyed afterwards, when the last user's samples delete their OpenAL buffers.
        core->al->MakeCurrent();
        alSourceStop(source);
        alDeleteSources(1, &source);
        alGetError();
    }

    // The state a duplicate starts from.
    void CopySettingsFrom(const SoundBuffer& other)
    {
        // Play position, looping and the attached upload are left out: the copy begins stopped at
        // its start and attaches the shared samples when first needed.
        volume = other.volume;
        pan = other.pan;
        frequency = other.frequency;
        params = other.params;
        pending = other.pending;
        Apply();
    }

    const std::shared_ptr<SampleData>& Data() const { return data; }
    DWORD Flags() const { return flags; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Both bases carry an IUnknown, so one path is fixed for it. COM compares objects by this
        // pointer, and it must be the same whichever interface was asked.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSoundBuffer) ||
            IsEqualGUID(riid, IID_IDirectSoundBuffer8))
            return ComHandOut(static_cast<IDirectSoundBuffer8*>(this), object);
        if (IsEqualGUID(riid, IID_IDirectSound3DBuffer) && (flags & DSBCAPS_CTRL3D))
            return ComHandOut(static_cast<IDirectSound3DBuffer*>(this), object);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs.Add(); }
    ULONG Release() override
    {
        ULONG left = refs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // OpenAL counts in frames and DirectSound in bytes, so the offset is multiplied by the block
    // size. The size cannot be zero, as CreateSoundBuffer refuses anything below DSBSIZE_MIN.
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override
    {
        DWORD size = (DWORD)data->bytes.size();
        core->al->MakeCurrent();
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        // The remainder keeps the cursor inside the buffer: an offset equal to its length reads as
        // 0.
        DWORD play = (DWORD)offset * data->format.nBlockAlign % size;
        if (playCursor)
            *playCursor = play;
        if (writeCursor) {
            // Mixing runs about one hundredth of a second ahead of the play cursor.
            DWORD ahead = data->format.nSamplesPerSec / 100 * data->format.nBlockAlign;
            *writeCursor = Playing() ? (play + ahead) % size : play;
        }
        return DS_OK;
    }

    // Either pointer may be null but not both. With a null format the caller just asks how many
    // bytes to provide.
    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD sizeWritten) override
    {
        if (!format && !sizeWritten)
            return DSERR_INVALIDPARAM;
        if (format) {
            if (sizeAllocated < sizeof(WAVEFORMATEX))
                return DSERR_INVALIDPARAM;
            *format = data->format;
        }
        if (sizeWritten)
            *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }

    HRESULT GetVolume(LONG* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        // As on the platform, a control answers only if its flag was given when the buffer was
        // made; the other getters and setters follow the same pattern.
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        *out = volume;
        return DS_OK;
    }

    HRESULT GetPan(LONG* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        if (!(flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        *out = pan;
        return DS_OK;
    }

    HRESULT GetFrequency(LPDWORD out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        if (!(flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        *out = frequency == DSBFREQUENCY_ORIGINAL ? data->format.nSamplesPerSec : frequency;
        return DS_OK;
    }

    HRESULT GetStatus(LPDWORD status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = 0;
        // looping remembers the last Play and is reported only while the source is playing, so a
        // finished or stopped buffer gives 0.
        if (Playing())
            *status = DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    // Hands out pointers straight into the shared bytes, which are never resized after creation,
    // so they stay valid as long as the samples do. A range that passes the end comes in two
    // parts: with 1000 bytes, offset 800 and length 300, the first part is 200 bytes at 800 and
    // the second 100 bytes at 0. Nothing is heard until Unlock marks the change.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2, LPDWORD bytes2,
                 DWORD lockFlags) override
    {
        if (!audio1 || !bytes1)
            return DSERR_INVALIDPARAM;
        DWORD size = (DWORD)data->bytes.size();
        if (lockFlags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = size;
        } else if (lockFlags & DSBLOCK_FROMWRITECURSOR) {
            // The write cursor is put directly into offset; the play cursor is not wanted.
            GetCurrentPosition(nullptr, &offset);
        }
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        *audio1 = data->bytes.data() + offset;
        *bytes1 = first;
        DWORD rest = bytes - first;
        if (audio2)
            *audio2 = rest ? data->bytes.data() : nullptr;
        // Without a second pointer the wrapped part is reported as 0 bytes, and the caller gets
        // only the part up to the end.
        if (bytes2)
            *bytes2 = audio2 ? rest : 0;
        return DS_OK;
    }

    // Starts the source, or goes on from where Stop paused it. The samples are attached first, so
    // bytes written while the buffer was silent are uploaded here. A failed upload is returned
    // before looping changes.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD playFlags) override
    {
        if (reserved != 0 || priority != 0)
            return DSERR_INVALIDPARAM;
        HRESULT hr = Attach();
        if (FAILED(hr))
            return hr;
        looping = (playFlags & DSBPLAY_LOOPING) != 0;
        alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        // alSourcePlay would send a playing source back to its start. A second Play therefore only
        // updates the looping flag.
        if (!Playing())
            alSourcePlay(source);
        return AlFailed("IDirectSoundBuffer::Play") ? DSERR_GENERIC : DS_OK;
    }

    // Takes a byte position and rounds it down to a whole frame: 1002 with 4-byte frames is frame
    // 250, byte 1000. On a source that is not playing, OpenAL uses the offset at the next play.
    HRESULT SetCurrentPosition(DWORD position) override
    {
        if (position >= data->bytes.size())
            return DSERR_INVALIDPARAM;
        // The samples go on first, because the offset refers to the buffer attached to the source.
        HRESULT hr = Attach();
        if (FAILED(hr))
            return hr;
        alSourcei(source, AL_SAMPLE_OFFSET, (ALint)(position / data->format.nBlockAlign));
        return AlFailed("IDirectSoundBuffer::SetCurrentPosition") ? DSERR_GENERIC : DS_OK;
    }

    // The format of a secondary buffer is fixed at creation; only the primary buffer accepts a new
    // one.
    HRESULT SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }

    HRESULT SetVolume(LONG v) override
    {
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        volume = v;
        core->al->MakeCurrent();
        alSourcef(source, AL_GAIN, GainFromMillibels(volume));
        return DS_OK;
    }

    HRESULT SetPan(LONG p) override
    {
        if (!(flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (p < DSBPAN_LEFT || p > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        pan = p;
        // OpenAL sources have no pan, so the position has to be worked out again; Apply does that.
        Apply();
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD f) override
    {
        if (!(flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // DSBFREQUENCY_ORIGINAL is tested apart because it lies outside the permitted range; it
        // goes back to the format's own rate.
        if (f != DSBFREQUENCY_ORIGINAL && (f < DSBFREQUENCY_MIN || f > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        frequency = f;
        core->al->MakeCurrent();
        alSourcef(source, AL_PITCH, Pitch());
        return DS_OK;
    }

    HRESULT Stop() override
    {
        core->al->MakeCurrent();
        // DirectSound keeps the play position at Stop; the next Play goes on from there.
        if (Playing())
            alSourcePause(source);
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override
    {
        const uint8_t* begin = data->bytes.data();
        const uint8_t* end = begin + data->bytes.size();
        // A null part passes, since a lock that did not wrap has no second one. Other pointers
        // must lie with their whole length inside the sample bytes.
        auto inside = [&](LPVOID p, DWORD n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            return !p || (b >= begin && b + n <= end);
        };
        if (!inside(audio1, bytes1) || !inside(audio2, bytes2))
            return DSERR_INVALIDPARAM;
        // The flag belongs to the shared samples. A silent buffer uploads at its next Play, and a
        // duplicate moves to the new upload at its own next Attach.
        data->dirty = true;
        // A playing buffer hears its new data at once, as DirectSound reads the buffer live.
        if (Playing())
            return Attach();
        return DS_OK;
    }

    // The samples are kept in ordinary memory and are not lost, so there is nothing to bring back.
    HRESULT Restore() override { return DS_OK; }

    // Reports the pending set, so a deferred change can be read back before its commit.
    HRESULT GetAllParameters(LPDS3DBUFFER out) override
    {
        if (!out || out->dwSize != sizeof(DS3DBUFFER))
            return DSERR_INVALIDPARAM;
        *out = pending;
        return DS_OK;
    }

    HRESULT SetAllParameters(LPCDS3DBUFFER in, DWORD apply) override
    {
        if (!in || in->dwSize != sizeof(DS3DBUFFER) || !ValidBuffer3D(*in))
            return DSERR_INVALIDPARAM;
        // The set is replaced as a whole; the setters below change one field each and go the same
        // way through Set3D.
        return Set3D(apply, [&](DS3DBUFFER& b) { b = *in; });
    }

    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) {
            b.dwInsideConeAngle = inside;
            b.dwOutsideConeAngle = outside;
        });
    }

    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.vConeOrientation = Vec(x, y, z); });
    }

    HRESULT SetConeOutsideVolume(LONG v, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.lConeOutsideVolume = v; });
    }

    HRESULT SetMaxDistance(float d, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.flMaxDistance = d; });
    }

    HRESULT SetMinDistance(float d, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.flMinDistance = d; });
    }

    HRESULT SetMode(DWORD mode, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.dwMode = mode; });
    }

    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.vPosition = Vec(x, y, z); });
    }

    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        return Set3D(apply, [&](DS3DBUFFER& b) { b.vVelocity = Vec(x, y, z); });
    }

    // Called by the listener's commit with the device lock held.
    void CommitDeferred()
    {
        // Without this test each commit would send all source properties to OpenAL again, even for
        // buffers with nothing waiting.
        if (!deferred)
            return;
        params = pending;
        deferred = false;
        Apply();
    }

    // Sets the source's distance attenuation from the listener's roll-off.
    void ApplyRolloff(float rolloff)
    {
        // DirectSound has one roll-off for the listener, OpenAL one for each source, so the
        // listener passes its value to each 3D buffer. With 3D processing disabled the factor is 0
        // and distance has no effect.
        alSourcef(source, AL_ROLLOFF_FACTOR, params.dwMode == DS3DMODE_DISABLE ? 0.0f : rolloff);
    }

private:
    // Asks OpenAL each time, because a buffer that does not loop stops by itself at its end. It
    // also makes the context current, which Stop and Play rely on for the calls that follow.
    bool Playing() const
    {
        core->al->MakeCurrent();
        ALint state = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

    // OpenAL takes a ratio to the recorded rate: 22050 on a 44100 Hz buffer gives 0.5, half speed
    // and an octave lower.
    float Pitch() const
    {
        if (frequency == DSBFREQUENCY_ORIGINAL)
            return 1.0f;
        return (float)frequency / (float)data->format.nSamplesPerSec;
    }

    // Puts the latest upload of the samples on the source, keeping its place and state.
    HRESULT Attach()
    {
        core->al->MakeCurrent();
        ALuint wanted = data->Upload();
        if (!wanted)
            return DSERR_GENERIC;
        // Comparing names is enough: an upload that is on a source cannot be deleted, so its name
        // is not given to a newer one meanwhile.
        if (attached == wanted)
            return DS_OK;
        // State and place are read before the stop, which loses both, and the stop is needed
        // because OpenAL refuses a new buffer on a playing or paused source. The frame offset
        // still fits, as uploads of the same samples have equal length and format.
        ALint state = AL_INITIAL;
        ALint offset = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, (ALint)wanted);
        if (AlFailed("DirectSound buffer attach"))
            return DSERR_GENERIC;
        attached = wanted;
        // The offset takes effect when the source starts, so a paused one is started and paused
        // again at once to hold its place. An initial or stopped source has no place to restore.
        if (state == AL_PLAYING || state == AL_PAUSED) {
            alSourcei(source, AL_SAMPLE_OFFSET, offset);
            alSourcePlay(source);
            if (state == AL_PAUSED)
                alSourcePause(source);
        }
        alGetError();
        return DS_OK;
    }

    // Common path of the 3D setters. The change is tried on a copy of the pending set and checked
    // there, so a refused call alters nothing. It then goes into pending, and for DS3D_IMMEDIATE
    // into params as well. After a deferred position and an immediate velocity, params has only
    // the new velocity, while pending has both for the commit.
    template <class Change>
    HRESULT Set3D(DWORD apply, Change change)
    {
        if (!ValidMode(apply))
            return DSERR_INVALIDPARAM;
        DS3DBUFFER next = pending;
        change(next);
        if (!ValidBuffer3D(next))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(core->lock);
        pending = next;
        if (apply == DS3D_DEFERRED) {
            deferred = true;
            return DS_OK;
        }
        // Only this change takes effect now; other deferred ones wait for the commit.
        change(params);
        Apply();
        return DS_OK;
    }

    // Every source property from the buffer's state.
    void Apply()
    {
        // Takes no lock, because Set3D and CommitDeferred call it with the core's lock held.
        core->al->MakeCurrent();
        alSourcef(source, AL_GAIN, GainFromMillibels(volume));
        alSourcef(source, AL_PITCH, Pitch());
        ALfloat v[3];
        if (!(flags & DSBCAPS_CTRL3D)) {
            // A 2D buffer sits on the listener, moved round it by the pan: the louder side keeps
            // full level and the other falls by the pan's decibels under a sine-cosine law.
            float quiet = GainFromMillibels(-std::abs(pan));
            // For a pan of -2000 the quiet side's gain is 0.1, so this is atan(10), about 1.471.
            // Less an eighth of a turn and doubled it makes 1.371, negative for the left, which
            // puts the source at about (-0.980, 0, -0.198). Full pan comes close to a quarter
            // turn, straight to the side.
            float stereoAngle = std::atan2(1.0f, quiet); // cos for the left, sin for the right
            float angle = 2.0f * (stereoAngle - kQuarterTurn / 2.0f) * (pan < 0 ? -1.0f : 1.0f);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
            if (pan == 0)
                alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            else
                alSource3f(source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
            // Clears the error state so that a later AlFailed does not report these calls under
            // another name.
            alGetError();
            return;
        }
        bool disabled = params.dwMode == DS3DMODE_DISABLE;
        // Only the normal mode places the source in the world. Head-relative and disabled sources
        // are measured from the listener, and a disabled one is put exactly on it with no
        // velocity.
        alSourcei(source, AL_SOURCE_RELATIVE, params.dwMode == DS3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
        ToAl(disabled ? Vec(0, 0, 0) : params.vPosition, v);
        alSourcefv(source, AL_POSITION, v);
        ToAl(disabled ? Vec(0, 0, 0) : params.vVelocity, v);
        alSourcefv(source, AL_VELOCITY, v);
        alSourcef(source, AL_REFERENCE_DISTANCE, params.flMinDistance);
        // The two distances are checked separately, so the maximum may be the smaller; it is
        // raised so that OpenAL gets a range in the right order.
        alSourcef(source, AL_MAX_DISTANCE, std::max(params.flMaxDistance, params.flMinDistance));
        ApplyRolloff(core->listener.flRolloffFactor);
        alSourcef(source, AL_CONE_INNER_ANGLE, (float)params.dwInsideConeAngle);
        alSourcef(source, AL_CONE_OUTER_ANGLE, (float)params.dwOutsideConeAngle);
        alSourcef(source, AL_CONE_OUTER_GAIN, GainFromMillibels(params.lConeOutsideVolume));
        ToAl(params.vConeOrientation, v);
        alSourcefv(source, AL_DIRECTION, v);
        AlFailed("IDirectSound3DBuffer parameters");
    }

    ComRefCount refs;
    // Declared before data, and so destroyed after it: the context must outlive the OpenAL buffers
    // that the samples delete.
    std::shared_ptr<DsCore> core;
    std::shared_ptr<SampleData> data;
    DWORD flags;
    ALuint source;
    // Name of the upload now on the source, 0 for none; Attach compares it with the latest.
    ALuint attached = 0;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = DSBFREQUENCY_ORIGINAL;
    bool looping = false;
    DS3DBUFFER params = DefaultBuffer3D();
    DS3DBUFFER pending = DefaultBuffer3D();
    bool deferred = false;
};

// Sends the listener in effect to OpenAL and the roll-off to each 3D buffer. The caller holds the
// lock, except in the DirectSound constructor, when no other object shares the core. The speed of
// sound is converted to the game's units: with a distance factor of 0.3048, for feet, 343.3 /
// 0.3048 is about 1126 units a second.
void DsCore::ApplyListener()
{
    al->MakeCurrent();
    ALfloat v[6];
    ToAl(listener.vPosition, v);
    alListenerfv(AL_POSITION, v);
    ToAl(listener.vVelocity, v);
    alListenerfv(AL_VELOCITY, v);
    // OpenAL takes the orientation as six numbers in one call, front first and then top.
    ToAl(listener.vOrientFront, v);
    ToAl(listener.vOrientTop, v + 3);
    alListenerfv(AL_ORIENTATION, v);
    // Velocities are in units per second and a unit is flDistanceFactor metres.
    alSpeedOfSound(343.3f / listener.flDistanceFactor);
    alDopplerFactor(listener.flDopplerFactor);
    for (SoundBuffer* b : buffers3D)
        b->ApplyRolloff(listener.flRolloffFactor);
    AlFailed("IDirectSound3DListener parameters");
}

void DsCore::CommitDeferred()
{
    // One hold covers listener and buffers, so no other 3D setter can slip in between them. The
    // listener is stored first, and a buffer applied afterwards reads the new roll-off from it.
    std::lock_guard<std::mutex> hold(lock);
    if (listenerDeferred) {
        listener = listenerPending;
        listenerDeferred = false;
        ApplyListener();
    }
    for (SoundBuffer* b : buffers3D)
        b->CommitDeferred();
}

// The primary buffer has no source and no samples. Its volume acts on the whole context, its play
// state and format are only remembered, and its listener interface works on the state in the core,
// shared with the other objects of the device.
class PrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener {
public:
    PrimaryBuffer(std::shared_ptr<DsCore> core, DWORD flags) : core(std::move(core)), flags(flags)
    {
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        // Reports the mixer's real rate, or 44100 when the device gives none. The frames are
        // 16-bit stereo, 4 bytes each, so 48000 Hz makes 192000 bytes a second.
        format.nSamplesPerSec = this->core->al->Frequency() > 0 ? (DWORD)this->core->al->Frequency() : 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // As in SoundBuffer, two bases carry an IUnknown, and this one stands for the object's
        // identity.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSoundBuffer))
            return ComHandOut(static_cast<IDirectSoundBuffer*>(this), object);
        if (IsEqualGUID(riid, IID_IDirectSound3DListener) && (flags & DSBCAPS_CTRL3D))
            return ComHandOut(static_cast<IDirectSound3DListener*>(this), object);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs.Add(); }
    ULONG Release() override
    {
        ULONG left = refs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override
    {
        // There are no sample bytes here for a cursor to move through, so both stay at 0.
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(LPWAVEFORMATEX out, DWORD sizeAllocated, LPDWORD sizeWritten) override
    {
        if (!out && !sizeWritten)
            return DSERR_INVALIDPARAM;
        if (out) {
            if (sizeAllocated < sizeof(WAVEFORMATEX))
                return DSERR_INVALIDPARAM;
            *out = format;
        }
        if (sizeWritten)
            *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    HRESULT GetVolume(LONG* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        *out = volume;
        return DS_OK;
    }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(LPDWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(LPDWORD status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    // Writing the primary buffer directly needs DSSCL_WRITEPRIMARY, which we do not offer.
    HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD playFlags) override
    {
        // A primary buffer can only be played looping, as on the platform; without the flag the
        // call is refused.
        if (reserved != 0 || priority != 0 || !(playFlags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(LPCWAVEFORMATEX in) override
    {
        // The mixer's own format stays; the requested one is kept for GetFormat.
        if (!in || !AlFormatOf(*in, true))
            return DSERR_INVALIDPARAM;
        // Float formats are accepted even if the device lacks them, because the format is not used
        // for playing. cbSize is cleared, as bytes that follow the structure are not kept.
        format = *in;
        format.cbSize = 0;
        return DS_OK;
    }
    HRESULT SetVolume(LONG v) override
    {
        if (!(flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        volume = v;
        core->al->MakeCurrent();
        // The listener's gain scales each source in the context, including those of other players
        // that share the device.
        alListenerf(AL_GAIN, GainFromMillibels(v));
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override
    {
        playing = false;
        return DS_OK;
    }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

    HRESULT GetAllParameters(LPDS3DLISTENER out) override
    {
        if (!out || out->dwSize != sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(core->lock);
        *out = core->listenerPending;
        return DS_OK;
    }
    HRESULT SetAllParameters(LPCDS3DLISTENER in, DWORD apply) override
    {
        if (!in || in->dwSize != sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        // Only the size is checked here; SetListener tests the values, as it does for the single
        // setters below.
        return SetListener(apply, [&](DS3DLISTENER& l) { l = *in; });
    }
    HRESULT SetDistanceFactor(float factor, DWORD apply) override
    {
        return SetListener(apply, [&](DS3DLISTENER& l) { l.flDistanceFactor = factor; });
    }
    HRESULT SetDopplerFactor(float factor, DWORD apply) override
    {
        return SetListener(apply, [&](DS3DLISTENER& l) { l.flDopplerFactor = factor; });
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override
    {
        return SetListener(apply, [&](DS3DLISTENER& l) {
            l.vOrientFront = Vec(fx, fy, fz);
            l.vOrientTop = Vec(tx, ty, tz);
        });
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        return SetListener(apply, [&](DS3DLISTENER& l) { l.vPosition = Vec(x, y, z); });
    }
    HRESULT SetRolloffFactor(float factor, DWORD apply) override
    {
        return SetListener(apply, [&](DS3DLISTENER& l) { l.flRolloffFactor = factor; });
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        return SetListener(apply, [&](DS3DLISTENER& l) { l.vVelocity = Vec(x, y, z); });
    }
    HRESULT CommitDeferredSettings() override
    {
        // The core takes its lock itself, so it must not be held here.
        core->CommitDeferred();
        return DS_OK;
    }

private:
    template <class Change>
    HRESULT SetListener(DWORD apply, Change change)
    {
        if (!ValidMode(apply))
            return DSERR_INVALIDPARAM;
        // Held from reading the pending listener to applying it, so that two setters on different
        // threads cannot lose each other's change.
        std::lock_guard<std::mutex> hold(core->lock);
        DS3DLISTENER next = core->listenerPending;
        change(next);
        if (!ValidListener(next))
            return DSERR_INVALIDPARAM;
        core->listenerPending = next;
        if (apply == DS3D_DEFERRED) {
            core->listenerDeferred = true;
            return DS_OK;
        }
        // Only this change goes into the listener in effect; fields deferred earlier stay in
        // listenerPending until the commit.
        change(core->listener);
        core->ApplyListener();
        return DS_OK;
    }

    ComRefCount refs;
    std::shared_ptr<DsCore> core;
    DWORD flags;
    WAVEFORMATEX format{};
    LONG volume = 0;
    bool playing = false;
};

// The device object. It owns little more than a share in the core, so buffers made from it go on
// working after it has been released.
class DirectSound final : public IDirectSound8 {
public:
    explicit DirectSound(std::shared_ptr<AlDevice> al) : core(std::make_shared<DsCore>())
    {
        core->al = std::move(al);
        // Replaces OpenAL's starting values with DirectSound's defaults before the first buffer
        // exists.
        core->ApplyListener();
    }

    const std::shared_ptr<AlDevice>& Al() const { return core->al; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSound) ||
            IsEqualGUID(riid, IID_IDirectSound8))
            return ComHandOut(static_cast<IDirectSound8*>(this), object);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs.Add(); }
    ULONG Release() override
    {
        ULONG left = refs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // Makes either a primary buffer or a secondary one with silent samples and a source of its
    // own. *out is cleared first, so it is null after any failure past that point.
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN outer) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        // Two sizes are accepted: the platform's own for this structure and the one it has in this
        // build.
        if (!desc || (desc->dwSize != DSBUFFERDESC_PLATFORM_SIZE && desc->dwSize != sizeof(DSBUFFERDESC)))
            return DSERR_INVALIDPARAM;
        DWORD flags = desc->dwFlags;
        if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE))
            return DSERR_INVALIDPARAM;
        if (flags & DSBCAPS_PRIMARYBUFFER) {
            // The primary buffer must come without size and format; a format can be given later
            // through SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            *out = new PrimaryBuffer(core, flags);
            return DS_OK;
        }
        if (!desc->lpwfxFormat || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        const WAVEFORMATEX& format = *desc->lpwfxFormat;
        ALenum alFormat = AlFormatOf(format, core->al->HasFloat32());
        if (!alFormat) {
            std::fprintf(stderr, "IDirectSound8::CreateSoundBuffer: unsupported format (tag %u, %u channels, %u bits)\n",
                         format.wFormatTag, format.nChannels, format.wBitsPerSample);
            return DSERR_BADFORMAT;
        }
        // Only a mono buffer can be placed in space, and a placed one is not panned.
        if ((flags & DSBCAPS_CTRL3D) && (format.nChannels != 1 || (flags & DSBCAPS_CTRLPAN)))
            return DSERR_INVALIDPARAM;

        // The size is an effect file's; memory for it may not be there.
        std::shared_ptr<SampleData> data;
        try {
            data = std::make_shared<SampleData>();
            // Silence depends on the format: 8-bit samples are unsigned with their middle at 0x80,
            // while 16-bit and float samples are silent at zero.
            data->bytes.assign(desc->dwBufferBytes, format.wBitsPerSample == 8 ? 0x80 : 0x00);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "IDirectSound8::CreateSoundBuffer: no memory for %lu bytes\n",
                         (unsigned long)desc->dwBufferBytes);
            return DSERR_OUTOFMEMORY;
        }
        data->format = format;
        data->format.cbSize = 0;
        data->alFormat = alFormat;

        core->al->MakeCurrent();
        ALuint source = 0;
        alGenSources(1, &source);
        // Running out of sources is an ordinary case, as OpenAL has a limited number. The samples
        // made above are then freed with their shared pointer.
        if (AlFailed("IDirectSound8::CreateSoundBuffer"))
            return DSERR_ALLOCATED;
        *out = new SoundBuffer(core, std::move(data), flags, source);
        return DS_OK;
    }

    HRESULT GetCaps(LPDSCAPS caps) override
    {
        if (!caps || caps->dwSize != sizeof(DSCAPS))
            return DSERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof(DSCAPS));
        caps->dwSize = sizeof(DSCAPS);
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        // Every voice is an OpenAL source; its count stands for the mixer's buffers.
        DWORD voices = core->al->MonoSources() > 0 ? (DWORD)core->al->MonoSources() : 256;
        // Maximum and free counts are the same figure, or 256 when the device reports no number;
        // sources in use are not subtracted.
        caps->dwMaxHwMixingAllBuffers = voices;
        caps->dwMaxHwMixingStaticBuffers = voices;
        caps->dwMaxHwMixingStreamingBuffers = voices;
        caps->dwFreeHwMixingAllBuffers = voices;
        caps->dwFreeHwMixingStaticBuffers = voices;
        caps->dwFreeHwMixingStreamingBuffers = voices;
        caps->dwMaxHw3DAllBuffers = voices;
        caps->dwMaxHw3DStaticBuffers = voices;
        caps->dwMaxHw3DStreamingBuffers = voices;
        caps->dwFreeHw3DAllBuffers = voices;
        caps->dwFreeHw3DStaticBuffers = voices;
        caps->dwFreeHw3DStreamingBuffers = voices;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* out) override
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        // The cast fails for a null pointer, for a primary buffer and for objects of another
        // implementation, and these all get DSERR_INVALIDCALL.
        auto* from = dynamic_cast<SoundBuffer*>(original);
        if (!from)
            return DSERR_INVALIDCALL;
        core->al->MakeCurrent();
        ALuint source = 0;
        alGenSources(1, &source);
        if (AlFailed("IDirectSound8::DuplicateSoundBuffer"))
            return DSERR_ALLOCATED;
        // The copy shares the sample bytes, so a write through either buffer changes both, but it
        // has its own source and can play at the same time from another place.
        auto* copy = new SoundBuffer(core, from->Data(), from->Flags(), source);
        copy->CopySettingsFrom(*from);
        *out = copy;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        // The levels are consecutive numbers, so two comparisons are enough. An accepted level is
        // not stored and changes nothing in the mixing.
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        if (level == DSSCL_WRITEPRIMARY) {
            std::fprintf(stderr, "IDirectSound8::SetCooperativeLevel: writing the primary buffer is not offered\n");
            return DSERR_UNSUPPORTED;
        }
        return DS_OK;
    }

    HRESULT GetSpeakerConfig(LPDWORD config) override
    {
        if (!config)
            return DSERR_INVALIDPARAM;
        *config = DSSPEAKER_STEREO;
        return DS_OK;
    }

    HRESULT VerifyCertification(LPDWORD certified) override
    {
        if (!certified)
            return DSERR_INVALIDPARAM;
        *certified = DS_UNCERTIFIED;
        return DS_OK;
    }

private:
    ComRefCount refs;
    // Buffers hold the same core, and the OpenAL context lasts until the last holder lets go.
    std::shared_ptr<DsCore> core;
};

} // namespace

// Accepts the default output, named by a null pointer, GUID_NULL or DSDEVID_DefaultPlayback. Each
// successful call opens an output of its own, with its own core and listener.
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, LPUNKNOWN outer)
{
    if (!directSound)
        return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (device && !IsEqualGUID(*device, GUID_NULL) && !IsEqualGUID(*device, DSDEVID_DefaultPlayback)) {
        std::fprintf(stderr, "DirectSoundCreate8: only the default playback device is offered\n");
        return DSERR_NODRIVER;
    }
    // Open writes its own line on stderr when it fails, so none is added here.
    std::shared_ptr<AlDevice> al = AlDevice::Open("DirectSoundCreate8");
    if (!al)
        return DSERR_NODRIVER;
    *directSound = new DirectSound(std::move(al));
    return DS_OK;
}

// Gives other players a share in the output behind a device object, which keeps the context open
// even after that object is released. The result is null for a null pointer or an object that was
// not made here.
std::shared_ptr<AlDevice> AlDeviceOf(IDirectSound* directSound)
{
    auto* ours = dynamic_cast<DirectSound*>(directSound);
    return ours ? ours->Al() : nullptr;
}
