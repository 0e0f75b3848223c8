#pragma once
// The COM basics the sound and media interfaces are built on: IUnknown, interface and class
// identifiers, wide strings and CoCreateInstance for the classes our layer provides.
#include "platform/win32/winTypes.h"

typedef const GUID& REFGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
typedef const GUID* LPCGUID;
typedef GUID IID;
typedef GUID CLSID;

// Windows strings of 16-bit units (UTF-16).
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

constexpr HRESULT E_NOINTERFACE = (HRESULT)0x80004002u;
constexpr HRESULT E_ABORT = (HRESULT)0x80004004u;
constexpr HRESULT CLASS_E_NOAGGREGATION = (HRESULT)0x80040110u;
constexpr HRESULT REGDB_E_CLASSNOTREG = (HRESULT)0x80040154u;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// Creates one of the layer's classes (the music performance, loader and segment, the filter
// graph). Aggregation is not supported; a class we do not provide gives REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);

// Text of the 8-bit side to UTF-16. The ANSI code page is taken as UTF-8, the encoding of
// this file system's names, so that a name converted here opens the file fopen would.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// As on the platform: length -1 converts up to and including the terminating zero; an
// output size of 0 asks for the count needed. The count written (or needed), 0 when the
// output is too small or the code page is not one of the two above.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize);
