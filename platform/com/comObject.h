#pragma once
// Layer-internal helpers for our COM objects: the reference count and name conversion.
#include "platform/com/com.h"

#include <atomic>
#include <string>

// The count every object starts with one reference in; the owner deletes itself at zero.
class ComRefCount {
public:
    ULONG Add() { return ++count; }
    ULONG Drop() { return --count; }

private:
    std::atomic<ULONG> count{1};
};

// Hands out an interface pointer with its reference taken.
template <class Interface>
HRESULT ComHandOut(Interface* itf, void** object)
{
    itf->AddRef();
    *object = itf;
    return S_OK;
}

// UTF-16 from the interfaces to UTF-8 for the file system, and back.
std::string Utf16ToUtf8(const WCHAR* text);
std::u16string Utf8ToUtf16(const std::string& text);
