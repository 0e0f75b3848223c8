#pragma once
// D3DX's reference-counted block of bytes: material lists, adjacency, remaps, bone tables.
#include "platform/win32/winTypes.h"

struct ID3DXBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    virtual ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A zero-filled buffer of size bytes; E_OUTOFMEMORY when it cannot be had.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);
