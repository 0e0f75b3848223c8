#pragma once
// DirectPlay Voice on the DirectPlay 8 session layer: voice frames (16-bit mono at 8 kHz,
// uncompressed) travel as frames of the session, the host passing each on to its target;
// capture and playback through OpenAL. The audio set-up test checks that the capture and
// playback devices exist and can run together. Numbers as the platform documents them.
#include "platform/dplay/dplayBase.h"
// The default playback device is the sound layer's.
#include "platform/dsound/dsound.h"

typedef DWORD DVID;
typedef HRESULT (*PDVMESSAGEHANDLER)(PVOID userContext, DWORD messageType, PVOID message);

#define MAKE_DVHRESULT(code) ((HRESULT)(0x80000000u | (0x15u << 16) | (code)))

constexpr HRESULT DV_OK = S_OK;
constexpr HRESULT DV_FULLDUPLEX = (HRESULT)0x00150005u;
constexpr HRESULT DV_HALFDUPLEX = (HRESULT)0x0015000Au;
constexpr HRESULT DVERR_GENERIC = E_FAIL;
constexpr HRESULT DVERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DVERR_INVALIDPOINTER = E_POINTER;
constexpr HRESULT DVERR_INVALIDFLAGS = MAKE_DVHRESULT(0x0078);
constexpr HRESULT DVERR_NOTINITIALIZED = MAKE_DVHRESULT(0x0169);
constexpr HRESULT DVERR_CONNECTED = MAKE_DVHRESULT(0x016A);
constexpr HRESULT DVERR_NOTCONNECTED = MAKE_DVHRESULT(0x016B);
constexpr HRESULT DVERR_INVALIDTARGET = MAKE_DVHRESULT(0x0170);
constexpr HRESULT DVERR_TRANSPORTNOTHOST = MAKE_DVHRESULT(0x0171);
constexpr HRESULT DVERR_COMPRESSIONNOTSUPPORTED = MAKE_DVHRESULT(0x0172);
constexpr HRESULT DVERR_SOUNDINITFAILURE = MAKE_DVHRESULT(0x0174);
constexpr HRESULT DVERR_HOSTING = MAKE_DVHRESULT(0x017A);
constexpr HRESULT DVERR_NOTHOSTING = MAKE_DVHRESULT(0x017B);
constexpr HRESULT DVERR_INVALIDDEVICE = MAKE_DVHRESULT(0x017C);
constexpr HRESULT DVERR_RUNSETUP = MAKE_DVHRESULT(0x0183);
constexpr HRESULT DVERR_INITIALIZED = MAKE_DVHRESULT(0x0187);
constexpr HRESULT DVERR_NOTRANSPORT = MAKE_DVHRESULT(0x0188);
constexpr HRESULT DVERR_TRANSPORTNOSESSION = MAKE_DVHRESULT(0x018B);

constexpr DWORD DVFLAGS_SYNC = 0x0001;
constexpr DWORD DVFLAGS_QUERYONLY = 0x0002;
constexpr DWORD DVFLAGS_ALLOWBACK = 0x0010;

constexpr DWORD DVSESSION_NOHOSTMIGRATION = 0x0001;
constexpr DWORD DVSESSIONTYPE_PEER = 1;
constexpr DWORD DVSESSIONTYPE_MIXING = 2;
constexpr DWORD DVSESSIONTYPE_FORWARDING = 3;
constexpr DWORD DVSESSIONTYPE_ECHO = 4;
constexpr DWORD DVBUFFERQUALITY_MAX = 100;
constexpr DWORD DVBUFFERAGGRESSIVENESS_MAX = 100;

constexpr DWORD DVSOUNDCONFIG_AUTOSELECT = 0x0001;
constexpr DWORD DVSOUNDCONFIG_HALFDUPLEX = 0x0002;

constexpr DWORD DVCLIENTCONFIG_RECORDMUTE = 0x0001;
constexpr DWORD DVCLIENTCONFIG_PLAYBACKMUTE = 0x0002;
constexpr DWORD DVCLIENTCONFIG_MANUALVOICEACTIVATED = 0x0004;
constexpr DWORD DVCLIENTCONFIG_AUTORECORDVOLUME = 0x0008;
constexpr DWORD DVCLIENTCONFIG_AUTOVOICEACTIVATED = 0x0020;
constexpr LONG DVRECORDVOLUME_LAST = 0x00000001;
constexpr DWORD DVTHRESHOLD_UNUSED = 0xFFFFFFFEu;

constexpr DVID DVID_ALLPLAYERS = 0;

constexpr DWORD DVMSGID_CONNECTRESULT = 0x0008;
constexpr DWORD DVMSGID_DISCONNECTRESULT = 0x0009;
constexpr DWORD DVMSGID_SESSIONLOST = 0x0003;

