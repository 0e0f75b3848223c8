/*
 * Wraps a DirectPlay 8 server and the one device address it listens on. Initialize creates both
 * and reports failure by exception, unlike the later calls, which return an HRESULT. Host then
 * puts the port into the device address and opens the session, after which players are addressed
 * by their DPNID and events arrive at the handler. Shutdown undoes it all and is also the clean-up
 * path for a failed Initialize and for the destructor.
 */
#include "vey/interaction/veyPlayServer.h"
#include "vey/interaction/veyPlayText.h"

#include <stdexcept>

namespace VEY {

veyPlayServer::~veyPlayServer()
{
    Shutdown();
}

void veyPlayServer::Initialize(PFNDPNMESSAGEHANDLER handler)
{
    Shutdown();
    const char* failed = nullptr;
    if (FAILED(DirectPlay8Create(&IID_IDirectPlay8Server, reinterpret_cast<void**>(&server), nullptr)))
        failed = "Failed to create COM instance of IDirectPlay8Server.";
    else if (FAILED(server->Initialize(nullptr, handler, 0)))
        failed = "Failed to initialize IDirectPlay8Server.";
    else if (FAILED(DirectPlay8AddressCreate(&IID_IDirectPlay8Address, reinterpret_cast<void**>(&device), nullptr)))
        failed = "Failed to create COM instance of device address.";
    else if (FAILED(device->SetSP(&CLSID_DP8SP_TCPIP)))
        failed = "Failed to set service provider.";
    if (failed) {
        // Runs before the throw so that a caller who catches the exception holds an object with
        // both pointers null, ready for another Initialize.
        Shutdown();
        throw std::runtime_error(failed);
    }
}

HRESULT veyPlayServer::Host(const GUID& application, const char* sessionName, DWORD port, DWORD maxPlayers,
                            const char* password)
{
    if (!server || !device)
        return E_FAIL;
    std::u16string name = ToPlayText(sessionName);
    std::u16string secret = ToPlayText(password);
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof(description);
    // The password flag and the password pointer below are set from the same test, so they agree.
    // A null password opens the session to everyone, while an empty one still sets the flag.
    description.dwFlags = DPNSESSION_CLIENT_SERVER | (password ? DPNSESSION_REQUIREPASSWORD : 0);
    description.guidApplication = application;
    description.dwMaxPlayers = maxPlayers;
    description.pwszSessionName = &name[0];
    description.pwszPassword = password ? &secret[0] : nullptr;
    HRESULT result = device->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    if (FAILED(result))
        return result;
    // DirectPlay takes an array of device addresses; &device with a count of 1 passes the single
    // one.
    return server->Host(&description, &device, 1, nullptr, nullptr, nullptr, 0);
}

HRESULT veyPlayServer::SendToAll(const void* data, DWORD size, DWORD flags, DWORD timeout)
{
    // DirectPlay's reserved group id stands for every player, so one SendTo call reaches them all
    // without a list kept here.
    return SendTo(DPNID_ALL_PLAYERS_GROUP, data, size, flags, timeout);
}

HRESULT veyPlayServer::SendTo(DPNID player, const void* data, DWORD size, DWORD flags, DWORD timeout)
{
    if (!server)
        return E_FAIL;
    DPN_BUFFER_DESC buffer = {size, static_cast<BYTE*>(const_cast<void*>(data))};
    DPNHANDLE handle = 0;
    return server->SendTo(player, &buffer, 1, timeout, nullptr, (flags & DPNSEND_SYNC) ? nullptr : &handle, flags);
}

HRESULT veyPlayServer::Close()
{
    return server ? server->Close(0) : E_FAIL;
}

HRESULT veyPlayServer::DestroyClient(DPNID player)
{
    return server ? server->DestroyClient(player, nullptr, 0, 0) : E_FAIL;
}

HRESULT veyPlayServer::GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info)
{
    if (!server || !info)
        return E_FAIL;
    info->dwSize = sizeof(DPN_CONNECTION_INFO);
    return server->GetConnectionInfo(player, info, 0);
}

void veyPlayServer::Shutdown()
{
    // Closing comes first, while the device address and the server are both still held. Each
    // pointer is cleared after its release, so a second Shutdown finds nothing to do.
    if (server)
        server->Close(0);
    if (device)
        device->Release();
    device = nullptr;
    if (server)
        server->Release();
    server = nullptr;
}

} // namespace VEY
