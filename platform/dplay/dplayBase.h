#pragma once
// What the DirectPlay 8 and DirectPlay Voice declarations share: wide strings, interface
// identifiers and the three methods every interface of theirs begins with.
#include "platform/win32/winTypes.h"

typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID* LPCGUID;
typedef GUID IID;
typedef GUID CLSID;

// Windows strings of 16-bit units (UTF-16).
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* PVOID;
typedef BYTE* PBYTE;

constexpr HRESULT DPLAY_E_NOINTERFACE = (HRESULT)0x80004002u;
constexpr HRESULT DPLAY_CLASS_E_NOAGGREGATION = (HRESULT)0x80040110u;

inline bool DplayEqualGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Reference counted: an object starts with one reference and frees itself at zero.
struct IDirectPlayUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IDirectPlayUnknown() = default;
};
