#pragma once
// The layer's own classes behind the DirectPlay interfaces, for the files of this folder.
#include "platform/dplay/dplay8.h"
#include "platform/dplay/dplaySession.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <string>
#include <vector>

// Reference counting shared by every object of the layer.
template <class Interface>
class DplayObject : public Interface {
public:
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        ULONG left = --references;
        if (left == 0)
            Destroy();
        return left;
    }

protected:
    virtual void Destroy() { delete this; }
    virtual ~DplayObject() = default;
    std::atomic<ULONG> references{1};
};

// QueryInterface of an object that offers exactly one interface: a reference to it for
// `offered`, E_NOINTERFACE for anything else, `badPointer` without a place to put it.
template <class Interface>
HRESULT DplayQueryOne(Interface* self, REFIID asked, REFIID offered, void** object, HRESULT badPointer)
{
    if (!object)
        return badPointer;
    if (!IsEqualGUID(asked, offered)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

class DplayAddress : public DplayObject<IDirectPlay8Address> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT SetSP(const GUID* serviceProvider) override;
    HRESULT GetSP(GUID* serviceProvider) override;
    HRESULT AddComponent(LPCWSTR name, const void* data, DWORD dataSize, DWORD dataType) override;
    HRESULT GetComponentByName(LPCWSTR name, void* buffer, DWORD* bufferSize, DWORD* dataType) override;

    // For the sessions: a component read as a number or as text (8-bit), false when absent
    // or of another type.
    bool GetDword(const std::u16string& name, DWORD& value);
    bool GetText(const std::u16string& name, std::string& value);
    bool HasSP() const { return haveSP; }

private:
    struct Component {
        DWORD type;
        std::vector<BYTE> data;
    };
    std::mutex lock;
    bool haveSP = false;
    GUID serviceProvider{};
    std::map<std::u16string, Component> components;
};

// The program's handler and the buffers it kept, common to both ends.
class DplayHandlerHost {
public:
    HRESULT Call(DWORD type, void* message);
    // Hands a received frame's data to the handler as DPN_MSGID_RECEIVE.
    void DeliverReceive(DPNID sender, PVOID context, const BYTE* data, size_t size);
    HRESULT ReturnKept(DPNHANDLE buffer);
    void FreeKept();
    DPNHANDLE NextHandle() { return ++lastHandle; }
    DPNHANDLE LastHandle() const { return lastHandle.load(); }

    PVOID userContext = nullptr;
    PFNDPNMESSAGEHANDLER handler = nullptr;

private:
    std::mutex keptLock;
    std::map<DPNHANDLE, std::unique_ptr<BYTE[]>> kept;
    std::atomic<DPNHANDLE> lastHandle{0};
};

// What the voice objects need of a session: voice frames to and from it.
class DplayVoiceTransport {
public:
    // from, target, frame
    typedef std::function<void(DPNID, DPNID, const BYTE*, size_t)> VoiceSink;
    virtual void SetVoiceSink(VoiceSink sink) = 0;
    // The host sends to a player; a client sends to the host, which passes it on.
    virtual bool SendVoice(DPNID to, DPNID from, DPNID target, const BYTE* frame, size_t size) = 0;
    virtual bool IsSessionUp() const = 0;
    virtual DPNID LocalPlayer() const = 0;
    virtual std::vector<DPNID> Players() = 0;

protected:
    ~DplayVoiceTransport() = default;
};

DplayVoiceTransport* DplayVoiceTransportOf(IUnknown* object);

// Joins the program's buffers into one frame body after a header.
bool DplayGatherBuffers(const DPN_BUFFER_DESC* buffers, DWORD count, DplayWire::Bytes& out);
// 8-bit text of a wide string (units above 0xFF become '?').
std::string DplayNarrow(const std::u16string& text);

IDirectPlay8Server* DplayNewServer();
IDirectPlay8Client* DplayNewClient();
