/*
 * Plays sound and MIDI files as segments through a DirectSound device's mixer.
 * DirectMusicCreateObject makes a performance or a loader; the loader decodes a file into a
 * Segment, and the performance starts it on the device chosen by InitAudio, which must run before
 * audio paths are created or segments played. A performance and its audio paths share one
 * PerformanceState holding the device, the volume and the segments played. Each segment in that
 * set is kept alive by one reference, given back when it is stopped, when all are stopped, or when
 * the performance closes down or is destroyed.
 */
#include "platform/com/comObject.h"
#include "platform/dmusic/dmusic.h"
#include "platform/dmusic/dmusicClasses.h"
#include "platform/dmusic/midiSource.h"
#include "platform/dsound/alStream.h"
#include "platform/dsound/dsoundInternal.h"
#include "platform/win32/winFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <set>

// These ids are matched only by comparison, so what matters is that they stay distinct. They
// differ in the first field and in the last byte.
const CLSID CLSID_DirectMusicPerformance = {0x76657910, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x01}};
const CLSID CLSID_DirectMusicLoader = {0x76657911, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x02}};
// Names the class for LoadObjectFromFile only. DirectMusicCreateObject does not accept it, because
// a segment cannot exist without a decoded file.
const CLSID CLSID_DirectMusicSegment = {0x76657912, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x03}};
const IID IID_IDirectMusicPerformance8 = {0x76657913, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x04}};
const IID IID_IDirectMusicLoader8 = {0x76657914, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x05}};
const IID IID_IDirectMusicSegment = {0x76657915, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x06}};
const IID IID_IDirectMusicSegment8 = {0x76657916, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x07}};
const IID IID_IDirectMusicSegmentState = {0x76657917, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x08}};
const IID IID_IDirectMusicAudioPath = {0x76657918, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x09}};
const GUID GUID_DirectMusicAllTypes = {0x76657919, 0x4d01, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x4d, 0x0a}};

namespace {

// One decoded file. It plays on the first performance that plays it.
class Segment final : public IDirectMusicSegment8 {
public:
    Segment(std::unique_ptr<PcmSource> pcm, std::string path) : pcm(std::move(pcm)), path(std::move(path)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectMusicSegment) ||
            IsEqualGUID(riid, IID_IDirectMusicSegment8))
            return ComHandOut(static_cast<IDirectMusicSegment8*>(this), object);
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

    // Only stores the count, which is handed to the stream at the next Start.
    HRESULT SetRepeats(DWORD r) override
    {
        repeats = r;
        return S_OK;
    }
    HRESULT GetRepeats(DWORD* r) override
    {
        if (!r)
            return E_POINTER;
        *r = repeats;
        return S_OK;
    }
    // Instruments come from the sound font when the segment is loaded; nothing to send.
    HRESULT Download(IUnknown* target) override { return target ? S_OK : E_POINTER; }
    HRESULT Unload(IUnknown* target) override { return target ? S_OK : E_POINTER; }

    // The first call turns the decoded source into a stream bound to `device`; later calls restart
    // that same stream. Playing on another device is refused, because the source has already been
    // given away and cannot feed a second stream.
    HRESULT Start(const std::shared_ptr<AlDevice>& device, float gain)
    {
        if (!stream) {
            stream = AlStream::Create(device, std::move(pcm));
            if (!stream) {
                std::fprintf(stderr, "IDirectMusicPerformance8::PlaySegmentEx: \"%s\" cannot be streamed\n", path.c_str());
                return E_FAIL;
            }
            played = device;
        } else if (played != device) {
            std::fprintf(stderr, "IDirectMusicPerformance8::PlaySegmentEx: a segment plays on one device only\n");
            return E_FAIL;
        }
        // The gain is set before the start so that the first samples already have the
        // performance's volume.
        stream->SetGain(gain);
        return stream->Start(0.0, repeats) ? S_OK : E_FAIL;
    }
    void Stop()
    {
        if (stream)
            stream->Stop();
    }
    // False before the first play, when there is no stream yet.
    bool Playing() const { return stream && stream->IsPlaying(); }
    void SetGain(float gain)
    {
        if (stream)
            stream->SetGain(gain);
    }

private:
    ComRefCount refs;
    std::unique_ptr<PcmSource> pcm; // until the first play hands it to the stream
    std::unique_ptr<AlStream> stream;
    // The device the stream was made on, compared by pointer on later plays. Holding it also keeps
    // the device alive as long as the segment.
    std::shared_ptr<AlDevice> played;
    std::string path;
    DWORD repeats = 0;
};