inline constexpr GUID DPVCTGUID_SC03 = {0x7d82a29b, 0x2242, 0x4f82, {0x8f, 0x39, 0x5d, 0x11, 0x53, 0xdf, 0x3e, 0x41}};
inline constexpr GUID DSDEVID_DefaultCapture = {0xdef00001, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
inline constexpr GUID DSDEVID_DefaultVoicePlayback = {0xdef00002, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
inline constexpr GUID DSDEVID_DefaultVoiceCapture = {0xdef00003, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};

inline constexpr IID IID_IDirectPlayVoiceClient = {0x1dfdc8ea, 0xbcf7, 0x41d6, {0xb2, 0x95, 0xab, 0x64, 0xb3, 0xb2, 0x33, 0x06}};
inline constexpr IID IID_IDirectPlayVoiceServer = {0xfaa1c173, 0x0468, 0x43b6, {0x8a, 0x2a, 0xea, 0x8a, 0x4f, 0x20, 0x76, 0xc9}};
inline constexpr IID IID_IDirectPlayVoiceTest = {0xd26af734, 0x208b, 0x41da, {0x82, 0x24, 0xe0, 0xce, 0x79, 0x81, 0x0b, 0xe1}};

struct DVSESSIONDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwSessionType;
    GUID guidCT;
    DWORD dwBufferQuality;
    DWORD dwBufferAggressiveness;
};
static_assert(sizeof(DVSESSIONDESC) == 36, "DVSESSIONDESC is 36 bytes");

struct DVSOUNDDEVICECONFIG {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidPlaybackDevice;
    void* lpdsPlaybackDevice;
    GUID guidCaptureDevice;
    void* lpdsCaptureDevice;
    HWND hwndAppWindow;
    void* lpdsMainBuffer;
    DWORD dwMainBufferFlags;
    DWORD dwMainBufferPriority;
};

struct DVCLIENTCONFIG {
    DWORD dwSize;
    DWORD dwFlags;
    LONG lRecordVolume;
    LONG lPlaybackVolume;
    DWORD dwThreshold;
    DWORD dwBufferQuality;
    DWORD dwBufferAggressiveness;
    DWORD dwNotifyPeriod;
};
static_assert(sizeof(DVCLIENTCONFIG) == 32, "DVCLIENTCONFIG is 32 bytes");

struct DVMSG_CONNECTRESULT {
    DWORD dwSize;
    HRESULT hrResult;
};

struct DVMSG_SESSIONLOST {
    DWORD dwSize;
    HRESULT hrResult;
};

// The host of the voice session, on a hosting DirectPlay 8 server.
struct IDirectPlayVoiceServer : IUnknown {
    virtual HRESULT Initialize(IUnknown* transport, PDVMESSAGEHANDLER handler, PVOID userContext,
                               DWORD* messageMask, DWORD maskElements) = 0;
    virtual HRESULT StartSession(const DVSESSIONDESC* description, DWORD flags) = 0;
    virtual HRESULT StopSession(DWORD flags) = 0;

protected:
    ~IDirectPlayVoiceServer() = default;
};

// A speaker and listener, on a connected DirectPlay 8 client.
struct IDirectPlayVoiceClient : IUnknown {
    virtual HRESULT Initialize(IUnknown* transport, PDVMESSAGEHANDLER handler, PVOID userContext,
                               DWORD* messageMask, DWORD maskElements) = 0;
    virtual HRESULT Connect(const DVSOUNDDEVICECONFIG* sound, const DVCLIENTCONFIG* client, DWORD flags) = 0;
    virtual HRESULT Disconnect(DWORD flags) = 0;
    virtual HRESULT SetTransmitTargets(const DVID* targets, DWORD count, DWORD flags) = 0;

protected:
    ~IDirectPlayVoiceClient() = default;
};

struct IDirectPlayVoiceTest : IUnknown {
    // Null device identifiers mean the default voice devices. With DVFLAGS_QUERYONLY the
    // result of the last test in this program, or DVERR_RUNSETUP when none ran; otherwise
    // the test: DV_FULLDUPLEX, DV_HALFDUPLEX, or DVERR_SOUNDINITFAILURE without a device.
    virtual HRESULT CheckAudioSetup(const GUID* playback, const GUID* capture, HWND owner, DWORD flags) = 0;

protected:
    ~IDirectPlayVoiceTest() = default;
};

// IID_IDirectPlayVoiceServer, IID_IDirectPlayVoiceClient or IID_IDirectPlayVoiceTest.
HRESULT DirectPlayVoiceCreate(const GUID* iid, void** object, IUnknown* outer);
