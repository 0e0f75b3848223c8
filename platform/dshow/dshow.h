#pragma once
// Our stand-in for the DirectShow filter graph: RenderFile, run, pause, stop, position and
// events. Sound files (WAV, OGG, FLAC, ...) play through our OpenAL mixer; video, and whatever
// that cannot read, plays through the media player in a window of its own. A graph that was
// asked for its IVideoWindow before RenderFile always renders through the media player.
#include "platform/com/com.h"

typedef double REFTIME;
typedef LONG_PTR OAHWND;
typedef LONG OAFilterState;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// Event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;

constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

constexpr HRESULT VFW_E_NOT_FOUND = (HRESULT)0x80040216u;
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = (HRESULT)0x80040256u;
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = (HRESULT)0x80040265u;

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaEventEx;
extern const IID IID_IMediaPosition;
extern const IID IID_IVideoWindow;

struct IGraphBuilder : IUnknown {
    // Builds the graph for the file; fails (VFW_E_NOT_FOUND, VFW_E_UNSUPPORTED_STREAM) when it
    // is missing or cannot be played.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    // Our graph writes no log; the handle is kept and never written.
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // As on the platform, the state stays State_Running at the end of the file; the end is
    // told by EC_COMPLETE.
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

struct IMediaPosition : IUnknown {
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
};

struct IMediaEvent : IUnknown {
    // E_ABORT when no event came within the time-out (INFINITE waits).
    virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
    virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
    virtual HRESULT SetNotifyFlags(LONG noNotifyFlags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* noNotifyFlags) = 0;
};

// The media player shows video in a window of its own; owner, drain, style and placement
// are kept for the engine but the window is not embedded in the owner.
struct IVideoWindow : IUnknown {
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT put_AutoShow(LONG autoShow) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT put_FullScreenMode(LONG fullScreen) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};
