/*
 * Plays a media file through a DirectShow filter graph whose video appears in a child of the owner
 * window. The constructor builds the graph, Open renders the file and sets up the window, and Play
 * shows and runs it. HandleEvents notices the end and stops the graph, which IsRunning then
 * reports. PlayMediaModal drives that sequence in a message loop until playback ends or is
 * cancelled.
 */
#include "vey/interaction/veyMediaPlayer.h"

#include "platform/win32/winFiles.h"
#include "platform/window/window.h"

#include <memory>
#include <new>

namespace VEY {
namespace {

constexpr LONG kVideoWindowStyle = (LONG)(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
// While no message waits, the modal loop waits this long for the graph's next event, so that
// it neither spins nor answers a cancel late.
constexpr LONG kModalEventWaitMs = 10;

// Nulling the pointer lets Release run twice, as it does when PlayMediaModal calls it before the
// destructor.
template <class Interface>
void ReleaseInterface(Interface*& itf)
{
    if (itf) {
        itf->Release();
        itf = nullptr;
    }
}

bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

} // namespace

// COM must already be initialised on the calling thread. If the graph cannot be created, the
// interfaces stay null and Open returns E_FAIL.
veyMediaPlayer::veyMediaPlayer(HWND ownerWindow, bool full) : owner(ownerWindow), fullScreen(full)
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph))) ||
        !graph) {
        graph = nullptr;
        return;
    }
    // The result is ignored, so a log that cannot be opened does not prevent playback.
    SetLogFile(".\\base\\log\\graph.log");
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
    graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&videoWindow));
}

veyMediaPlayer::~veyMediaPlayer()
{
    Release();
}

HRESULT veyMediaPlayer::SetLogFile(const char* fileName)
{
    if (!graph || !fileName)
        return E_FAIL;
    FILE* file = OpenFile(fileName, "wb");
    if (!file)
        return E_FAIL;
    // The graph gets the new handle before the old file is closed, so it is not left writing to a
    // closed one.
    HRESULT hr = graph->SetLogFile((DWORD_PTR)file);
    if (logFile)
        std::fclose(logFile);
    logFile = file;
    return hr;
}

HRESULT veyMediaPlayer::Open(const char* fileName)
{
    if (!graph || !fileName)
        return E_FAIL;
    WCHAR name[MAX_PATH];
    // The limit includes the terminator: a name needing more than MAX_PATH wide characters fails
    // here.
    if (MultiByteToWideChar(CP_ACP, 0, fileName, -1, name, MAX_PATH) == 0)
        return E_FAIL;
    if (FAILED(graph->RenderFile(name, nullptr)))
        return E_FAIL;
    // Comes after RenderFile, because the video window's properties need a connected video
    // renderer in the graph.
    if (FAILED(SetupWindow()))
        return E_FAIL;
    loaded = true;
    return S_OK;
}

HRESULT veyMediaPlayer::SetupWindow()
{
    if (!videoWindow || !events)
        return E_FAIL;
    RECT client{0, 0, 0, 0};
    if (!GetClientRect(owner, &client))
        client = RECT{0, 0, 0, 0};
    videoWindow->put_Owner((OAHWND)owner);
    // Passes the video window's mouse and keyboard messages to the owner, whose window procedure
    // can then react to them.
    videoWindow->put_MessageDrain((OAHWND)owner);
    // Without this the window would show itself when the graph changes state; here Play decides.
    videoWindow->put_AutoShow(OAFALSE);
    videoWindow->put_WindowStyle(kVideoWindowStyle);
    videoWindow->SetWindowPosition(0, 0, client.right - client.left, client.bottom - client.top);
    videoWindow->put_FullScreenMode(fullScreen ? OATRUE : OAFALSE);
    EnableNotify();
    windowSetUp = true;
    return S_OK;
}

void veyMediaPlayer::Hide()
{
    if (videoWindow)
        videoWindow->put_Visible(OAFALSE);
}

HRESULT veyMediaPlayer::Play()
{
    if (!loaded || !control)
        return E_FAIL;
    if (videoWindow)
        videoWindow->put_Visible(OATRUE);
    return control->Run();
}

HRESULT veyMediaPlayer::Stop()
{
    if (!loaded || !control)
        return E_FAIL;
    Hide();
    return control->Stop();
}

HRESULT veyMediaPlayer::Pause()
{
    if (!loaded || !control)
        return E_FAIL;
    return control->Pause();
}

void veyMediaPlayer::UpdateState()
{
    OAFilterState now = State_Stopped;
    // The zero timeout avoids blocking during a state change. A failed query counts as stopped,
    // which also ends the modal loop.
    if (!control || FAILED(control->GetState(0, &now)))
        now = State_Stopped;
    state = (DWORD)now;
}

bool veyMediaPlayer::IsRunning()
{
    UpdateState();
    return state != State_Stopped;
}

void veyMediaPlayer::EnableNotify()
{
    if (!events)
        return;
    events->SetNotifyWindow((OAHWND)owner, WM_USER, 0);
    events->SetNotifyFlags(0);
}

HRESULT veyMediaPlayer::HandleEvents(LONG firstWaitMs)
{
    if (!events)
        return E_FAIL;
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    LONG wait = firstWaitMs;
    // Only the first call may wait; once an event has arrived the rest are drained with a zero
    // timeout.
    while (events->GetEvent(&code, &param1, &param2, wait) == S_OK) {
        wait = 0;
        // The graph stays running at the end of the file: the event is all that tells.
        if (code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT) {
            if (control)
                control->Stop();
            Hide();
            state = State_Stopped;
        }
        // Frees what the event's parameters may own, so it must follow each successful GetEvent.
        events->FreeEventParams(code, param1, param2);
    }
    return S_OK;
}

void veyMediaPlayer::Release()
{
    if (control)
        control->Stop();
    if (videoWindow) {
        videoWindow->put_Visible(OAFALSE);
        // The owner is detached while the interface is still held; otherwise messages could keep
        // going to the former owner.
        videoWindow->put_Owner(0);
    }
    ReleaseInterface(videoWindow);
    ReleaseInterface(position);
    ReleaseInterface(events);
    ReleaseInterface(control);
    ReleaseInterface(graph);
    // Closed after the graph is released, since the graph may write to its log until then.
    if (logFile) {
        std::fclose(logFile);
        logFile = nullptr;
    }
    loaded = false;
    windowSetUp = false;
    state = State_Stopped;
}

void PlayMediaModal(std::atomic<bool>* cancel, const char* fileName, HWND owner, bool fullScreen)
{
    std::unique_ptr<veyMediaPlayer> player(new (std::nothrow) veyMediaPlayer(owner, fullScreen));
    if (player && !Cancelled(cancel) && SUCCEEDED(player->Open(fileName)) && SUCCEEDED(player->Play())) {
        while (!Cancelled(cancel)) {
            MSG msg;
            bool dispatched = false;
            // Takes one message per round, so events and the cancel flag are checked between
            // messages.
            if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
                dispatched = true;
            }
            player->HandleEvents(dispatched ? 0 : kModalEventWaitMs);
            // At the end of the file HandleEvents has just stopped the graph, so this turns false
            // in the same round. A paused graph still counts as running.
            if (!player->IsRunning())
                break;
        }
        player->Stop();
    }
    if (player)
        player->Release();
    player.reset();
    // Reached on failure as well, so a cancel set before or during the call does not carry over to
    // the next playback.
    if (cancel)
        *cancel = false;
}

} // namespace VEY
