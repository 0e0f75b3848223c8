#pragma once
// Speaking and listening in the voice session of a connected DirectPlay 8 client.
#include "platform/dplay/dvoice.h"

namespace VEY {

class veyVoiceClient {
public:
    veyVoiceClient() = default;
    ~veyVoiceClient();
    veyVoiceClient(const veyVoiceClient&) = delete;
    veyVoiceClient& operator=(const veyVoiceClient&) = delete;

    // E_FAIL after the failed step's text went to the debugger output; nothing is held then.
    HRESULT Initialize(IUnknown* session, PDVMESSAGEHANDLER handler);
    // The default voice devices, voice sent when it is loud enough.
    HRESULT Connect(HWND window);
    HRESULT Disconnect();
    HRESULT SetTransmitTarget(DVID player);
    void Shutdown();

private:
    IDirectPlayVoiceClient* client = nullptr;
};

} // namespace VEY
