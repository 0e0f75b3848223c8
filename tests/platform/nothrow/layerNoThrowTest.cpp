// Memory running out inside a layer call gives a result code, never an exception: the
// test binary's allocator refuses large blocks while a test asks it to.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/dsound/dsound.h"
#include "tests/support/veyImageBytes.h"
#include "tests/support/veyNullRefDeviceTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Zero means no limit, so the allocator behaves normally outside a RefuseLargeBlocks scope. It is
// atomic because operator new reads it on whichever thread allocates, while the test thread
// changes it.
std::atomic<size_t> refuseAbove{0};

void* Allocate(size_t size)
{
    // Read once, so the zero test and the comparison use the same value even if the limit changes
    // in between.
    size_t limit = refuseAbove.load();
    // Strictly greater: with a limit of 262144, a block of 262144 bytes is still served and one of
    // 262145 is refused.
    if (limit && size > limit)
        throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhaustion here; asking for one byte gives
    // a zero-size new its own pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Holds the limit for one scope. The destructor sets it to 0 instead of restoring an earlier
// value, so these scopes must not nest.
struct RefuseLargeBlocks {
    explicit RefuseLargeBlocks(size_t limit) { refuseAbove = limit; }
    ~RefuseLargeBlocks() { refuseAbove = 0; }
};

} // namespace

// Replacement allocation functions must stand in the global namespace. They serve the whole test
// binary, which is how the limit reaches allocations made inside the layers.
void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
// The nothrow forms too, which libraries use, so that every block comes from one allocator.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the process, so a refusal becomes the
    // null that nothrow callers check for.
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// The sized forms ignore the size: free needs only the pointer, and each block came from malloc.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

// A 512x512 24-bit bitmap: its pixels need blocks larger than the limit below.
std::vector<unsigned char> LargeBmp()
{
    // A row is 512 * 3 = 1536 bytes, already a multiple of 4, so the BMP format needs no row
    // padding. The pixels take 1536 * 512 = 786432 bytes.
    const unsigned w = 512, h = 512, row = w * 3;
    std::vector<unsigned char> b = VEY::Test::BmpFileHeader(54 + row * h, 54);
    VEY::Test::BmpInfoHeader(b, w, h, 24, 0, 0);
    // Growing the vector keeps the header bytes already written and fills the pixels with one grey
    // value.
    b.resize(54 + row * h, 0x40);
    return b;
}

TEST(LayerCallsUnderMemoryPressure, ReturnOutOfMemoryInsteadOfThrowing)
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(VEY::Test::CreateNullRefDevice(d3d, device));
    // Built before the limit is set, since this vector alone is 786486 bytes and would be refused.
    const std::vector<unsigned char> bmp = LargeBmp();
    {
        // 256 KiB lies below every large request here: the 1024x1024 texture has 4 MiB of pixels
        // and the vertex buffer 1 MiB.
        RefuseLargeBlocks refuse(256 * 1024);
        // A non-null marker, never dereferenced: the check for null after the call then proves
        // that failure clears the output pointer.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  E_OUTOFMEMORY);
        EXPECT_EQ(texture, nullptr);
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(1 << 20, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), E_OUTOFMEMORY);
        // The marker is set again because the earlier failure left the pointer null.
        texture = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, bmp.data(), (UINT)bmp.size(), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  E_OUTOFMEMORY);
        EXPECT_EQ(texture, nullptr);
    }
    // The same calls succeed once memory is there again.
    IDirect3DTexture9* texture = nullptr;
    // The device that saw the failures is used again, so they must not have broken it. ASSERT
    // stops the test before Release could be called on a null texture.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, bmp.data(), (UINT)bmp.size(), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    texture->Release();
    device->Release();
    d3d->Release();
}

TEST(LayerCallsUnderMemoryPressure, ShaderAndEffectCompilationsReturnOutOfMemory)
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(VEY::Test::CreateNullRefDevice(d3d, device));
    const std::string hlsl = "float4 Tint;\nfloat4 Main() : COLOR { return Tint; }\n";
    const std::string effectText = hlsl + "technique T { pass P { PixelShader = compile ps_2_0 Main(); } }\n";
    ID3DXBuffer* code = nullptr;
    // Compiling once without a limit shows that the source is valid, so the failure below can be
    // put down to memory.
    ASSERT_EQ(D3DXCompileShader(hlsl.c_str(), (UINT)hlsl.size(), nullptr, nullptr, "Main", "ps_2_0", 0, &code, nullptr,
                                nullptr),
              D3D_OK);
    code->Release();
    {
        // The sources are tiny, so the limit is far lower than for textures: compiling has to ask
        // for some block above 2048 bytes.
        RefuseLargeBlocks refuse(2048);
        // Shadows the outer pointer, which was released above and is assigned anew by the last
        // compile.
        ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
        EXPECT_EQ(D3DXCompileShader(hlsl.c_str(), (UINT)hlsl.size(), nullptr, nullptr, "Main", "ps_2_0", 0, &code,
                                    nullptr, nullptr),
                  E_OUTOFMEMORY);
        EXPECT_EQ(code, nullptr);
        ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
        EXPECT_EQ(D3DXCreateEffect(device, effectText.data(), (UINT)effectText.size(), nullptr, nullptr, 0, nullptr,
                                   &effect, nullptr),
                  E_OUTOFMEMORY);
        EXPECT_EQ(effect, nullptr);
    }
    // Compiling works again once memory is there.
    ASSERT_EQ(D3DXCompileShader(hlsl.c_str(), (UINT)hlsl.size(), nullptr, nullptr, "Main", "ps_2_0", 0, &code, nullptr,
                                nullptr),
              D3D_OK);
    code->Release();
    device->Release();
    d3d->Release();
}

TEST(LayerCallsUnderMemoryPressure, ASoundBufferWithoutTheMemoryIsOutOfMemory)
{
    // OpenAL Soft's null output: no sound server is asked.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // Copied because setenv may invalidate the string getenv returned. Afterwards the old pointer
    // serves only to tell an unset variable from an empty one.
    const std::string previous = drivers ? drivers : "";
    setenv("ALSOFT_DRIVERS", "null", 1);
    IDirectSound8* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &sound, nullptr), DS_OK);
    ASSERT_EQ(sound->SetCooperativeLevel(reinterpret_cast<HWND__*>(0x1000), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    // One 16-bit channel makes a 2-byte frame, and 22050 frames a second make 44100 bytes a
    // second.
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 44100;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_STATIC;
    // 4 MiB, sixteen times the limit set below and about 95 seconds in this format.
    desc.dwBufferBytes = 4u << 20;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
    {
        RefuseLargeBlocks refuse(256 * 1024);
        EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_OUTOFMEMORY);
        EXPECT_EQ(buffer, nullptr);
    }
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    buffer->Release();
    sound->Release();
    if (drivers)
        setenv("ALSOFT_DRIVERS", previous.c_str(), 1);
    else
        unsetenv("ALSOFT_DRIVERS");
}

} // namespace
