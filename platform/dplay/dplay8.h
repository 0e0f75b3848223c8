#pragma once
// DirectPlay 8 client/server sessions, on our own session layer over TCP: the host accepts
// clients, each side sends to the other (the host to one client or to all), and every
// message, connection and loss reaches the program's handler on the session's own thread.
// Numbers as the platform documents them.
#include "platform/dplay/dplayBase.h"

typedef DWORD DPNID;
typedef ULONG_PTR DPNHANDLE;
typedef HRESULT (*PFNDPNMESSAGEHANDLER)(PVOID userContext, DWORD messageType, PVOID message);

#define MAKE_DPNHRESULT(code) ((HRESULT)(0x80000000u | (0x15u << 16) | (0x8000u + (code))))

constexpr HRESULT DPN_OK = S_OK;
constexpr HRESULT DPNSUCCESS_PENDING = (HRESULT)0x00158000u;
constexpr HRESULT DPNERR_GENERIC = E_FAIL;
constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DPNERR_INVALIDPOINTER = E_POINTER;
constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPNERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DPNERR_ADDRESSING = MAKE_DPNHRESULT(0x40);
constexpr HRESULT DPNERR_ALREADYCLOSING = MAKE_DPNHRESULT(0x50);
constexpr HRESULT DPNERR_ALREADYCONNECTED = MAKE_DPNHRESULT(0x60);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = MAKE_DPNHRESULT(0x80);
constexpr HRESULT DPNERR_BUFFERTOOSMALL = MAKE_DPNHRESULT(0x100);
constexpr HRESULT DPNERR_CANNOTCANCEL = MAKE_DPNHRESULT(0x110);
constexpr HRESULT DPNERR_CONNECTING = MAKE_DPNHRESULT(0x150);
constexpr HRESULT DPNERR_CONNECTIONLOST = MAKE_DPNHRESULT(0x160);
constexpr HRESULT DPNERR_DOESNOTEXIST = MAKE_DPNHRESULT(0x180);
constexpr HRESULT DPNERR_HOSTING = MAKE_DPNHRESULT(0x250);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = MAKE_DPNHRESULT(0x260);
constexpr HRESULT DPNERR_HOSTTERMINATEDSESSION = MAKE_DPNHRESULT(0x270);
constexpr HRESULT DPNERR_INCOMPLETEADDRESS = MAKE_DPNHRESULT(0x280);
constexpr HRESULT DPNERR_INVALIDAPPLICATION = MAKE_DPNHRESULT(0x300);
constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = MAKE_DPNHRESULT(0x320);
constexpr HRESULT DPNERR_INVALIDFLAGS = MAKE_DPNHRESULT(0x340);
constexpr HRESULT DPNERR_INVALIDHANDLE = MAKE_DPNHRESULT(0x360);
constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = MAKE_DPNHRESULT(0x370);
constexpr HRESULT DPNERR_INVALIDPASSWORD = MAKE_DPNHRESULT(0x410);
constexpr HRESULT DPNERR_INVALIDPLAYER = MAKE_DPNHRESULT(0x420);
constexpr HRESULT DPNERR_NOCONNECTION = MAKE_DPNHRESULT(0x470);
constexpr HRESULT DPNERR_NORESPONSE = MAKE_DPNHRESULT(0x500);
constexpr HRESULT DPNERR_NOTALLOWED = MAKE_DPNHRESULT(0x510);
constexpr HRESULT DPNERR_SENDTOOLARGE = MAKE_DPNHRESULT(0x590);
constexpr HRESULT DPNERR_SESSIONFULL = MAKE_DPNHRESULT(0x600);
constexpr HRESULT DPNERR_TIMEDOUT = MAKE_DPNHRESULT(0x620);
constexpr HRESULT DPNERR_UNINITIALIZED = MAKE_DPNHRESULT(0x630);
constexpr HRESULT DPNERR_USERCANCEL = MAKE_DPNHRESULT(0x640);

constexpr DPNID DPNID_ALL_PLAYERS_GROUP = 0;

constexpr DWORD DPN_MSGID_OFFSET = 0xFFFF0000u;
constexpr DWORD DPN_MSGID_ASYNC_OP_COMPLETE = DPN_MSGID_OFFSET | 0x0003;
constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = DPN_MSGID_OFFSET | 0x0005;
constexpr DWORD DPN_MSGID_CREATE_PLAYER = DPN_MSGID_OFFSET | 0x0007;
constexpr DWORD DPN_MSGID_DESTROY_PLAYER = DPN_MSGID_OFFSET | 0x0009;
constexpr DWORD DPN_MSGID_INDICATE_CONNECT = DPN_MSGID_OFFSET | 0x000e;
constexpr DWORD DPN_MSGID_RECEIVE = DPN_MSGID_OFFSET | 0x0011;
constexpr DWORD DPN_MSGID_SEND_COMPLETE = DPN_MSGID_OFFSET | 0x0014;
constexpr DWORD DPN_MSGID_TERMINATE_SESSION = DPN_MSGID_OFFSET | 0x0016;

