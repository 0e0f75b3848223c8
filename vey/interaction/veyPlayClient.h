#pragma once
// A client of a DirectPlay 8 client/server session over TCP/IP.
#include "platform/dplay/dplay8.h"

namespace VEY {

class veyPlayClient {
public:
    veyPlayClient() = default;
    ~veyPlayClient();
    veyPlayClient(const veyPlayClient&) = delete;
    veyPlayClient& operator=(const veyPlayClient&) = delete;

    // E_FAIL after the failed step's text went to the debugger output; nothing is held then.
    HRESULT Initialize(PFNDPNMESSAGEHANDLER handler);
    // Asynchronous: the handler gets DPN_MSGID_CONNECT_COMPLETE. password may be null.
    HRESULT Connect(const GUID& application, const char* sessionName, const char* hostName, DWORD port,
                    const char* password);
    HRESULT Send(const void* data, DWORD size, DWORD flags, DWORD timeout);
    HRESULT Close();
    HRESULT CancelConnect();
    HRESULT GetConnectionInfo(DPN_CONNECTION_INFO* info);
    HRESULT ReturnBuffer(DPNHANDLE buffer);
    void Shutdown();

    IDirectPlay8Client* GetClient() const { return client; }

private:
    void ReleaseAll();

    IDirectPlay8Client* client = nullptr;
    IDirectPlay8Address* device = nullptr;
    IDirectPlay8Address* host = nullptr;
    DPNHANDLE connectHandle = 0;
};

} // namespace VEY