// A token for callers that ask for a segment state. It has no link to its segment, so IsPlaying
// and Stop cannot use it to pick one out.
class SegmentState final : public IDirectMusicSegmentState {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectMusicSegmentState))
            return ComHandOut(static_cast<IDirectMusicSegmentState*>(this), object);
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

private:
    ComRefCount refs;
};

// What a performance and its audio paths share.
struct PerformanceState {
    // Guards the gain and the set of segments, which audio paths and the performance both reach.
    std::mutex lock;
    std::shared_ptr<AlDevice> device;
    float gain = 1.0f;
    std::set<Segment*> segments; // each holds a reference while the performance may play it

    // Stores the gain for segments played later and applies it to those already in the set. Both
    // happen under the lock, so a segment being added by PlaySegmentEx either reads the new gain
    // or is found in the set here.
    void SetGain(float g)
    {
        std::lock_guard<std::mutex> hold(lock);
        gain = g;
        for (Segment* s : segments)
            s->SetGain(g);
    }

    // Empties the set under the lock, then stops and releases outside it, so that no stream is
    // stopped and no segment destroyed while the lock is held. A second call finds an empty set
    // and does nothing.
    void StopAll()
    {
        std::set<Segment*> taken;
        {
            std::lock_guard<std::mutex> hold(lock);
            taken.swap(segments);
        }
        for (Segment* s : taken) {
            s->Stop();
            s->Release();
        }
    }
};

class AudioPath final : public IDirectMusicAudioPath {
public:
    // Shares the state rather than pointing at the performance, so a path may outlive it.
    // SetVolume then changes only the stored gain, as the performance's destructor has emptied the
    // set.
    explicit AudioPath(std::shared_ptr<PerformanceState> state) : state(std::move(state)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectMusicAudioPath))
            return ComHandOut(static_cast<IDirectMusicAudioPath*>(this), object);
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

    HRESULT Activate(BOOL) override { return S_OK; }
    // Every path of a performance mixes into one stereo output, so the volume is the performance's.
    HRESULT SetVolume(LONG volume, DWORD) override
    {
        // Volumes are hundredths of a decibel, so -600 asks for 6 dB down. Values outside the
        // range are refused, not clamped, and leave the gain as it was.
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return E_INVALIDARG;
        state->SetGain(GainFromMillibels(volume));
        return S_OK;
    }

private:
    ComRefCount refs;
    std::shared_ptr<PerformanceState> state;
};

class Performance final : public IDirectMusicPerformance8 {
public:
    // Must stop the segments explicitly: an audio path may keep the state alive, and the set holds
    // plain pointers whose references nothing else would release.
    ~Performance() { state->StopAll(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectMusicPerformance8))
            return ComHandOut(static_cast<IDirectMusicPerformance8*>(this), object);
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

    // Picks the device in one of three ways, depending on whether `directSound` points at a
    // device, points at null or is itself null. The device is stored last, so a failed call leaves
    // the performance uninitialised and it can be tried again.
    HRESULT InitAudio(IDirectMusic** directMusic, IDirectSound** directSound, HWND, DWORD, DWORD, DWORD,
                      DMUS_AUDIOPARAMS*) override
    {
        // CloseDown clears the device, after which InitAudio may run again.
        if (state->device) {
            std::fprintf(stderr, "IDirectMusicPerformance8::InitAudio: already initialised\n");
            return DSERR_ALREADYINITIALIZED;
        }
        if (directMusic)
            *directMusic = nullptr;
        std::shared_ptr<AlDevice> device;
        if (directSound && *directSound) {
            device = AlDeviceOf(*directSound);
            if (!device) {
                std::fprintf(stderr, "IDirectMusicPerformance8::InitAudio: the DirectSound device is not ours\n");
                return E_INVALIDARG;
            }
        } else if (directSound) {
            IDirectSound8* made = nullptr;
            HRESULT hr = DirectSoundCreate8(nullptr, &made, nullptr);
            if (FAILED(hr))
                return hr;
            // The caller receives the new DirectSound object and must release it. The performance
            // keeps only the shared device beneath it.
            device = AlDeviceOf(made);
            *directSound = made;
        } else {
            device = AlDevice::Open("IDirectMusicPerformance8::InitAudio");
            if (!device)
                return DSERR_NODRIVER;
        }
        std::lock_guard<std::mutex> hold(state->lock);
        state->device = std::move(device);
        return S_OK;
    }

