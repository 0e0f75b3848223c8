/*
 * Holds one DirectPlay Voice client interface from creation to release. Initialize has to succeed
 * before Connect, and calls made with no interface held return E_FAIL. Shutdown is the shared
 * clean-up of the destructor, a repeated Initialize and a failed one.
 */
#include "vey/interaction/veyVoiceClient.h"
#include "platform/win32/windows.h"

namespace VEY {

veyVoiceClient::~veyVoiceClient()
{
    Shutdown();
}

HRESULT veyVoiceClient::Initialize(IUnknown* session, PDVMESSAGEHANDLER handler)
{
    // Without this a second call would overwrite the pointer and leak the earlier interface.
    Shutdown();
    const char* failed = nullptr;
    if (FAILED(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceClient, reinterpret_cast<void**>(&client), nullptr)))
        failed = "Failed to create COM instance of IDirectPlayVoiceClient.\n";
    else if (FAILED(client->Initialize(session, handler, nullptr, nullptr, 0)))
        failed = "Failed to initialize DirectPlayVoiceClient.\n";
    if (!failed)
        return S_OK;
    OutputDebugStringA(failed);
    // When the second step failed the interface already exists and is released here; when creation
    // failed this does nothing.
    Shutdown();
    return E_FAIL;
}

HRESULT veyVoiceClient::Connect(HWND window)
{
    if (!client)
        return E_FAIL;
    DVSOUNDDEVICECONFIG sound{};
    sound.dwSize = sizeof(sound);
    sound.dwFlags = DVSOUNDCONFIG_HALFDUPLEX;
    sound.guidPlaybackDevice = DSDEVID_DefaultVoicePlayback;
    sound.guidCaptureDevice = DSDEVID_DefaultVoiceCapture;
    sound.hwndAppWindow = window;
    DVCLIENTCONFIG config{};
    config.dwSize = sizeof(config);
    config.dwFlags = DVCLIENTCONFIG_AUTOVOICEACTIVATED | DVCLIENTCONFIG_AUTORECORDVOLUME;
    config.lRecordVolume = DVRECORDVOLUME_LAST;
    // On the DirectSound volume scale 0 is full volume, not silence.
    config.lPlaybackVolume = 0;
    // Automatic activation finds its own level, so the manual threshold must be marked unused.
    config.dwThreshold = DVTHRESHOLD_UNUSED;
    return client->Connect(&sound, &config, 0);
}

HRESULT veyVoiceClient::Disconnect()
{
    return client ? client->Disconnect(0) : E_FAIL;
}

HRESULT veyVoiceClient::SetTransmitTarget(DVID player)
{
    return client ? client->SetTransmitTargets(&player, 1, 0) : E_FAIL;
}

void veyVoiceClient::Shutdown()
{
    if (!client)
        return;
    client->Disconnect(0);
    client->Release();
    client = nullptr;
}

} // namespace VEY
