/*
 * Holds one DirectPlay Voice server interface and runs a voice session on it. Initialize comes
 * first, then StartSession; without an interface both session calls return E_FAIL. Shutdown ends
 * the session before it drops the interface, and also serves the destructor and a failed
 * Initialize.
 */
#include "vey/interaction/veyVoiceServer.h"
#include "platform/win32/windows.h"

namespace VEY {

veyVoiceServer::~veyVoiceServer()
{
    Shutdown();
}

HRESULT veyVoiceServer::Initialize(IUnknown* session, PDVMESSAGEHANDLER handler)
{
    Shutdown();
    const char* failed = nullptr;
    if (FAILED(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceServer, reinterpret_cast<void**>(&server), nullptr)))
        failed = "Failed to create COM instance of IDirectPlayVoiceServer.\n";
    else if (FAILED(server->Initialize(session, handler, nullptr, nullptr, 0)))
        failed = "Failed to initialize DirectPlay Voice Server.\n";
    if (!failed)
        return S_OK;
    OutputDebugStringA(failed);
    Shutdown();
    return E_FAIL;
}

HRESULT veyVoiceServer::StartSession(bool highQuality)
{
    if (!server)
        return E_FAIL;
    DVSESSIONDESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DVSESSION_NOHOSTMIGRATION;
    // The server mixes the speakers into one stream per listener, which costs it processor time
    // but spares the clients bandwidth.
    description.dwSessionType = DVSESSIONTYPE_MIXING;
    description.guidCT = DPVCTGUID_SC03;
    // Both scales run from 1 to 100; 0 would select the default instead of the lowest.
    description.dwBufferQuality = highQuality ? 100 : 1;
    description.dwBufferAggressiveness = highQuality ? 100 : 1;
    return server->StartSession(&description, 0);
}

HRESULT veyVoiceServer::StopSession()
{
    return server ? server->StopSession(0) : E_FAIL;
}

void veyVoiceServer::Shutdown()
{
    if (!server)
        return;
    server->StopSession(0);
    server->Release();
    server = nullptr;
}

} // namespace VEY