    // The four accepted types all give the same kind of path, and the channel count and activation
    // flag are ignored. Every call returns a new object, but all of them act on the one shared
    // volume.
    HRESULT CreateStandardAudioPath(DWORD type, DWORD, BOOL, IDirectMusicAudioPath** path) override
    {
        if (!path)
            return E_POINTER;
        *path = nullptr;
        if (type != DMUS_APATH_SHARED_STEREOPLUSREVERB && type != DMUS_APATH_DYNAMIC_3D &&
            type != DMUS_APATH_DYNAMIC_MONO && type != DMUS_APATH_DYNAMIC_STEREO)
            return E_INVALIDARG;
        if (!state->device)
            return E_FAIL;
        *path = new AudioPath(state);
        return S_OK;
    }

    HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** path) override
    {
        // The 64 has no effect, since CreateStandardAudioPath ignores its channel count.
        return CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, 64, TRUE, path);
    }

    // Name, transition, flags, start time and audio path are ignored: the segment starts at once
    // with the performance's volume.
    HRESULT PlaySegmentEx(IUnknown* source, WCHAR*, IUnknown*, DWORD, LONGLONG, IDirectMusicSegmentState** segmentState,
                          IUnknown*, IUnknown*) override
    {
        if (segmentState)
            *segmentState = nullptr;
        // A null source and an object that is not one of our segments both give null here, and so
        // the same E_POINTER.
        auto* segment = dynamic_cast<Segment*>(source);
        if (!segment)
            return E_POINTER;
        if (!state->device) {
            std::fprintf(stderr, "IDirectMusicPerformance8::PlaySegmentEx: InitAudio has not run\n");
            return E_FAIL;
        }
        float gain;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            gain = state->gain;
            // The insert reports whether the segment is new, so playing it twice takes one
            // reference, matching the single release when it is stopped. A segment that ends by
            // itself stays in the set until then.
            if (state->segments.insert(segment).second)
                segment->AddRef();
        }
        // Runs after the lock is released, so creating and starting a stream does not block volume
        // changes or queries. The reference taken above keeps the segment alive meanwhile.
        HRESULT hr = segment->Start(state->device, gain);
        if (SUCCEEDED(hr) && segmentState)
            *segmentState = new SegmentState();
        return hr;
    }

    // Stops at once, whatever time is given. Null, or anything that is not a segment, such as an
    // audio path, stops everything, which suits paths that all share one output.
    HRESULT StopEx(IUnknown* object, LONGLONG, DWORD) override
    {
        if (auto* segment = dynamic_cast<Segment*>(object))
            return StopOne(segment);
        state->StopAll();
        return S_OK;
    }

    // With a segment of ours, answers for that segment; with only a state, answers whether
    // anything in this performance is sounding.
    HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* segmentState) override
    {
        if (!segment && !segmentState)
            return E_POINTER;
        auto* ours = dynamic_cast<Segment*>(segment);
        std::lock_guard<std::mutex> hold(state->lock);
        // Being in the set is required as well, so a segment sounding through another performance
        // counts as not playing here.
        if (ours)
            return state->segments.count(ours) && ours->Playing() ? S_OK : S_FALSE;
        for (Segment* s : state->segments)
            if (s->Playing())
                return S_OK;
        return S_FALSE;
    }

    // As in StopEx, a null segment stops everything, even if a segment state is passed along with
    // it.
    HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState*, MUSIC_TIME, DWORD) override
    {
        if (auto* ours = dynamic_cast<Segment*>(segment))
            return StopOne(ours);
        state->StopAll();
        return S_OK;
    }

    HRESULT CloseDown() override
    {
        // StopAll takes the lock itself, so it must finish before the lock is taken below; the
        // mutex is not recursive.
        state->StopAll();
        std::lock_guard<std::mutex> hold(state->lock);
        state->device.reset();
        return S_OK;
    }