constexpr DWORD DPNSESSION_CLIENT_SERVER = 0x0001;
constexpr DWORD DPNSESSION_REQUIREPASSWORD = 0x0080;

constexpr DWORD DPNSEND_NOCOPY = 0x0001;
constexpr DWORD DPNSEND_NOCOMPLETE = 0x0002;
constexpr DWORD DPNSEND_COMPLETEONPROCESS = 0x0004;
constexpr DWORD DPNSEND_GUARANTEED = 0x0008;
constexpr DWORD DPNSEND_NONSEQUENTIAL = 0x0010;
constexpr DWORD DPNSEND_NOLOOPBACK = 0x0020;
constexpr DWORD DPNSEND_PRIORITY_LOW = 0x0040;
constexpr DWORD DPNSEND_PRIORITY_HIGH = 0x0080;
constexpr DWORD DPNSEND_SYNC = 0x80000000u;
constexpr DWORD DPNCONNECT_SYNC = 0x80000000u;

constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 0x0001;
constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 0x0002;
constexpr DWORD DPNDESTROYPLAYERREASON_SESSIONTERMINATED = 0x0003;
constexpr DWORD DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER = 0x0004;

// Address components.
constexpr DWORD DPNA_DATATYPE_STRING = 0x0001;
constexpr DWORD DPNA_DATATYPE_DWORD = 0x0002;
constexpr DWORD DPNA_DATATYPE_GUID = 0x0003;
constexpr DWORD DPNA_DATATYPE_BINARY = 0x0004;
constexpr DWORD DPNA_DATATYPE_STRING_ANSI = 0x0005;
#define DPNA_KEY_HOSTNAME u"hostname"
#define DPNA_KEY_PORT u"port"

// The TCP/IP service provider, the only one.
inline constexpr GUID CLSID_DP8SP_TCPIP = {0xebfe7ba0, 0x628d, 0x11d2, {0xae, 0x0f, 0x00, 0x60, 0x97, 0xb0, 0x14, 0x11}};
// The interfaces DirectPlay8Create and DirectPlay8AddressCreate make.
inline constexpr IID IID_IDirectPlay8Client = {0x5102dacd, 0x241b, 0x11d3, {0xae, 0xa7, 0x00, 0x60, 0x97, 0xb0, 0x14, 0x11}};
inline constexpr IID IID_IDirectPlay8Server = {0x5102dace, 0x241b, 0x11d3, {0xae, 0xa7, 0x00, 0x60, 0x97, 0xb0, 0x14, 0x11}};
inline constexpr IID IID_IDirectPlay8Address = {0x83783300, 0x4063, 0x4c8a, {0x9d, 0xb3, 0x82, 0x83, 0x0a, 0x7f, 0xeb, 0x31}};

struct DPN_APPLICATION_DESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers; // the host's own player included; 0 for no limit
    DWORD dwCurrentPlayers;
    WCHAR* pwszSessionName;
    WCHAR* pwszPassword;
    PVOID pvReservedData;
    DWORD dwReservedDataSize;
    PVOID pvApplicationReservedData;
    DWORD dwApplicationReservedDataSize;
};

struct DPN_BUFFER_DESC {
    DWORD dwBufferSize;
    BYTE* pBufferData;
};

struct DPN_CONNECTION_INFO {
    DWORD dwSize;
    DWORD dwRoundTripLatencyMS;
    DWORD dwThroughputBPS;
    DWORD dwPeakThroughputBPS;
    DWORD dwBytesSentGuaranteed;
    DWORD dwPacketsSentGuaranteed;
    DWORD dwBytesSentNonGuaranteed;
    DWORD dwPacketsSentNonGuaranteed;
    DWORD dwBytesRetried;
    DWORD dwPacketsRetried;
    DWORD dwBytesDropped;
    DWORD dwPacketsDropped;
    DWORD dwMessagesTransmittedHighPriority;
    DWORD dwMessagesTimedOutHighPriority;
    DWORD dwMessagesTransmittedNormalPriority;
    DWORD dwMessagesTimedOutNormalPriority;
    DWORD dwMessagesTransmittedLowPriority;
    DWORD dwMessagesTimedOutLowPriority;
    DWORD dwBytesReceivedGuaranteed;
    DWORD dwPacketsReceivedGuaranteed;
    DWORD dwBytesReceivedNonGuaranteed;
    DWORD dwPacketsReceivedNonGuaranteed;
    DWORD dwMessagesReceived;
};
static_assert(sizeof(DPN_CONNECTION_INFO) == 92, "DPN_CONNECTION_INFO is 23 DWORDs");

// The messages the handler gets.
struct DPNMSG_CREATE_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    PVOID pvPlayerContext; // the handler may set it; later messages of the player carry it
};

