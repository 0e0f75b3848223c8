/*
 * Wraps a DirectPlay 8 client together with the two addresses a connection needs: the local device
 * and the remote host. Initialize creates all three and must succeed before Connect, which writes
 * the port and host name into the host address and starts the attempt. Results and incoming data
 * reach the handler given to Initialize, while Send, CancelConnect and ReturnBuffer pass straight
 * to the interface. Shutdown closes the session and releases everything, after which Initialize
 * can start again.
 */
#include "vey/interaction/veyPlayClient.h"
#include "platform/win32/windows.h"
#include "vey/interaction/veyPlayText.h"

namespace VEY {

veyPlayClient::~veyPlayClient()
{
    Shutdown();
}

HRESULT veyPlayClient::Initialize(PFNDPNMESSAGEHANDLER handler)
{
    // Drops the interfaces of an earlier Initialize, whose pointers would otherwise be overwritten
    // without a Release.
    Shutdown();
    const char* failed = nullptr;
    // Each step runs only if those before it succeeded, so client, device and host are set by the
    // time a later step uses them.
    if (FAILED(DirectPlay8Create(&IID_IDirectPlay8Client, reinterpret_cast<void**>(&client), nullptr)))
        failed = "Failed to create COM instance of IDirectPlay8Client.\n";
    else if (FAILED(client->Initialize(nullptr, handler, 0)))
        failed = "Failed to initialize DirectPlay Client.\n";
    else if (FAILED(DirectPlay8AddressCreate(&IID_IDirectPlay8Address, reinterpret_cast<void**>(&device), nullptr)))
        failed = "Failed to create DirectPlay Device.\n";
    else if (FAILED(DirectPlay8AddressCreate(&IID_IDirectPlay8Address, reinterpret_cast<void**>(&host), nullptr)))
        failed = "Failed to create DirectPlay Host Address.\n";
    else if (FAILED(device->SetSP(&CLSID_DP8SP_TCPIP)))
        failed = "Failed to set service provider for device.\n";
    else if (FAILED(host->SetSP(&CLSID_DP8SP_TCPIP)))
        failed = "Failed to set service provider for host address.\n";
    if (!failed)
        return S_OK;
    OutputDebugStringA(failed);
    ReleaseAll();
    return E_FAIL;
}

HRESULT veyPlayClient::Connect(const GUID& application, const char* sessionName, const char* hostName, DWORD port,
                               const char* password)
{
    if (!client || !host || !device)
        return E_FAIL;
    std::u16string name = ToPlayText(sessionName);
    std::u16string secret = ToPlayText(password);
    std::u16string address = ToPlayText(hostName);
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof(description);
    description.guidApplication = application;
    // The description takes non-const pointers into these local strings, so they have to live
    // until Connect returns. An empty name still gives a valid pointer, to its terminating zero.
    description.pwszSessionName = &name[0];
    if (password) {
        description.dwFlags |= DPNSESSION_REQUIREPASSWORD;
        description.pwszPassword = &secret[0];
    }
    HRESULT result = host->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    // The size is in bytes and includes the terminating zero: "localhost" is 9 characters, so (9 +
    // 1) * 2 = 20 bytes.
    if (SUCCEEDED(result))
        result = host->AddComponent(DPNA_KEY_HOSTNAME, address.c_str(), (DWORD)((address.size() + 1) * sizeof(WCHAR)),
                                    DPNA_DATATYPE_STRING);
    if (FAILED(result))
        return result;
    return client->Connect(&description, host, device, nullptr, nullptr, nullptr, 0, nullptr, &connectHandle, 0);
}

HRESULT veyPlayClient::Send(const void* data, DWORD size, DWORD flags, DWORD timeout)
{
    if (!client)
        return E_FAIL;
    DPN_BUFFER_DESC buffer = {size, static_cast<BYTE*>(const_cast<void*>(data))};
    DPNHANDLE handle = 0;
    // DirectPlay wants no handle for a synchronous send but needs somewhere to put one for an
    // asynchronous send. The handle is dropped on return, so a single message can't be cancelled
    // later.
    return client->Send(&buffer, 1, timeout, nullptr, (flags & DPNSEND_SYNC) ? nullptr : &handle, flags);
}

HRESULT veyPlayClient::Close()
{
    return client ? client->Close(0) : S_OK;
}

HRESULT veyPlayClient::CancelConnect()
{
    return client ? client->CancelAsyncOperation(connectHandle, 0) : E_FAIL;
}

HRESULT veyPlayClient::GetConnectionInfo(DPN_CONNECTION_INFO* info)
{
    if (!client || !info)
        return E_FAIL;
    info->dwSize = sizeof(DPN_CONNECTION_INFO);
    return client->GetConnectionInfo(info, 0);
}

HRESULT veyPlayClient::ReturnBuffer(DPNHANDLE buffer)
{
    return client ? client->ReturnBuffer(buffer, 0) : E_FAIL;
}

void veyPlayClient::Shutdown()
{
    // The session is closed while the client still exists; with no client, Close does nothing, so
    // this also works on an object that was never initialized.
    Close();
    ReleaseAll();
}

void veyPlayClient::ReleaseAll()
{
    if (host)
        host->Release();
    host = nullptr;
    if (device)
        device->Release();
    device = nullptr;
    if (client)
        client->Release();
    client = nullptr;
    connectHandle = 0;
}

} // namespace VEY
