#pragma once
// Layer-internal: the objects behind the Direct3D interfaces and the device state shared by
// the OpenGL device and the recording device.
//
// Threads: the engine creates and fills textures and buffers on its loader thread while the
// main thread renders. Resources therefore keep their contents in memory; a change bumps
// the resource's version, and the device brings its own copy (a GL object) up to date on
// the render thread at the next draw that uses it.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9Recording.h"
#include "platform/d3d9/d3d9Shaders.h"

#include <array>
#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One line on stderr, prefixed "d3d9: ".
void D3D9Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Holds SDL's video subsystem for its lifetime; Ok() is false without a display.
class D3D9VideoRef {
public:
    D3D9VideoRef();
    ~D3D9VideoRef();
    D3D9VideoRef(const D3D9VideoRef&) = delete;
    D3D9VideoRef& operator=(const D3D9VideoRef&) = delete;
    bool Ok() const { return ok; }

private:
    bool ok = false;
};

class D3D9Device;

// What a resource knows of its device. It outlives the device, so that a resource released
// later, on any thread, can hand its GL object back for deletion or find the device gone.
struct D3D9DeviceLink {
    std::mutex mutex;
    D3D9Device* device = nullptr;
    std::vector<unsigned> deadTextures;
    std::vector<unsigned> deadBuffers;
    std::vector<unsigned> deadRenderbuffers;
    std::vector<unsigned> deadShaders;
    // Set when one of the lists above got a name, so that a draw looks without locking.
    std::atomic<bool> anyDead{false};
    // Objects of D3DPOOL_DEFAULT the program holds; a Reset needs them all released.
    std::atomic<int> defaultPoolObjects{0};

    void Retire(std::vector<unsigned> D3D9DeviceLink::*list, unsigned name);
};

// The device's copy of a resource; touched only on the render thread.
struct D3D9GpuObject {
    unsigned name = 0;
    uint64_t uploadedVersion = 0;
};

// What both kinds of texture share with their level surfaces and with the device: the
// format, the version of the contents in memory and the device's GL copy.
class D3D9TextureStore {
public:
    D3D9TextureStore(UINT width_, UINT height_, DWORD usage_, D3DFORMAT format_, D3DPOOL pool_)
        : width(width_), height(height_), usage(usage_), format(format_), pool(pool_)
    {
    }
    // The level surfaces hold their texture alive through these.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
    void Changed() { ++version; }

    const UINT width;
    const UINT height;
    const DWORD usage;
    const D3DFORMAT format;
    const D3DPOOL pool;
    std::atomic<uint64_t> version{1};
    D3D9GpuObject gpu;
    // Sampler values last given to the GL object, so that a stage change re-applies them.
    std::array<DWORD, D3D9_SAMPLERSTATE_COUNT> appliedSampler{};
    bool samplerApplied = false;

protected:
    ~D3D9TextureStore() = default;
};

class D3D9Surface final : public IDirect3DSurface9 {
public:
    enum class Kind { TextureLevel, Plain, RenderTarget, DepthStencil, BackBuffer };

    D3D9Surface(std::shared_ptr<D3D9DeviceLink> link, Kind kind, UINT width, UINT height, D3DFORMAT format,
                D3DPOOL pool, DWORD usage, D3D9TextureStore* container, UINT level);
    ~D3D9Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Only the back buffer, render targets and depth surfaces live on the GPU alone.
    bool GpuOnly() const { return kind == Kind::RenderTarget || kind == Kind::DepthStencil || kind == Kind::BackBuffer; }

    const Kind kind;
    const UINT width;
    const UINT height;
    const D3DFORMAT format;
    const D3DPOOL pool;
    const DWORD usage;
    D3D9TextureStore* const container;
    const UINT level;
    const UINT pitch;
    std::vector<BYTE> bytes;
    D3D9GpuObject gpu;
    // Set when a back buffer outlives its swap chain (after a Reset).
    bool detached = false;
    // Multisampled surfaces live on the GPU only and are drawn into, never read.
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
    int samples = 0;

private:
    std::shared_ptr<D3D9DeviceLink> link;
    std::atomic<ULONG> refs{1};
    bool locked = false;
    bool lockedForWriting = false;
};

class D3D9Texture final : public IDirect3DTexture9, public D3D9TextureStore {
public:
    D3D9Texture(std::shared_ptr<D3D9DeviceLink> link, UINT width, UINT height, UINT levels, DWORD usage,
                D3DFORMAT format, D3DPOOL pool);
    ~D3D9Texture() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod; }
    DWORD GetLevelCount() override { return (DWORD)levels.size(); }
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    std::vector<std::unique_ptr<D3D9Surface>> levels;
    // The full chain's length; an automatically mipmapped texture has this many on the GPU.
    UINT chainLevels = 1;
    // Render thread: an automatically mipmapped render target drawn into since its smaller
    // levels were made.
    bool levelsStale = false;

