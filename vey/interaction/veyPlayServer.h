#pragma once
// The host of a DirectPlay 8 client/server session over TCP/IP.
#include "platform/dplay/dplay8.h"

namespace VEY {

class veyPlayServer {
public:
    veyPlayServer() = default;
    ~veyPlayServer();
    veyPlayServer(const veyPlayServer&) = delete;
    veyPlayServer& operator=(const veyPlayServer&) = delete;

    // Throws a std::runtime_error naming the step that failed; nothing is held then.
    void Initialize(PFNDPNMESSAGEHANDLER handler);
    // password may be null.
    HRESULT Host(const GUID& application, const char* sessionName, DWORD port, DWORD maxPlayers, const char* password);
    HRESULT SendToAll(const void* data, DWORD size, DWORD flags, DWORD timeout);
    HRESULT SendTo(DPNID player, const void* data, DWORD size, DWORD flags, DWORD timeout);
    HRESULT Close();
    HRESULT DestroyClient(DPNID player);
    HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info);
    void Shutdown();

    IDirectPlay8Server* GetServer() const { return server; }

private:
    IDirectPlay8Server* server = nullptr;
    IDirectPlay8Address* device = nullptr;
};

} // namespace VEY