struct DPNMSG_DESTROY_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    PVOID pvPlayerContext;
    DWORD dwReason;
};

struct IDirectPlay8Address;

// On the host, before a client becomes a player: any result but DPN_OK turns it away.
struct DPNMSG_INDICATE_CONNECT {
    DWORD dwSize;
    PVOID pvUserConnectData;
    DWORD dwUserConnectDataSize;
    PVOID pvReplyData;
    DWORD dwReplyDataSize;
    PVOID pvReplyContext;
    PVOID pvPlayerContext;
    IDirectPlay8Address* pAddressPlayer;
    IDirectPlay8Address* pAddressDevice;
};

// The data belongs to the layer until the handler returns, or until ReturnBuffer when the
// handler returns DPNSUCCESS_PENDING.
struct DPNMSG_RECEIVE {
    DWORD dwSize;
    DPNID dpnidSender;
    PVOID pvPlayerContext;
    PBYTE pReceiveData;
    DWORD dwReceiveDataSize;
    DPNHANDLE hBufferHandle;
};

struct DPNMSG_CONNECT_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    PVOID pvUserContext;
    HRESULT hResultCode;
    PVOID pvApplicationReplyData;
    DWORD dwApplicationReplyDataSize;
};

struct DPNMSG_SEND_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    PVOID pvUserContext;
    HRESULT hResultCode;
    DWORD dwSendTime;
};

struct DPNMSG_TERMINATE_SESSION {
    DWORD dwSize;
    HRESULT hResultCode;
    PVOID pvTerminateData;
    DWORD dwTerminateDataSize;
};

// An address: the service provider and named components ("hostname", "port", ...).
struct IDirectPlay8Address : IUnknown {
    virtual HRESULT SetSP(const GUID* serviceProvider) = 0;
    virtual HRESULT GetSP(GUID* serviceProvider) = 0;
    virtual HRESULT AddComponent(LPCWSTR name, const void* data, DWORD dataSize, DWORD dataType) = 0;
    // `bufferSize` holds the buffer's size and receives the component's; DPNERR_BUFFERTOOSMALL
    // when it does not fit.
    virtual HRESULT GetComponentByName(LPCWSTR name, void* buffer, DWORD* bufferSize, DWORD* dataType) = 0;

protected:
    ~IDirectPlay8Address() = default;
};

struct IDirectPlay8Server : IUnknown {
    virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
    // Listens on the "port" of the first device address (0 or none: one the system picks),
    // on every interface unless the address names a "hostname".
    virtual HRESULT Host(const DPN_APPLICATION_DESC* description, IDirectPlay8Address** devices, DWORD deviceCount,
                         const void* security, const void* credentials, PVOID playerContext, DWORD flags) = 0;
    virtual HRESULT SendTo(DPNID player, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout,
                           PVOID asyncContext, DPNHANDLE* asyncHandle, DWORD flags) = 0;
    virtual HRESULT DestroyClient(DPNID player, const void* data, DWORD dataSize, DWORD flags) = 0;
    virtual HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD flags) = 0;
    // Where the session listens: `count` holds the array's size and receives the number of
    // addresses; each is the caller's to release.
    virtual HRESULT GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD flags) = 0;
    virtual HRESULT ReturnBuffer(DPNHANDLE buffer, DWORD flags) = 0;
    virtual HRESULT Close(DWORD flags) = 0;

protected:
    ~IDirectPlay8Server() = default;
};

struct IDirectPlay8Client : IUnknown {
    virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
    // Asynchronous unless DPNCONNECT_SYNC: DPNSUCCESS_PENDING, then DPN_MSGID_CONNECT_COMPLETE.
    virtual HRESULT Connect(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                            IDirectPlay8Address* device, const void* security, const void* credentials,
                            const void* userConnectData, DWORD userConnectDataSize, PVOID asyncContext,
                            DPNHANDLE* asyncHandle, DWORD flags) = 0;
    virtual HRESULT Send(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout, PVOID asyncContext,
                         DPNHANDLE* asyncHandle, DWORD flags) = 0;
    virtual HRESULT CancelAsyncOperation(DPNHANDLE asyncHandle, DWORD flags) = 0;
    virtual HRESULT GetConnectionInfo(DPN_CONNECTION_INFO* info, DWORD flags) = 0;
    virtual HRESULT ReturnBuffer(DPNHANDLE buffer, DWORD flags) = 0;
    virtual HRESULT Close(DWORD flags) = 0;

protected:
    ~IDirectPlay8Client() = default;
};

// IID_IDirectPlay8Server or IID_IDirectPlay8Client. No aggregation.
HRESULT DirectPlay8Create(const GUID* iid, void** object, IUnknown* outer);
// IID_IDirectPlay8Address.
HRESULT DirectPlay8AddressCreate(const GUID* iid, void** object, IUnknown* outer);
