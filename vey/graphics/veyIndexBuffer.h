#pragma once
// An index buffer on a given device. Callers always hand over 32-bit indices, 4 bytes
// each, whatever index format the buffer was told to use.
#include "platform/d3d9/d3d9.h"

namespace VEY {

class veyEngine;

class veyIndexBuffer {
public:
    explicit veyIndexBuffer(IDirect3DDevice9* device);
    ~veyIndexBuffer();
    veyIndexBuffer(const veyIndexBuffer&) = delete;
    veyIndexBuffer& operator=(const veyIndexBuffer&) = delete;

    HRESULT Create(UINT indexCount, const DWORD* indices);
    HRESULT CreateOnDevice(IDirect3DDevice9* device, UINT indexCount, const DWORD* indices);
    // The index source of the engine's device (not the stored one).
    HRESULT SetIndices(veyEngine* engine);
    void Release();

    void SetFormat(D3DFORMAT value) { format = value; }
    void SetUsage(DWORD value) { usage = value; }
    void SetPool(D3DPOOL value) { pool = value; }
    void SetLockFlags(DWORD value) { lockFlags = value; }
    IDirect3DIndexBuffer9* GetBuffer() const { return buffer; }
    UINT GetIndexCount() const { return indexCount; }
    D3DFORMAT GetFormat() const { return format; }

private:
    IDirect3DIndexBuffer9* buffer = nullptr;
    IDirect3DDevice9* device;
    D3DFORMAT format = D3DFMT_INDEX32;
    DWORD usage = D3DUSAGE_WRITEONLY;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD lockFlags = D3DLOCK_DISCARD;
    UINT indexCount = 0;
};

} // namespace VEY
