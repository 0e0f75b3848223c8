#pragma once
// The voice session of a hosting DirectPlay 8 server.
#include "platform/dplay/dvoice.h"

namespace VEY {

class veyVoiceServer {
public:
    veyVoiceServer() = default;
    ~veyVoiceServer();
    veyVoiceServer(const veyVoiceServer&) = delete;
    veyVoiceServer& operator=(const veyVoiceServer&) = delete;

    // E_FAIL after the failed step's text went to the debugger output; nothing is held then.
    HRESULT Initialize(IUnknown* session, PDVMESSAGEHANDLER handler);
    HRESULT StartSession(bool highQuality);
    HRESULT StopSession();
    void Shutdown();

private:
    IDirectPlayVoiceServer* server = nullptr;
};

} // namespace VEY
