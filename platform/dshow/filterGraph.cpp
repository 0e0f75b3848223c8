/*
 * One COM object plays a file either as decoded sound through an AlStream or through MpvPlayer; at
 * most one of the two exists at a time. RenderFile makes the choice, and the run, pause, stop and
 * position calls then go to whichever is there. Both players report through the event queue, where
 * GetEvent waits. The graph itself takes no lock; only the queue is built for use from several
 * threads.
 */
#include "platform/com/comObject.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshowClasses.h"
#include "platform/dshow/mpvPlayer.h"
#include "platform/dsound/alStream.h"
#include "platform/win32/winFiles.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

const CLSID CLSID_FilterGraph = {0x76657920, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x10}};
const IID IID_IGraphBuilder = {0x76657921, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x11}};
const IID IID_IMediaControl = {0x76657922, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x12}};
const IID IID_IMediaEvent = {0x76657923, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x13}};
const IID IID_IMediaEventEx = {0x76657924, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x14}};
const IID IID_IMediaPosition = {0x76657925, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x15}};
const IID IID_IVideoWindow = {0x76657926, 0x4401, 0x4e01, {0x90, 0x1a, 0x56, 0x45, 0x59, 0x44, 0x53, 0x16}};

namespace {

// The events of one graph, filled by the players' threads and taken by GetEvent.
class EventQueue {
public:
    void Post(LONG code)
    {
        std::lock_guard<std::mutex> hold(lock);
        codes.push_back(code);
        arrived.notify_all();
    }

