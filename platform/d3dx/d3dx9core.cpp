/*
 * Makes fixed-size, zero-filled byte blocks that live by a reference count: the creator holds the
 * first reference, and the Release that drops the last one deletes the block.
 */
#include "platform/d3dx/d3dx9core.h"

#include <atomic>
#include <new>
#include <vector>

namespace {

class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(DWORD size) : bytes(size, 0) {}
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    // A buffer of size 0 gives null here.
    LPVOID GetBufferPointer() override { return bytes.empty() ? nullptr : bytes.data(); }
    DWORD GetBufferSize() override { return (DWORD)bytes.size(); }

private:
    std::vector<unsigned char> bytes;
    std::atomic<ULONG> refs{1};
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = new (std::nothrow) Buffer(size);
    return *buffer ? S_OK : E_OUTOFMEMORY;
}