private:
    std::shared_ptr<D3D9DeviceLink> link;
    std::atomic<ULONG> refs{1};
    DWORD lod = 0;
};

// Six faces in the platform's order (+x, -x, +y, -y, +z, -z), which is GL's order too.
class D3D9CubeTexture final : public IDirect3DCubeTexture9, public D3D9TextureStore {
public:
    D3D9CubeTexture(std::shared_ptr<D3D9DeviceLink> link, UINT edgeLength, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool);
    ~D3D9CubeTexture() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod; }
    DWORD GetLevelCount() override { return (DWORD)faces[0].size(); }
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;

    static constexpr int FaceCount = 6;
    std::array<std::vector<std::unique_ptr<D3D9Surface>>, FaceCount> faces;

private:
    D3D9Surface* Level(D3DCUBEMAP_FACES face, UINT level) const;

    std::shared_ptr<D3D9DeviceLink> link;
    std::atomic<ULONG> refs{1};
    DWORD lod = 0;
};

// The device's side of a texture bound to a stage, whichever kind it is; null for none.
inline D3D9TextureStore* D3D9StoreOf(IDirect3DBaseTexture9* texture)
{
    if (!texture)
        return nullptr;
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
        return static_cast<D3D9CubeTexture*>(texture);
    return static_cast<D3D9Texture*>(texture);
}

// Memory, lock state and version of a vertex or index buffer.
struct D3D9BufferData {
    std::vector<BYTE> bytes;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    std::atomic<uint64_t> version{1};
    int locks = 0;
    bool written = false;
    D3D9GpuObject gpu;

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
};

class D3D9VertexBuffer final : public IDirect3DVertexBuffer9 {
public:
    D3D9VertexBuffer(std::shared_ptr<D3D9DeviceLink> link, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~D3D9VertexBuffer() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    D3D9BufferData data;
    const DWORD fvf;

private:
    std::shared_ptr<D3D9DeviceLink> link;
    std::atomic<ULONG> refs{1};
};

class D3D9IndexBuffer final : public IDirect3DIndexBuffer9 {
public:
    D3D9IndexBuffer(std::shared_ptr<D3D9DeviceLink> link, UINT length, DWORD usage, D3DFORMAT format,
                    D3DPOOL pool);
    ~D3D9IndexBuffer() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3D9BufferData data;
    const D3DFORMAT format;
    // Lowest and highest index of the runs drawn from this version of the contents, by
    // (first index << 32 | count): a draw need not read its indices again.
    uint64_t rangesVersion = 0;
    std::map<uint64_t, std::pair<uint32_t, uint32_t>> ranges;

private:
    std::shared_ptr<D3D9DeviceLink> link;
    std::atomic<ULONG> refs{1};
};

struct D3D9LightSlot {
    D3DLIGHT9 light{};
    BOOL enabled = FALSE;
};

constexpr DWORD D3D9_SAMPLER_SLOTS = 16;
// The largest point the device draws (the caps report it).
constexpr float D3D9MaxPointSize = 64.0f;
constexpr DWORD D3D9_WORLD_MATRICES = 256;
// Transform slots: 0..255 the numbered transform states below the world matrices, then
// the 256 world matrices.
constexpr DWORD D3D9_TRANSFORM_SLOTS = 256 + D3D9_WORLD_MATRICES;

// Everything a state block can hold.
struct D3D9State {
    std::array<DWORD, D3D9_RENDERSTATE_COUNT> render{};
    std::array<std::array<DWORD, D3D9_TEXTURESTAGESTATE_COUNT>, D3D9_STAGE_COUNT> stage{};
    std::array<std::array<DWORD, D3D9_SAMPLERSTATE_COUNT>, D3D9_SAMPLER_SLOTS> sampler{};
    std::vector<D3DMATRIX> transforms = std::vector<D3DMATRIX>(D3D9_TRANSFORM_SLOTS);
    std::map<DWORD, D3D9LightSlot> lights;
    D3DMATERIAL9 material{};
    D3DVIEWPORT9 viewport{};
    std::array<IDirect3DBaseTexture9*, D3D9_SAMPLER_SLOTS> textures{};
    DWORD fvf = 0;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    IDirect3DIndexBuffer9* indices = nullptr;
    // Shader objects (referenced) and their constant registers; a state block's own copy,
    // as the device keeps its live ones typed (D3D9Device::vertexShader ...).
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    D3D9ShaderRegisters vertexConstants{D3D9_VS_FLOAT_CONSTANTS};
    D3D9ShaderRegisters pixelConstants{D3D9_PS_FLOAT_CONSTANTS};
};

// Which parts of a D3D9State a state block holds.
struct D3D9StateMask {
    std::bitset<D3D9_RENDERSTATE_COUNT> render;
    std::array<std::bitset<D3D9_TEXTURESTAGESTATE_COUNT>, D3D9_STAGE_COUNT> stage;
    std::array<std::bitset<D3D9_SAMPLERSTATE_COUNT>, D3D9_SAMPLER_SLOTS> sampler;
    std::bitset<D3D9_TRANSFORM_SLOTS> transforms;
    std::map<DWORD, bool> lights;
    bool allLights = false;
    bool material = false;
    bool viewport = false;
    std::bitset<D3D9_SAMPLER_SLOTS> textures;
    bool fvf = false;
    bool stream = false;
    bool indices = false;
    bool vertexShader = false;
    bool pixelShader = false;
    std::bitset<D3D9_VS_FLOAT_CONSTANTS> vertexFloats;
    std::bitset<D3D9_PS_FLOAT_CONSTANTS> pixelFloats;
    std::bitset<D3D9_INT_CONSTANTS> vertexInts, pixelInts;
    std::bitset<D3D9_BOOL_CONSTANTS> vertexBools, pixelBools;

