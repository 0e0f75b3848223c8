/*
 * Holds the parts both ends and the factories use: handing messages to the program's handler,
 * owning received buffers it keeps, joining send buffers and creating the COM objects. A received
 * frame is copied, offered to the handler, and then either freed or stored under its handle until
 * ReturnKept or FreeKept drops it. The map of kept buffers has its own lock, as the program may
 * return a buffer from another thread.
 */
#include "platform/dplay/dplayFaults.h"
#include "platform/dplay/dplayObjects.h"

#include <cstring>

HRESULT DplayHandlerHost::Call(DWORD type, void* message)
{
    return handler ? handler(userContext, type, message) : DPN_OK;
}

void DplayHandlerHost::DeliverReceive(DPNID sender, PVOID context, const BYTE* data, size_t size)
{
    // Even an empty message gets one byte, so the handler has a valid pointer beside a size of 0.
    std::unique_ptr<BYTE[]> buffer(new BYTE[size ? size : 1]);
    if (size)
        memcpy(buffer.get(), data, size);
    DPNMSG_RECEIVE message{};
    message.dwSize = sizeof(message);
    message.dpnidSender = sender;
    message.pvPlayerContext = context;
    message.pReceiveData = buffer.get();
    message.dwReceiveDataSize = (DWORD)size;
    message.hBufferHandle = NextHandle();
    // This return value means the program keeps the data; the pointer it was given stays good
    // because just the ownership moves.
    if (Call(DPN_MSGID_RECEIVE, &message) == DPNSUCCESS_PENDING) {
        std::lock_guard<std::mutex> hold(keptLock);
        kept[message.hBufferHandle] = std::move(buffer);
    }
}

HRESULT DplayHandlerHost::ReturnKept(DPNHANDLE buffer)
{
    std::lock_guard<std::mutex> hold(keptLock);
    // A handle is good for one return; a second gets DPNERR_INVALIDHANDLE.
    return kept.erase(buffer) ? DPN_OK : DPNERR_INVALIDHANDLE;
}

void DplayHandlerHost::FreeKept()
{
    std::lock_guard<std::mutex> hold(keptLock);
    kept.clear();
}

bool DplayGatherBuffers(const DPN_BUFFER_DESC* buffers, DWORD count, DplayWire::Bytes& out)
{
    if (count && !buffers)
        return false;
    // Starts with the header already in out. Everything is checked before anything is appended, so
    // a refused call leaves out as it was.
    size_t total = out.size();
    for (DWORD i = 0; i < count; ++i) {
        if (buffers[i].dwBufferSize && !buffers[i].pBufferData)
            return false;
        total += buffers[i].dwBufferSize;
        if (total > DplayWire::kMaxPayload)
            return false;
    }
    for (DWORD i = 0; i < count; ++i)
        DplayWire::PutBytes(out, buffers[i].pBufferData, buffers[i].dwBufferSize);
    return true;
}

std::string DplayNarrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t unit : text)
        narrow.push_back(unit <= 0xFF ? (char)unit : '?');
    return narrow;
}

DplayVoiceTransport* DplayVoiceTransportOf(IUnknown* object)
{
    return object ? dynamic_cast<DplayVoiceTransport*>(object) : nullptr;
}

HRESULT DirectPlay8AddressCreate(const GUID* iid, void** object, IUnknown* outer)
{
    if (!iid || !object)
        return DPNERR_INVALIDPOINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!IsEqualGUID(*iid, IID_IDirectPlay8Address))
        return E_NOINTERFACE;
    // Reached only for a valid request, so a refused interface uses up no planned failure.
    HRESULT injected = DplayInjectedFailure(DplayCall::CreateAddress);
    if (FAILED(injected))
        return injected;
    *object = static_cast<IDirectPlay8Address*>(new DplayAddress());
    return S_OK;
}

HRESULT DirectPlay8Create(const GUID* iid, void** object, IUnknown* outer)
{
    if (!iid || !object)
        return DPNERR_INVALIDPOINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    bool server = IsEqualGUID(*iid, IID_IDirectPlay8Server);
    if (!server && !IsEqualGUID(*iid, IID_IDirectPlay8Client))
        return E_NOINTERFACE;
    HRESULT injected = DplayInjectedFailure(server ? DplayCall::CreateServer : DplayCall::CreateClient);
    if (FAILED(injected))
        return injected;
    if (server)
        *object = DplayNewServer();
    else
        *object = DplayNewClient();
    return S_OK;
}