private:
    // Erasing under the lock decides who gives the reference back: only the call that really
    // removed the segment goes on to release it. Stopping a segment that is not in the set
    // succeeds and does nothing.
    HRESULT StopOne(Segment* segment)
    {
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (!state->segments.erase(segment))
                return S_OK;
        }
        // Stop has to come first, because Release may destroy the segment.
        segment->Stop();
        segment->Release();
        return S_OK;
    }

    ComRefCount refs;
    std::shared_ptr<PerformanceState> state = std::make_shared<PerformanceState>();
};

// Recognises Unix and Windows forms: "/music/a.mid", "\music\a.mid" and "C:\music\a.mid" are
// absolute, "music/a.mid" is not. Anything with a colon in second place counts, so "C:a.mid" is
// not joined to the search folder either.
bool IsAbsolute(const std::string& path)
{
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

class Loader final : public IDirectMusicLoader8 {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectMusicLoader8))
            return ComHandOut(static_cast<IDirectMusicLoader8*>(this), object);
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

    // One folder serves all object classes, and each successful call replaces the last. The folder
    // is checked before it is stored, so a bad path leaves the previous one in force.
    HRESULT SetSearchDirectory(REFGUID, WCHAR* path, BOOL) override
    {
        if (!path)
            return E_POINTER;
        std::string folder = ResolveFileName(Utf16ToUtf8(path).c_str());
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "IDirectMusicLoader8::SetSearchDirectory: no folder \"%s\"\n", folder.c_str());
            return E_INVALIDARG;
        }
        searchDirectory = folder;
        return S_OK;
    }

    // Finds and decodes the file, then wraps it in a new Segment. `*object` stays null on every
    // failure after the first check.
    HRESULT LoadObjectFromFile(REFGUID objectClass, REFIID iid, WCHAR* filePath, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!filePath)
            return E_POINTER;
        if (!IsEqualGUID(objectClass, CLSID_DirectMusicSegment)) {
            std::fprintf(stderr, "IDirectMusicLoader8::LoadObjectFromFile: only segments are loaded\n");
            return REGDB_E_CLASSNOTREG;
        }
        std::string name = Utf16ToUtf8(filePath);
        // With the search folder "/game/music", "a.mid" becomes "/game/music/a.mid". Without a
        // search folder the name goes to ResolveFileName as given.
        if (!IsAbsolute(name) && !searchDirectory.empty())
            name = searchDirectory + "/" + name;
        std::string path = ResolveFileName(name.c_str());
        if (!FileExists(path.c_str())) {
            std::fprintf(stderr, "IDirectMusicLoader8::LoadObjectFromFile: no file \"%s\"\n", path.c_str());
            return DMUS_E_LOADER_FAILEDOPEN;
        }
        // The choice rests on LooksLikeMidiFile; everything it turns down is opened as a sound
        // file. Both openers give a PcmSource, so the segment need not know which it got.
        std::unique_ptr<PcmSource> pcm = LooksLikeMidiFile(path.c_str())
                                             ? OpenMidiFile(path.c_str(), "IDirectMusicLoader8::LoadObjectFromFile")
                                             : OpenSoundFile(path.c_str(), "IDirectMusicLoader8::LoadObjectFromFile");
        if (!pcm)
            return E_FAIL;
        auto* segment = new Segment(std::move(pcm), path);
        // QueryInterface adds the caller's reference and Release drops the one from creation. If
        // `iid` is refused, that Release destroys the segment, so nothing leaks.
        HRESULT hr = segment->QueryInterface(iid, object);
        segment->Release();
        return hr;
    }

private:
    ComRefCount refs;
    std::string searchDirectory;
};

} // namespace

HRESULT DirectMusicCreateObject(REFCLSID clsid, REFIID riid, void** object)
{
    IUnknown* made = nullptr;
    if (IsEqualGUID(clsid, CLSID_DirectMusicPerformance))
        made = new Performance();
    else if (IsEqualGUID(clsid, CLSID_DirectMusicLoader))
        made = new Loader();
    else
        return REGDB_E_CLASSNOTREG;
    // The same exchange of references as in LoadObjectFromFile: on success the caller holds the
    // only one, and on an unknown interface the object is destroyed here.
    HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}