    void SetAll();
    void SetVertexShaderState();
    void SetPixelShaderState();
};

struct D3D9VertexLayout;

// One draw, resolved against the bound buffers and checked to stay inside them.
struct D3D9DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    DWORD fvf = 0;
    // The FVF's layout, checked against the stride.
    const D3D9VertexLayout* layout = nullptr;
    UINT stride = 0;
    // The vertices: either a buffer with the byte offset of the first vertex, or memory.
    D3D9VertexBuffer* vertexBuffer = nullptr;
    size_t vertexOffset = 0;
    const BYTE* vertexMemory = nullptr;
    UINT vertexCount = 0;
    // Indexed draws: a buffer with the byte offset of the first index, or memory; indices are
    // already relative to the vertices above.
    bool indexed = false;
    D3D9IndexBuffer* indexBuffer = nullptr;
    size_t indexOffset = 0;
    const void* indexMemory = nullptr;
    D3DFORMAT indexFormat = D3DFMT_INDEX16;
    UINT indexCount = 0;
};

// The FVF's layout: offsets of each part in bytes, -1 when absent.
struct D3D9VertexLayout {
    UINT size = 0;
    int position = -1;
    int positionFloats = 0;
    bool transformed = false;
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    std::array<int, 8> tex{};
    std::array<int, 8> texFloats{};
};
bool D3D9DecodeFVF(DWORD fvf, D3D9VertexLayout& layout);
UINT D3D9VertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount);

// The device's behaviour on both backends: state, resource creation, checks, state blocks,
// lost-device protocol and call recording. The backends draw, present and read back.
class D3D9Device : public IDirect3DDevice9 {
public:
    ~D3D9Device() override;

