/*
 * Keeps a DirectPlay address as a service provider and a map of named, typed components held as
 * raw bytes. AddComponent checks a value's size and terminator against its type before storing it,
 * and GetText relies on that. One mutex guards provider and components. GetDword reads through
 * GetComponentByName, which takes the lock, so it takes none itself; GetText locks and reads the
 * map directly.
 */
#include "platform/dplay/dplayFaults.h"
#include "platform/dplay/dplayObjects.h"

#include <cstring>

namespace {

// Folds only A to Z, so "HostName" and "hostname" are one component; other characters stay as they
// are.
std::u16string LowerName(LPCWSTR name)
{
    std::u16string lower;
    for (; *name; ++name)
        lower.push_back(*name >= u'A' && *name <= u'Z' ? (char16_t)(*name - u'A' + u'a') : *name);
    return lower;
}

} // namespace

HRESULT DplayAddress::QueryInterface(REFIID iid, void** object)
{
    return DplayQueryOne<IDirectPlay8Address>(this, iid, IID_IDirectPlay8Address, object, DPNERR_INVALIDPOINTER);
}

// A failure, injected or for an unknown provider, leaves the provider set earlier in place.
HRESULT DplayAddress::SetSP(const GUID* provider)
{
    if (!provider)
        return DPNERR_INVALIDPOINTER;
    HRESULT injected = DplayInjectedFailure(DplayCall::SetSP);
    if (FAILED(injected))
        return injected;
    if (!IsEqualGUID(*provider, CLSID_DP8SP_TCPIP))
        return DPNERR_DOESNOTEXIST;
    std::lock_guard<std::mutex> hold(lock);
    serviceProvider = *provider;
    haveSP = true;
    return DPN_OK;
}

HRESULT DplayAddress::GetSP(GUID* provider)
{
    if (!provider)
        return DPNERR_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(lock);
    if (!haveSP)
        return DPNERR_DOESNOTEXIST;
    *provider = serviceProvider;
    return DPN_OK;
}

// The size is in bytes and, for strings, includes the terminator: u"lan" is 4 units, so 8 bytes.
// An existing component of the same name is replaced.
HRESULT DplayAddress::AddComponent(LPCWSTR name, const void* data, DWORD size, DWORD type)
{
    if (!name || (!data && size))
        return DPNERR_INVALIDPOINTER;
    switch (type) {
    case DPNA_DATATYPE_DWORD:
        if (size != sizeof(DWORD))
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_GUID:
        if (size != sizeof(GUID))
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_STRING: {
        // Whole units ending in their terminator.
        if (size < sizeof(WCHAR) || size % sizeof(WCHAR))
            return DPNERR_INVALIDPARAM;
        // Copied out rather than read through a cast, as the caller's data need not be aligned for
        // WCHAR.
        WCHAR last;
        memcpy(&last, static_cast<const BYTE*>(data) + size - sizeof(WCHAR), sizeof(WCHAR));
        if (last != 0)
            return DPNERR_INVALIDPARAM;
        break;
    }
    case DPNA_DATATYPE_STRING_ANSI:
        if (size < 1 || static_cast<const char*>(data)[size - 1] != '\0')
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_BINARY:
        break;
    default:
        return DPNERR_INVALIDPARAM;
    }
    // The map gets its own copy of the bytes. Null data gets this far only as binary of size 0,
    // which is stored as an empty component.
    const BYTE* bytes = static_cast<const BYTE*>(data);
    std::lock_guard<std::mutex> hold(lock);
    components[LowerName(name)] = Component{type, std::vector<BYTE>(bytes, bytes + size)};
    return DPN_OK;
}

HRESULT DplayAddress::GetComponentByName(LPCWSTR name, void* buffer, DWORD* bufferSize, DWORD* dataType)
{
    if (!name || !bufferSize || !dataType)
        return DPNERR_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(lock);
    auto it = components.find(LowerName(name));
    if (it == components.end())
        return DPNERR_DOESNOTEXIST;
    DWORD size = (DWORD)it->second.data.size();
    *dataType = it->second.type;
    // A null buffer asks for the size: for u"lan" the caller gets 8 and can call again with enough
    // room. The type has been filled in by then as well.
    if (!buffer || *bufferSize < size) {
        *bufferSize = size;
        return DPNERR_BUFFERTOOSMALL;
    }
    *bufferSize = size;
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (size)
        memcpy(buffer, it->second.data.data(), size);
    return DPN_OK;
}

// A component over 4 bytes fails as too small a buffer, a shorter one by its type. In the latter
// case value may already have been written, so use it only after true.
bool DplayAddress::GetDword(const std::u16string& name, DWORD& value)
{
    DWORD size = sizeof(value), type = 0;
    return GetComponentByName(name.c_str(), &value, &size, &type) == DPN_OK && type == DPNA_DATATYPE_DWORD;
}

// Accepts both string types and refuses the others.
bool DplayAddress::GetText(const std::u16string& name, std::string& value)
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = components.find(LowerName(name.c_str()));
    if (it == components.end())
        return false;
    const std::vector<BYTE>& data = it->second.data;
    if (it->second.type == DPNA_DATATYPE_STRING_ANSI) {
        // Reads up to the first zero byte, which AddComponent made sure is there.
        value.assign(reinterpret_cast<const char*>(data.data()));
        return true;
    }
    if (it->second.type != DPNA_DATATYPE_STRING)
        return false;
    // The terminator is left out: 8 bytes are 4 units, less 1 is 3. AddComponent stores no string
    // without one, so the count cannot drop below zero.
    std::u16string wide(data.size() / sizeof(WCHAR) - 1, u'\0');
    memcpy(&wide[0], data.data(), wide.size() * sizeof(WCHAR));
    value = DplayNarrow(wide.c_str());
    return true;
}