    // Returns the oldest event, or false on a time-out with code left untouched. The condition is
    // tested before waiting too, so an event posted earlier is not missed, and a spurious wake-up
    // goes back to waiting.
    bool Take(LONG& code, LONG msTimeout)
    {
        std::unique_lock<std::mutex> hold(lock);
        auto ready = [this] { return !codes.empty(); };
        // INFINITE arrives as -1 in a LONG, and other negative values wait for ever too. A
        // time-out of 0 only looks and returns.
        if (msTimeout < 0 || (DWORD)msTimeout == INFINITE)
            arrived.wait(hold, ready);
        else if (!arrived.wait_for(hold, std::chrono::milliseconds(msTimeout), ready))
            return false;
        code = codes.front();
        codes.pop_front();
        return true;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        codes.clear();
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<LONG> codes;
};

// The interfaces share one reference count, so the graph lives until the last pointer of whichever
// kind is released.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaPosition,
                          public IVideoWindow {
public:
    ~FilterGraph()
    {
        // The players' threads post into the queue; they end before it does.
        audio.reset();
        video.reset();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown is a base five times over, so one has to be chosen. It must be the same one
        // each time, since COM callers compare IUnknown pointers to tell whether two objects are
        // one.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IGraphBuilder))
            return ComHandOut(static_cast<IGraphBuilder*>(this), object);
        if (IsEqualGUID(riid, IID_IMediaControl))
            return ComHandOut(static_cast<IMediaControl*>(this), object);
        // IMediaEventEx derives from IMediaEvent, so one pointer serves both ids.
        if (IsEqualGUID(riid, IID_IMediaEvent) || IsEqualGUID(riid, IID_IMediaEventEx))
            return ComHandOut(static_cast<IMediaEventEx*>(this), object);
        if (IsEqualGUID(riid, IID_IMediaPosition))
            return ComHandOut(static_cast<IMediaPosition*>(this), object);
        if (IsEqualGUID(riid, IID_IVideoWindow)) {
            // Asking is enough to set this, and it is never cleared, so it also holds for later
            // files on the same graph.
            wantsVideo = true;
            return ComHandOut(static_cast<IVideoWindow*>(this), object);
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs.Add(); }
    ULONG Release() override
    {
        // Kept in a local because the members are gone after the delete.
        ULONG left = refs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // The old file is dropped before the new one is looked for, so a failed call leaves a stopped
    // graph with no file and a duration of 0.
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override
    {
        if (!file)
            return E_POINTER;
        // The order matters: the players go before the queue is cleared, so that they cannot post
        // a late event for the old file, and the position is zeroed after Stop, which may have
        // stored the old one.
        Stop();
        audio.reset();
        video.reset();
        events.Clear();
        position = 0.0;
        std::string path = ResolveFileName(Utf16ToUtf8(file).c_str());
        if (!FileExists(path.c_str())) {
            std::fprintf(stderr, "IGraphBuilder::RenderFile: no file \"%s\"\n", path.c_str());
            return VFW_E_NOT_FOUND;
        }
        // A file the sound reader cannot open falls through to the media player. A readable one
        // without a working audio device fails instead.
        if (!wantsVideo) {
            std::unique_ptr<PcmSource> pcm = OpenSoundFile(path.c_str(), nullptr);
            if (pcm) {
                std::shared_ptr<AlDevice> device = AlDevice::Open("IGraphBuilder::RenderFile");
                if (!device)
                    return VFW_E_NO_AUDIO_HARDWARE;
                audio = AlStream::Create(device, std::move(pcm));
                if (!audio)
                    return VFW_E_NO_AUDIO_HARDWARE;
                // Runs on the player's thread and touches only the queue.
                audio->OnFinished([this] { events.Post(EC_COMPLETE); });
                return S_OK;
            }
        }
        video = MpvPlayer::Open(path, [this](LONG code) { events.Post(code); });
        if (!video)
            return VFW_E_UNSUPPORTED_STREAM;
        // Full screen may have been asked for before there was a player.
        if (fullScreen)
            video->SetFullScreen(true);
        return S_OK;
    }

    HRESULT SetLogFile(DWORD_PTR file) override
    {
        logFile = file;
        return S_OK;
    }

    // Does nothing when already running, so the sound is not restarted. If the sound cannot start,
    // the old state stays.
    HRESULT Run() override
    {
        if (state == State_Running)
            return S_OK;
        // Continues from where Halt left off or from the last seek.
        if (audio && !audio->Start(position, 0))
            return E_FAIL;
        if (video)
            video->SetPaused(false);
        state = State_Running;
        return S_OK;
    }

    // Differs from Stop only in the state it leaves. Neither rewinds: a sound halted at 12.5 s
    // goes on from 12.5 s at the next Run.
    HRESULT Pause() override
    {
        Halt();
        state = State_Paused;
        return S_OK;
    }

    HRESULT Stop() override
    {
        Halt();
        state = State_Stopped;
        return S_OK;
    }

    HRESULT GetState(LONG, OAFilterState* out) override
    {
        if (!out)
            return E_POINTER;
        *out = state;
        return S_OK;
    }

    HRESULT get_Duration(REFTIME* length) override
    {
        if (!length)
            return E_POINTER;
        *length = audio ? audio->Duration() : video ? video->Duration() : 0.0;
        return S_OK;
    }

    HRESULT put_CurrentPosition(REFTIME time) override
    {
        double duration = 0.0;
        get_Duration(&duration);
        // Clamped to the file: with a duration of 10, -1 becomes 0 and 12 becomes 10. With no file
        // the duration is 0, and so is the position.
        position = time < 0.0 ? 0.0 : time > duration ? duration : time;
        // A running sound is started again at the new place; a halted one only remembers it for
        // Run.
        if (audio && state == State_Running && !audio->Start(position, 0))
            return E_FAIL;
        if (video)
            video->Seek(position);
        return S_OK;
    }

    HRESULT get_CurrentPosition(REFTIME* time) override
    {
        if (!time)
            return E_POINTER;
        // While a sound runs, position holds only where it was started, so the stream is asked.
        // When halted, the stored value also reflects a seek made since.
        if (audio)
            *time = state == State_Running ? audio->Position() : position;
        else if (video)
            *time = video->Position();
        else
            *time = 0.0;
        return S_OK;
    }

    // Blocks the calling thread for up to the time-out. Both parameters are always 0, which is why
    // FreeEventParams has nothing to free.
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override
    {
        if (!code || !param1 || !param2)
            return E_POINTER;
        *param1 = 0;
        *param2 = 0;
        if (!events.Take(*code, msTimeout))
            return E_ABORT;
        return S_OK;
    }

    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // Kept only: events are taken with GetEvent; no window message is posted for them.
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) override
    {
        notifyWindow = window;
        notifyMessage = message;
        notifyInstance = instance;
        return S_OK;
    }

    // The flag is only stored; events are queued the same with or without it.
    HRESULT SetNotifyFlags(LONG flags) override
    {
        if (flags != 0 && flags != AM_MEDIAEVENT_NONOTIFY)
            return E_INVALIDARG;
        notifyFlags = flags;
        return S_OK;
    }

    HRESULT GetNotifyFlags(LONG* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = notifyFlags;
        return S_OK;
    }

    HRESULT put_Owner(OAHWND window) override
    {
        owner = window;
        return S_OK;
    }
    HRESULT put_MessageDrain(OAHWND window) override
    {
        drain = window;
        return S_OK;
    }
    HRESULT put_WindowStyle(LONG s) override
    {
        style = s;
        return S_OK;
    }
    HRESULT put_AutoShow(LONG show) override
    {
        autoShow = show;
        return S_OK;
    }
    HRESULT put_Visible(LONG show) override
    {
        visible = show;
        return S_OK;
    }
    HRESULT put_FullScreenMode(LONG full) override
    {
        // OATRUE is -1, but anything except 0 turns full screen on. Without a player, RenderFile
        // applies it later.
        fullScreen = full != OAFALSE;
        if (video)
            video->SetFullScreen(fullScreen);
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override
    {
        if (w < 0 || h < 0)
            return E_INVALIDARG;
        // RECT holds edges, not sizes: 10, 20, 640, 480 becomes 10, 20, 650, 500.
        placement = RECT{l, t, l + w, t + h};
        return S_OK;
    }

private:
    // Reads the old state, so callers change state only afterwards. The position is taken before
    // the stream stops, and only while running, so that a second halt does not overwrite a seek
    // made in between.
    void Halt()
    {
        if (audio && state == State_Running) {
            position = audio->Position();
            audio->Stop();
        }
        if (video)
            video->SetPaused(true);
    }

    ComRefCount refs;
    EventQueue events;
    std::unique_ptr<AlStream> audio;
    std::unique_ptr<MpvPlayer> video;
    // Follows Run, Pause and Stop, not the players.
    OAFilterState state = State_Stopped;
    double position = 0.0; // where a stopped or paused sound file goes on from
    bool wantsVideo = false;
    bool fullScreen = false;
    DWORD_PTR logFile = 0;
    OAHWND notifyWindow = 0;
    LONG notifyMessage = 0;
    LONG_PTR notifyInstance = 0;
    LONG notifyFlags = 0;
    OAHWND owner = 0;
    OAHWND drain = 0;
    LONG style = 0;
    LONG autoShow = OATRUE;
    LONG visible = OAFALSE;
    RECT placement{};
};

} // namespace

HRESULT DirectShowCreateObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!IsEqualGUID(clsid, CLSID_FilterGraph))
        return REGDB_E_CLASSNOTREG;
    auto* graph = new FilterGraph();
    // Takes the caller's reference if the interface is known. The Release below gives up the
    // creator's own, which deletes the graph when the interface was refused.
    HRESULT hr = graph->QueryInterface(riid, object);
    graph->Release();
    return hr;
}