    // Creates the backend's presentation objects; false ends the device's creation.
    HRESULT Initialise();

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multiSampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multiSampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;

    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override;

    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT GetVertexShaderConstantI(UINT start, int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT GetPixelShaderConstantI(UINT start, int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

    // Layer-internal.
    bool Records() const { return recording; }
    std::vector<D3D9RecordedCall> RecordedCalls();
    void ClearRecordedCalls();
    void LoseDevice();
    void SetWindowState(bool minimised, bool active);
    HWND Window() const { return window; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return present; }
    const std::shared_ptr<D3D9DeviceLink>& Link() const { return link; }
    // State block support: apply a masked state through the setters, or copy the current one.
    void ApplyState(const D3D9State& state, const D3D9StateMask& mask);
    void CaptureState(D3D9State& state, const D3D9StateMask& mask);

protected:
    D3D9Device(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
               const D3DPRESENT_PARAMETERS& parameters, bool recording);

    // Backend: presentation objects for the current parameters (creation and Reset).
    virtual HRESULT BackendCreateSwapChain() = 0;
    virtual void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                              DWORD stencil) = 0;
    virtual void BackendDraw(const D3D9DrawCall& call) = 0;
    virtual HRESULT BackendPresent(const RECT* sourceRect, const RECT* destRect) = 0;
    virtual void UploadTexture(D3D9Texture& texture) = 0;
    virtual void UploadCubeTexture(D3D9CubeTexture& texture) = 0;
    virtual void UploadVertexBuffer(D3D9VertexBuffer& buffer) = 0;
    virtual void UploadIndexBuffer(D3D9IndexBuffer& buffer) = 0;
    virtual HRESULT BackendReadSurface(D3D9Surface& source, D3D9Surface& destination) = 0;
    virtual HRESULT BackendReadFrontBuffer(D3D9Surface& destination) = 0;
    // Translates a new shader object's code for the backend; a failure fails its creation.
    virtual HRESULT BackendCreateShader(D3D9ShaderData&) { return D3D_OK; }
    // What the backend keeps of GL's state is no longer to be trusted (reset, lost device).
    virtual void BackendForgetState() {}
    // Called once the device is unreachable, before its members go.
    virtual void BackendShutdown() {}
    // GL work only happens on the thread that created the device; the recording device
    // does not mind.
    virtual bool OnRenderThread() const { return true; }

    void Record(const char* name, std::initializer_list<DWORD_PTR> args, const void* data = nullptr,
                size_t size = 0);
    static DWORD_PTR Bits(float value);

    // The parameters in force, with zero sizes and unknown formats filled in.
    D3DPRESENT_PARAMETERS present{};
    D3D9State state;
    // Set when a state group changed since the backend last applied it.
    bool renderStatesDirty = true;
    bool stagesDirty = true;
    bool transformsDirty = true;
    // Only the world matrix changed since the last draw.
    bool worldDirty = false;
    bool lightsDirty = true;
    bool viewportDirty = true;
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    // The shaders set (null: that half is fixed-function) and their constant registers.
    D3D9VertexShader* vertexShader = nullptr;
    D3D9PixelShader* pixelShader = nullptr;
    D3D9ShaderRegisters vertexConstants{D3D9_VS_FLOAT_CONSTANTS};
    D3D9ShaderRegisters pixelConstants{D3D9_PS_FLOAT_CONSTANTS};
    D3D9Surface* backBuffer = nullptr;
    D3D9Surface* autoDepth = nullptr;
    std::recursive_mutex mutex;
    const UINT adapter;
    const D3DDEVTYPE type;
    const HWND focusWindow;
    HWND window;
    const DWORD behaviorFlags;

    static void SetMultiSample(D3D9Surface& surface, D3DMULTISAMPLE_TYPE type, DWORD quality);
    // The back buffer and depth surface objects for the current parameters.
    void MakeSwapChainSurfaces();
    void ReleaseSwapChainSurfaces();

private:
    void SetDefaultState();
    void ReleaseBoundObjects();
    HRESULT FillPresentParameters(D3DPRESENT_PARAMETERS& parameters);
    HRESULT Draw(D3D9DrawCall& call, const char* what);
    void SyncResources(const D3D9DrawCall& call);
    // The vertex format of a draw: the FVF set, and a stride that holds it.
    // The layout of the last format checked, kept: null when the draw cannot go ahead.
    const D3D9VertexLayout* CheckLayout(DWORD fvf, UINT stride, const char* what);
    DWORD checkedFvf = 0;
    D3D9VertexLayout checkedLayout;
    bool CheckRenderThread(const char* what);
    // While a state block records, setters fill the block instead of the device.
    D3D9State& Target() { return recordingBlock ? *recordingBlock : state; }

    IDirect3D9* direct3d;
    std::shared_ptr<D3D9DeviceLink> link;
    std::atomic<ULONG> refs{1};
    const bool recording;
    std::mutex recordMutex;
    std::vector<D3D9RecordedCall> calls;
    bool inScene = false;
    // Lost-device protocol.
    bool lost = false;
    bool causeHolds = false;
    bool needsReset = false;
    bool lostReported = false;
    bool minimised = false;
    bool active = true;
    // While BeginStateBlock records: the block being filled.
    std::unique_ptr<D3D9State> recordingBlock;
    std::unique_ptr<D3D9StateMask> recordingMask;
};

// The two backends.
IDirect3DDevice9* D3D9CreateRecordingDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                            DWORD behaviorFlags, D3DPRESENT_PARAMETERS& parameters, HRESULT& result);
IDirect3DDevice9* D3D9CreateGLDevice(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                     DWORD behaviorFlags, D3DPRESENT_PARAMETERS& parameters, HRESULT& result);

// GL calls the GL device's state shadow let through so far; 0 for the recording device.
uint64_t D3D9GLCallsSent(IDirect3DDevice9* device);

// Capabilities shared by IDirect3D9::GetDeviceCaps and the device.
void D3D9FillCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9& caps);
bool D3D9IsDepthFormat(D3DFORMAT format);
// Quality levels of a multisample type on this GL implementation: 0 when it has none, 1 for
// D3DMULTISAMPLE_NONE.
DWORD D3D9MultiSampleQualityLevels(D3DMULTISAMPLE_TYPE type);
// The GL sample count of a type and quality: 0 for no multisampling, -1 when not offered.
int D3D9SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality);
