/*
 * Keeps the Direct3D 9 device state in memory and passes it to a backend when something is drawn,
 * cleared or presented. Setters store into the live state, or into a state block while one
 * records, and mark what changed; a draw checks its buffers and vertex format, uploads resources
 * with a newer version, then calls BackendDraw. A lost device moves through SetWindowState,
 * LoseDevice, TestCooperativeLevel, Present and Reset, which share a few flags. Most methods hold
 * one recursive mutex, since they call each other under it; drawing, clearing, presenting and
 * resetting also require the render thread.
 */
#include "platform/d3d9/d3d9DisplayModes.h"
#include "platform/d3d9/d3d9FixedFunction.h"
#include "platform/d3d9/d3d9Local.h"
#include "platform/d3d9/d3d9Pixels.h"
#include "platform/d3d9/d3d9Window.h"
#include "platform/window/hwnd.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace {

// Shared by both shader kinds: measures the code, copies it into a new object and lets the backend
// callback translate it. The caller's pointer is filled only once all of that has worked, and is
// null after any failure past the first check.
template <class Shader>
HRESULT MakeShader(const DWORD* function, bool pixel, const std::shared_ptr<D3D9DeviceLink>& link, Shader** out,
                   const std::function<HRESULT(D3D9ShaderData&)>& backend)
{
    const char* what = pixel ? "CreatePixelShader" : "CreateVertexShader";
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The length counts DWORDs and covers the code up to its end token. Zero means that no valid
    // code was found, so nothing is read from the pointer after that.
    size_t length = D3D9ShaderCodeLength(function, pixel);
    if (length == 0) {
        D3D9Fail("%s: the code is not %s shader code with an end token", what, pixel ? "pixel" : "vertex");
        return D3DERR_INVALIDCALL;
    }
    // Declared outside the try block because the copy or the backend may run out of memory after
    // the object exists; the failure path below then still has something to release.
    Shader* made = nullptr;
    HRESULT result = D3D_OK;
    try {
        made = new Shader(link);
        // The object keeps its own copy, so the caller may free its array as soon as the call
        // returns.
        made->data.code.assign(function, function + length);
        result = backend(made->data);
    } catch (const std::bad_alloc&) {
        D3D9Fail("%s: out of memory", what);
        result = E_OUTOFMEMORY;
    }
    // Release rather than delete, as the object starts with one reference and ends itself when
    // that is given back.
    if (FAILED(result)) {
        if (made)
            made->Release();
        return result;
    }
    *out = made;
    return D3D_OK;
}

// Puts a shader into one of the device's own slots, which are typed by the implementing class;
// hence the cast down from the interface. Null empties the slot.
template <class Shader, class Interface>
void Bind(Shader*& slot, Interface* value)
{
    auto* next = static_cast<Shader*>(value);
    // The new reference is taken before the old one is dropped: when the same shader is bound
    // again and the slot holds its last reference, the other order would destroy it.
    if (next)
        next->AddRef();
    if (slot)
        slot->Release();
    slot = next;
}

// An empty slot is a success with a null result, so the caller has to test the pointer as well as
// the code.
template <class Interface, class Shader>
HRESULT GetBound(Shader* slot, Interface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    if (slot)
        slot->AddRef();
    *out = slot;
    return D3D_OK;
}

} // namespace


namespace {

// A resource's storage is allocated with it: memory running out is a result, not an
// exception out of the layer.
template <typename Made, typename Out, typename... Args>
HRESULT MakeResource(Out** out, const char* call, Args&&... args)
{
    // A failed allocation leaves the output as it was, so callers that pass on the application's
    // pointer set it to null beforehand.
    try {
        *out = new Made(std::forward<Args>(args)...);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        D3D9Fail("%s: out of memory", call);
        return E_OUTOFMEMORY;
    }
}

// Guards the list below. Where both are needed it is taken before a device's own mutex, and
// Release keeps to that by never holding the two together.
std::mutex registryMutex;
// The devices that window changes are passed on to. The pointers hold no reference; a device
// enters in its constructor and leaves in its final Release.
std::vector<D3D9Device*> registry;

// The starting value of every transform slot: zero everywhere except for ones on the diagonal.
D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The 32-bit and 16-bit colour formats accepted for a back buffer, and by CreateRenderTarget too.
bool IsBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// Transform states map onto slots: the numbered ones below 256, the world matrices after.
int TransformSlot(D3DTRANSFORMSTATETYPE state)
{
    DWORD s = (DWORD)state;
    if (s == D3DTS_VIEW || s == D3DTS_PROJECTION || (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7))
        return (int)s;
    if (s >= 256 && s < 256 + D3D9_WORLD_MATRICES)
        return (int)s;
    // Any other number has no slot. Setters and getters turn -1 into D3DERR_INVALIDCALL, and
    // ApplyState skips such slots, which a mask set by SetAll also contains.
    return -1;
}

} // namespace

// Pairs a copy of device state with a mask of the parts that count. The block does no copying
// itself: Capture and Apply hand both to the device, which knows the live state and its dirty
// flags.
class D3D9StateBlock final : public IDirect3DStateBlock9 {
public:
    D3D9StateBlock(D3D9Device* device_, std::unique_ptr<D3D9State> state_, std::unique_ptr<D3D9StateMask> mask_)
        : device(device_), state(std::move(state_)), mask(std::move(mask_))
    {
        // The block uses the device for as long as it lives, so a block still held by the
        // application also keeps the device alive.
        device->AddRef();
    }
    // Gives back the references that CaptureState, or the setters during a recording, took for the
    // objects stored in the copy.
    ~D3D9StateBlock() override
    {
        for (auto* texture : state->textures)
            if (texture)
                texture->Release();
        if (state->stream)
            state->stream->Release();
        if (state->indices)
            state->indices->Release();
        if (state->vertexShader)
            state->vertexShader->Release();
        if (state->pixelShader)
            state->pixelShader->Release();
        // Comes last because it may be the device's final reference, and the objects above belong
        // to that device.
        device->Release();
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        device->AddRef();
        *out = device;
        return D3D_OK;
    }
    HRESULT Capture() override
    {
        // The mask stays as it was made, so a block made from three render states goes on
        // capturing just those three.
        device->CaptureState(*state, *mask);
        return D3D_OK;
    }
    HRESULT Apply() override
    {
        device->ApplyState(*state, *mask);
        return D3D_OK;
    }

private:
    D3D9Device* device;
    std::unique_ptr<D3D9State> state;
    std::unique_ptr<D3D9StateMask> mask;
    // Starts at one: the reference that belongs to whoever asked for the block.
    std::atomic<ULONG> refs{1};
};

// The selection behind D3DSBT_ALL. Lights sit in a map under free indices and cannot be listed
// ahead, so a single flag stands for all of them.
void D3D9StateMask::SetAll()
{
    render.set();
    for (auto& s : stage)
        s.set();
    for (auto& s : sampler)
        s.set();
    transforms.set();
    allLights = true;
    material = viewport = fvf = stream = indices = true;
    textures.set();
    SetVertexShaderState();
    SetPixelShaderState();
}

// The shader together with its three kinds of constant registers, kept apart so that a block of
// vertex state alone can use it too.
void D3D9StateMask::SetVertexShaderState()
{
    vertexShader = true;
    vertexFloats.set();
    vertexInts.set();
    vertexBools.set();
}

void D3D9StateMask::SetPixelShaderState()
{
    pixelShader = true;
    pixelFloats.set();
    pixelInts.set();
    pixelBools.set();
}

// Only notes the settings and enters the device in the registry; surfaces and backend come with
// Initialise, which can report failure. The device window from the parameters wins over the focus
// window.
D3D9Device::D3D9Device(IDirect3D9* direct3d_, UINT adapter_, D3DDEVTYPE type_, HWND focusWindow_,
                       DWORD behaviorFlags_, const D3DPRESENT_PARAMETERS& parameters, bool recording_)
    : present(parameters), adapter(adapter_), type(type_), focusWindow(focusWindow_),
      window(parameters.hDeviceWindow ? parameters.hDeviceWindow : focusWindow_), behaviorFlags(behaviorFlags_),
      direct3d(direct3d_), link(std::make_shared<D3D9DeviceLink>()), recording(recording_)
{
    // Keeps the IDirect3D9 object alive as long as the device; the last step of Release gives this
    // reference back.
    direct3d->AddRef();
    // Objects made by the device share the link and reach the device through it, so they can
    // outlive the device and then find null instead of a stale pointer.
    link->device = this;
    std::lock_guard<std::mutex> guard(registryMutex);
    registry.push_back(this);
}

D3D9Device::~D3D9Device() = default;

// The second half of construction, in a fixed order: settle the parameters, make the surfaces with
// the settled sizes, create the backend's swap chain, then set the defaults, which read the
// settled parameters.
HRESULT D3D9Device::Initialise()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    HRESULT hr = FillPresentParameters(present);
    if (FAILED(hr))
        return hr;
    MakeSwapChainSurfaces();
    hr = BackendCreateSwapChain();
    if (FAILED(hr))
        return hr;
    SetDefaultState();
    return D3D_OK;
}

ULONG D3D9Device::AddRef()
{
    return ++refs;
}

// The last reference takes the device apart in steps, each under its own lock, because objects and
// window messages may still reach it while it shuts down.
ULONG D3D9Device::Release()
{
    ULONG left = --refs;
    if (left != 0)
        return left;
    {
        // Leaving the registry comes first, so no window change finds a device being taken apart.
        // The lock ends before the device mutex is taken; D3D9SetWindowState takes them registry
        // first, and holding them the other way round could deadlock.
        std::lock_guard<std::mutex> guard(registryMutex);
        registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    }
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        recordingBlock.reset();
        recordingMask.reset();
        // Bound objects and surfaces go while the backend still runs; BackendShutdown follows only
        // afterwards.
        ReleaseBoundObjects();
        ReleaseSwapChainSurfaces();
    }
    BackendShutdown();
    {
        // From here on, objects that outlive the device see no device behind the link. The lists
        // of dead backend objects are emptied because the backend they belonged to has been shut
        // down.
        std::lock_guard<std::mutex> guard(link->mutex);
        link->device = nullptr;
        link->deadTextures.clear();
        link->deadBuffers.clear();
        link->deadRenderbuffers.clear();
        link->deadShaders.clear();
    }
    // Given back just before the delete, as this may destroy the IDirect3D9 object.
    direct3d->Release();
    delete this;
    return 0;
}

// Lets a float argument travel in a recorded call's list of integers, as Clear does with its depth
// value.
DWORD_PTR D3D9Device::Bits(float value)
{
    return FloatBits(value);
}

// Notes a call with copies of its arguments and of the memory it points to, so later changes by
// the caller do not alter the record. Without recording it returns before copying anything.
void D3D9Device::Record(const char* name, std::initializer_list<DWORD_PTR> args, const void* data, size_t size)
{
    if (!recording)
        return;
    D3D9RecordedCall call;
    call.name = name;
    call.args.assign(args.begin(), args.end());
    if (data && size)
        call.data.assign((const BYTE*)data, (const BYTE*)data + size);
    // A lock of its own, since a few methods record without holding the device mutex.
    std::lock_guard<std::mutex> guard(recordMutex);
    calls.push_back(std::move(call));
}

// Returns a copy, so the caller can walk it while the device goes on recording.
std::vector<D3D9RecordedCall> D3D9Device::RecordedCalls()
{
    std::lock_guard<std::mutex> guard(recordMutex);
    return calls;
}

void D3D9Device::ClearRecordedCalls()
{
    std::lock_guard<std::mutex> guard(recordMutex);
    calls.clear();
}

// Asked by the methods that draw, clear, present, reset or read pixels back. Plain state setters
// do without it, as they only change memory under the mutex.
bool D3D9Device::CheckRenderThread(const char* what)
{
    if (OnRenderThread())
        return true;
    D3D9Fail("%s: called on a thread other than the one that created the device", what);
    return false;
}

// Checks the parameters and fills in what was left open, changing the structure in place.
// Initialise runs it on the device's own copy, Reset on a separate one, so there a refusal leaves
// the settings in force untouched.
HRESULT D3D9Device::FillPresentParameters(D3DPRESENT_PARAMETERS& p)
{
    // Zero means one back buffer. The corrected count matters later, because GetBackBuffer checks
    // its index against it.
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    if (p.BackBufferCount > 3) {
        D3D9Fail("%u back buffers asked for; at most 3", p.BackBufferCount);
        return D3DERR_INVALIDCALL;
    }
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) {
        D3D9Fail("unknown swap effect %u", (unsigned)p.SwapEffect);
        return D3DERR_INVALIDCALL;
    }
    // A negative count marks a combination that is not available; zero or more is a usable number
    // of samples.
    if (D3D9SampleCount(p.MultiSampleType, p.MultiSampleQuality) < 0) {
        D3D9Fail("multisample type %u with quality %u is not available", (unsigned)p.MultiSampleType,
                 (unsigned)p.MultiSampleQuality);
        return D3DERR_INVALIDCALL;
    }
    // Samples are resolved as the picture is presented; no other swap effect keeps them.
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD) {
        D3D9Fail("a multisampled back buffer needs the discard swap effect");
        return D3DERR_INVALIDCALL;
    }
    if (!p.hDeviceWindow)
        p.hDeviceWindow = focusWindow;
    // Has to be settled before the windowed case below, which takes missing sizes from this
    // window.
    window = p.hDeviceWindow;
    D3DDISPLAYMODE desktop = CurrentDisplayMode(adapter);
    if (p.Windowed) {
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            int w = 0, h = 0;
            if (window && window->sdl)
                SDL_GetWindowSize(window->sdl, &w, &h);
            if (w <= 0 || h <= 0) {
                w = 640;
                h = 480;
            }
            if (p.BackBufferWidth == 0)
                p.BackBufferWidth = (UINT)w;
            if (p.BackBufferHeight == 0)
                p.BackBufferHeight = (UINT)h;
        }
        if (p.BackBufferFormat == D3DFMT_UNKNOWN)
            p.BackBufferFormat = desktop.Format;
        // A window shares the desktop's refresh rate, so whatever the caller asked for is dropped.
        p.FullScreen_RefreshRateInHz = 0;
    } else {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
            D3D9Fail("a full-screen back buffer needs a format");
            return D3DERR_INVALIDCALL;
        }
        // Display modes are listed by formats without alpha, so a back buffer with alpha is looked
        // up under its twin: A8R8G8B8 under X8R8G8B8, A1R5G5B5 under X1R5G5B5.
        D3DFORMAT display = (p.BackBufferFormat == D3DFMT_A8R8G8B8)   ? D3DFMT_X8R8G8B8
                            : (p.BackBufferFormat == D3DFMT_A1R5G5B5) ? D3DFMT_X1R5G5B5
                                                                      : p.BackBufferFormat;
        bool found = false;
        // Full screen needs an exact match in width and height. A refresh rate of 0 accepts any
        // rate, otherwise it has to match too.
        for (const auto& mode : ListDisplayModes(adapter, display))
            if (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
                (p.FullScreen_RefreshRateInHz == 0 || mode.RefreshRate == p.FullScreen_RefreshRateInHz))
                found = true;
        if (!found) {
            D3D9Fail("no full-screen mode %ux%u at %u Hz", p.BackBufferWidth, p.BackBufferHeight,
                     p.FullScreen_RefreshRateInHz);
            return D3DERR_INVALIDCALL;
        }
    }
    // Placed after both branches because an unknown format has been replaced by the desktop's by
    // now, and that one has to be usable as well.
    if (!IsBackBufferFormat(p.BackBufferFormat)) {
        D3D9Fail("back-buffer format %u is not available", (unsigned)p.BackBufferFormat);
        return D3DERR_INVALIDCALL;
    }
    if (p.EnableAutoDepthStencil && !D3D9IsDepthFormat(p.AutoDepthStencilFormat)) {
        D3D9Fail("depth format %u is not available", (unsigned)p.AutoDepthStencilFormat);
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Makes the back buffer and, when asked for, a depth buffer of the same size, and makes them the
// current targets. The sizes come from present, so the parameters must be settled first.
void D3D9Device::MakeSwapChainSurfaces()
{
    backBuffer = new D3D9Surface(link, D3D9Surface::Kind::BackBuffer, present.BackBufferWidth,
                                 present.BackBufferHeight, present.BackBufferFormat, D3DPOOL_DEFAULT,
                                 D3DUSAGE_RENDERTARGET, nullptr, 0);
    SetMultiSample(*backBuffer, present.MultiSampleType, present.MultiSampleQuality);
    renderTarget = backBuffer;
    // The surface now has two holders, the swap chain and the render-target slot, and each gives
    // back its own reference.
    renderTarget->AddRef();
    if (present.EnableAutoDepthStencil) {
        // Has the back-buffer kind although it holds depth; its usage flag tells the two apart,
        // which is why IsDrawable looks at the usage as well.
        autoDepth = new D3D9Surface(link, D3D9Surface::Kind::BackBuffer, present.BackBufferWidth,
                                    present.BackBufferHeight, present.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                                    D3DUSAGE_DEPTHSTENCIL, nullptr, 0);
        // The depth buffer gets the same sample settings as the colour buffer it is used with.
        SetMultiSample(*autoDepth, present.MultiSampleType, present.MultiSampleQuality);
        depthStencil = autoDepth;
        depthStencil->AddRef();
    }
}

// The current targets go first, whether or not they are the swap chain's own, then the surfaces of
// the swap chain. Pointers are cleared, so a second call does nothing.
void D3D9Device::ReleaseSwapChainSurfaces()
{
    if (renderTarget) {
        renderTarget->Release();
        renderTarget = nullptr;
    }
    if (depthStencil) {
        depthStencil->Release();
        depthStencil = nullptr;
    }
    if (backBuffer) {
        // The application may still hold a reference and keep the surface alive. The flag marks it
        // as cut off from the swap chain, and SetRenderTarget and GetRenderTargetData refuse it
        // from then on.
        backBuffer->detached = true;
        backBuffer->Release();
        backBuffer = nullptr;
    }
    if (autoDepth) {
        autoDepth->detached = true;
        autoDepth->Release();
        autoDepth = nullptr;
    }
}

// Empties the texture, stream, index and shader slots, leaving each null so that running it again
// releases nothing twice.
void D3D9Device::ReleaseBoundObjects()
{
    for (auto& texture : state.textures) {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    if (state.stream)
        state.stream->Release();
    state.stream = nullptr;
    if (state.indices)
        state.indices->Release();
    state.indices = nullptr;
    Bind<D3D9VertexShader, IDirect3DVertexShader9>(vertexShader, nullptr);
    Bind<D3D9PixelShader, IDirect3DPixelShader9>(pixelShader, nullptr);
}

// Puts the device back to the values a fresh Direct3D 9 device has. It runs after creation and
// after a successful Reset, so an application has to set its own states again after both.
void D3D9Device::SetDefaultState()
{
    // Has to come before the fields are overwritten, while the slots still name the objects whose
    // references are held.
    ReleaseBoundObjects();
    auto& r = state.render;
    // States not named below start at zero, so the list holds just those with another default.
    r.fill(0);
    // Depth testing starts on only when the device made its own depth buffer; with none, there
    // would be nothing to test against.
    r[D3DRS_ZENABLE] = present.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = TRUE;
    r[D3DRS_LASTPIXEL] = TRUE;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // The fog and point-size values are floats stored by their bits, so they pass through
    // FloatBits. A plain 1 would be read as a number close to zero.
    r[D3DRS_FOGSTART] = FloatBits(0.0f);
    r[D3DRS_FOGEND] = FloatBits(1.0f);
    r[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    r[D3DRS_STENCILFAIL] = r[D3DRS_STENCILZFAIL] = r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_CLIPPING] = TRUE;
    r[D3DRS_LIGHTING] = TRUE;
    r[D3DRS_COLORVERTEX] = TRUE;
    r[D3DRS_LOCALVIEWER] = TRUE;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_POINTSIZE] = FloatBits(1.0f);
    r[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    r[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    r[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    r[D3DRS_COLORWRITEENABLE] = 0xF;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    r[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (DWORD i = 0; i < D3D9_STAGE_COUNT; ++i) {
        auto& s = state.stage[i];
        s.fill(0);
        // Stage 0 multiplies the texture with the current colour and the later stages are off, so
        // a new device draws with a single texture.
        s[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_COLORARG0] = s[D3DTSS_ALPHAARG0] = s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Each stage starts out reading the texture coordinate set with its own number.
        s[D3DTSS_TEXCOORDINDEX] = i;
    }
    for (auto& s : state.sampler) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    std::fill(state.transforms.begin(), state.transforms.end(), Identity());
    state.lights.clear();
    state.material = D3DMATERIAL9{};
    // The viewport covers the whole back buffer and the full depth range from 0 to 1.
    state.viewport = D3DVIEWPORT9{0, 0, present.BackBufferWidth, present.BackBufferHeight, 0.0f, 1.0f};
    state.fvf = 0;
    state.streamOffset = state.streamStride = 0;
    // Nothing the backend was told earlier still holds, so these groups are marked for sending
    // again.
    renderStatesDirty = stagesDirty = transformsDirty = lightsDirty = viewportDirty = true;
}

// Reports where a lost device stands. After LoseDevice the first call gives D3DERR_DEVICELOST and
// the second D3DERR_DEVICENOTRESET, so a caller sees the loss at least once even when its cause is
// already gone.
HRESULT D3D9Device::TestCooperativeLevel()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("TestCooperativeLevel", {});
    if (!lost)
        return D3D_OK;
    // While the cause lasts, a Reset would be refused, so the answer stays at lost however often
    // it is asked.
    if (causeHolds || !lostReported) {
        lostReported = true;
        return D3DERR_DEVICELOST;
    }
    if (needsReset)
        return D3DERR_DEVICENOTRESET;
    // Reached when the cause has passed and no Reset is needed: the device simply works again.
    lost = false;
    return D3D_OK;
}

// Loses the device without a lasting cause, so a Reset is accepted at once, and nothing but a
// successful Reset brings it back.
void D3D9Device::LoseDevice()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Only a fresh loss starts the reporting over. Losing a device twice does not make
    // TestCooperativeLevel step back to its first answer.
    if (!lost)
        lostReported = false;
    lost = true;
    needsReset = true;
    // What the backend remembers as set can no longer be relied on, so it has to start afresh.
    BackendForgetState();
}

void D3D9Device::SetWindowState(bool minimised_, bool active_)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    minimised = minimised_;
    active = active_;
    // A minimised window stops any device, but losing the focus stops only a full-screen one; a
    // window keeps drawing in the background.
    bool cause = minimised || (!present.Windowed && !active);
    if (cause) {
        if (!lost)
            lostReported = false;
        lost = true;
        causeHolds = true;
        // A full-screen device has to be reset when it comes back. A minimised window does not, so
        // restoring it clears the loss in the branch below.
        if (!present.Windowed)
            needsReset = true;
        BackendForgetState();
    } else {
        causeHolds = false;
        if (lost && !needsReset)
            lost = false;
    }
}

// A fixed 256 MiB, 268435456 bytes, whatever the application has allocated; it does not fall as
// textures are created.
UINT D3D9Device::GetAvailableTextureMem()
{
    Record("GetAvailableTextureMem", {});
    return 256u * 1024u * 1024u;
}

// Nothing is evicted; the call is recorded and succeeds.
HRESULT D3D9Device::EvictManagedResources()
{
    Record("EvictManagedResources", {});
    return D3D_OK;
}

// Needs no lock, as the pointer is set in the constructor and stays the same until the device
// ends.
HRESULT D3D9Device::GetDirect3D(IDirect3D9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    direct3d->AddRef();
    *out = direct3d;
    return D3D_OK;
}

HRESULT D3D9Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    D3D9FillCaps(adapter, type, *caps);
    return D3D_OK;
}

HRESULT D3D9Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    // In a window the answer is the desktop's present mode; in full screen it is the mode the
    // device itself was set to.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!mode || swapChain != 0)
        return D3DERR_INVALIDCALL;
    if (present.Windowed)
        *mode = CurrentDisplayMode(adapter);
    else
        *mode = D3DDISPLAYMODE{present.BackBufferWidth, present.BackBufferHeight, present.FullScreen_RefreshRateInHz,
                               present.BackBufferFormat};
    return D3D_OK;
}

HRESULT D3D9Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = D3DDEVICE_CREATION_PARAMETERS{adapter, type, focusWindow, behaviorFlags};
    return D3D_OK;
}

// Rebuilds the swap chain with new parameters and returns all state to the defaults. The early
// refusals change nothing; once the parameters or the held objects are the trouble, the device
// counts as lost until a later Reset succeeds.
HRESULT D3D9Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Recorded before the checks, so refused calls show up in the record too.
    Record("Reset", {(DWORD_PTR)parameters}, parameters, parameters ? sizeof(*parameters) : 0);
    if (!parameters)
        return D3DERR_INVALIDCALL;
    if (!CheckRenderThread("Reset"))
        return D3DERR_INVALIDCALL;
    if (inScene) {
        D3D9Fail("Reset: called between BeginScene and EndScene");
        return D3DERR_INVALIDCALL;
    }
    if (lost && causeHolds)
        return D3DERR_DEVICELOST;
    // Objects of the default pool do not survive a reset, so the caller has to give them back
    // first. The count is taken before the device drops its own bindings further down.
    int held = link->defaultPoolObjects.load();
    if (held > 0) {
        D3D9Fail("Reset: %d object(s) of the default pool are still held; release them first", held);
        lost = true;
        needsReset = true;
        // The caller learns of the loss from this very failure, so TestCooperativeLevel can go
        // straight to D3DERR_DEVICENOTRESET once no cause holds.
        lostReported = true;
        return D3DERR_INVALIDCALL;
    }
    // Worked out on a copy: neither the caller's structure nor the present settings change when
    // the parameters turn out unusable.
    D3DPRESENT_PARAMETERS next = *parameters;
    HRESULT hr = FillPresentParameters(next);
    if (FAILED(hr)) {
        lost = true;
        needsReset = true;
        lostReported = true;
        return hr;
    }
    // A recording in progress is dropped, and the setters write to the live state again.
    if (recordingBlock) {
        recordingBlock.reset();
        recordingMask.reset();
    }
    // The old bindings and surfaces have to go before present is replaced, since the new surfaces
    // take their place in the same members.
    ReleaseBoundObjects();
    ReleaseSwapChainSurfaces();
    present = next;
    MakeSwapChainSurfaces();
    hr = BackendCreateSwapChain();
    // By now the old swap chain is gone, so a failure here leaves the device lost, and the caller
    // may try again with other parameters.
    if (FAILED(hr)) {
        lost = true;
        needsReset = true;
        lostReported = true;
        return hr;
    }
    SetDefaultState();
    *parameters = present;
    // All three are cleared together; leaving needsReset behind would make the next loss ask for a
    // reset even where a restored window would do.
    lost = needsReset = causeHolds = false;
    BackendForgetState();
    return D3D_OK;
}

// The window override and the dirty region are not used; the picture goes to the device's own
// window.
HRESULT D3D9Device::Present(const RECT* sourceRect, const RECT* destRect, HWND, const RGNDATA*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("Present", {(DWORD_PTR)sourceRect, (DWORD_PTR)destRect});
    if (!CheckRenderThread("Present"))
        return D3DERR_INVALIDCALL;
    if (inScene) {
        D3D9Fail("Present: called between BeginScene and EndScene");
        return D3DERR_INVALIDCALL;
    }
    if (lost) {
        // A loss whose cause is over and that needs no reset ends here too, so a program that
        // never calls TestCooperativeLevel still gets its picture back.
        if (!causeHolds && !needsReset) {
            lost = false;
        } else {
            // This failure counts as the report of the loss, so the next TestCooperativeLevel may
            // ask for the reset directly.
            lostReported = true;
            return D3DERR_DEVICELOST;
        }
    }
    return BackendPresent(sourceRect, destRect);
}

HRESULT D3D9Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Any index below the count is accepted and gives the same surface, as one surface stands for
    // the whole chain.
    if (!surface || swapChain != 0 || index >= present.BackBufferCount)
        return D3DERR_INVALIDCALL;
    backBuffer->AddRef();
    *surface = backBuffer;
    return D3D_OK;
}

// Checks the arguments from cheap to specific and then builds the texture. The output is null
// after a refusal, except when the output pointer itself is missing.
HRESULT D3D9Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateTexture", {width, height, levels, usage, format, pool});
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Each side may run from 1 to 4096 and need not be a power of two.
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        D3D9Fail("CreateTexture: size %ux%u is not available", width, height);
        return D3DERR_INVALIDCALL;
    }
    if (!D3D9IsTextureFormat(format)) {
        D3D9Fail("CreateTexture: format %u is not available", (unsigned)format);
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) {
        D3D9Fail("CreateTexture: a render target must be in the default pool");
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) && D3D9IsBlockCompressed(format)) {
        D3D9Fail("CreateTexture: a compressed format cannot be a render target");
        return D3DERR_INVALIDCALL;
    }
    if (pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    // Automatic levels are produced by the device, so asking for a given number of them above one
    // contradicts the flag; 0 and 1 are both accepted.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1) {
        D3D9Fail("CreateTexture: an automatically mipmapped texture has 0 or 1 levels, not %u", levels);
        return D3DERR_INVALIDCALL;
    }
    return MakeResource<D3D9Texture>(texture, "CreateTexture", link, width, height, levels, usage, format, pool);
}

// Follows CreateTexture with one edge length for all faces, from 1 to 4096.
HRESULT D3D9Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateCubeTexture", {edge, levels, usage, format, pool});
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (edge == 0 || edge > 4096) {
        D3D9Fail("CreateCubeTexture: edge length %u is not available", edge);
        return D3DERR_INVALIDCALL;
    }
    if (!D3D9IsTextureFormat(format)) {
        D3D9Fail("CreateCubeTexture: format %u is not available", (unsigned)format);
        return D3DERR_INVALIDCALL;
    }
    // Faces are only ever filled from memory here; nothing draws into them.
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) {
        D3D9Fail("CreateCubeTexture: a cube texture cannot be a render target or depth surface");
        return D3DERR_INVALIDCALL;
    }
    if (pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    return MakeResource<D3D9CubeTexture>(texture, "CreateCubeTexture", link, edge, levels, usage, format, pool);
}

HRESULT D3D9Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateVertexBuffer", {length, usage, fvf, pool});
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    D3D9VertexLayout layout;
    // With a vertex format named, the buffer has to hold at least one vertex of it. A format of 0
    // leaves the contents open, and any length above zero will do.
    if (length == 0 || (fvf != 0 && (!D3D9DecodeFVF(fvf, layout) || length < layout.size))) {
        D3D9Fail("CreateVertexBuffer: %u bytes do not hold a vertex of format 0x%x", length, fvf);
        return D3DERR_INVALIDCALL;
    }
    if (pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    return MakeResource<D3D9VertexBuffer>(buffer, "CreateVertexBuffer", link, length, usage, fvf, pool);
}

HRESULT D3D9Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateIndexBuffer", {length, usage, format, pool});
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The format fixes the index size, 2 or 4 bytes, which the draw calls later use to check their
    // ranges.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        D3D9Fail("CreateIndexBuffer: %u bytes of format %u", length, (unsigned)format);
        return D3DERR_INVALIDCALL;
    }
    if (pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    return MakeResource<D3D9IndexBuffer>(buffer, "CreateIndexBuffer", link, length, usage, format, pool);
}

// The result is a default-pool surface that is drawn into directly and has no texture around it.
// The lockable flag is ignored.
HRESULT D3D9Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality, BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateRenderTarget", {width, height, format, multiSample});
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || !IsBackBufferFormat(format)) {
        D3D9Fail("CreateRenderTarget: %ux%u of format %u is not available", width, height, (unsigned)format);
        return D3DERR_INVALIDCALL;
    }
    if (D3D9SampleCount(multiSample, quality) < 0) {
        D3D9Fail("CreateRenderTarget: multisample type %u with quality %u is not available", (unsigned)multiSample,
                 (unsigned)quality);
        return D3DERR_INVALIDCALL;
    }
    // Held in a pointer of the implementing class because the sample settings are added after
    // construction; the caller gets the surface only when it is complete.
    D3D9Surface* made = nullptr;
    HRESULT result = MakeResource<D3D9Surface>(&made, "CreateRenderTarget", link, D3D9Surface::Kind::RenderTarget,
                                               width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, nullptr, 0);
    if (FAILED(result))
        return result;
    SetMultiSample(*made, multiSample, quality);
    *surface = made;
    return D3D_OK;
}

HRESULT D3D9Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL,
                                              IDirect3DSurface9** surface, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateDepthStencilSurface", {width, height, format, multiSample});
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Takes depth formats only, where CreateRenderTarget takes colour formats; the size limits are
    // the same.
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || !D3D9IsDepthFormat(format)) {
        D3D9Fail("CreateDepthStencilSurface: %ux%u of format %u is not available", width, height, (unsigned)format);
        return D3DERR_INVALIDCALL;
    }
    if (D3D9SampleCount(multiSample, quality) < 0) {
        D3D9Fail("CreateDepthStencilSurface: multisample type %u with quality %u is not available",
                 (unsigned)multiSample, (unsigned)quality);
        return D3DERR_INVALIDCALL;
    }
    D3D9Surface* made = nullptr;
    HRESULT result = MakeResource<D3D9Surface>(&made, "CreateDepthStencilSurface", link,
                                               D3D9Surface::Kind::DepthStencil, width, height, format, D3DPOOL_DEFAULT,
                                               D3DUSAGE_DEPTHSTENCIL, nullptr, 0);
    if (FAILED(result))
        return result;
    SetMultiSample(*made, multiSample, quality);
    *surface = made;
    return D3D_OK;
}

// Makes the plain surfaces that pixels are read back into. They may be up to 16384 on a side,
// since they are not bound as textures, and the managed pool is refused.
HRESULT D3D9Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE*)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateOffscreenPlainSurface", {width, height, format, pool});
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || !D3D9IsTextureFormat(format) ||
        pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) {
        D3D9Fail("CreateOffscreenPlainSurface: %ux%u of format %u in pool %u is not available", width, height,
                 (unsigned)format, (unsigned)pool);
        return D3DERR_INVALIDCALL;
    }
    return MakeResource<D3D9Surface>(surface, "CreateOffscreenPlainSurface", link, D3D9Surface::Kind::Plain, width,
                                     height, format, pool, 0, nullptr, 0);
}

// Stores what was asked for together with the resulting sample count. An unavailable combination
// counts as 0 samples here, so callers check it beforehand.
void D3D9Device::SetMultiSample(D3D9Surface& surface, D3DMULTISAMPLE_TYPE type, DWORD quality)
{
    surface.multiSample = type;
    surface.multiSampleQuality = quality;
    surface.samples = std::max(0, D3D9SampleCount(type, quality));
}

// A surface that can be drawn into: the back buffer, a render target, a render-target level.
static bool IsDrawable(D3D9Surface* s)
{
    using Kind = D3D9Surface::Kind;
    if (!s)
        return false;
    // A level of a texture is drawable when the texture it belongs to was made as a render target,
    // so the question goes to the container.
    if (s->kind == Kind::TextureLevel)
        return s->container->IsRenderTarget();
    return s->kind == Kind::RenderTarget || (s->kind == Kind::BackBuffer && !(s->usage & D3DUSAGE_DEPTHSTENCIL));
}

// Reading back writes 32-bit pixels into plain memory, so just these two layouts of a plain
// surface qualify.
static bool IsReadTarget(D3D9Surface* s)
{
    return s && s->kind == D3D9Surface::Kind::Plain && (s->format == D3DFMT_A8R8G8B8 || s->format == D3DFMT_X8R8G8B8);
}

// Copies a render target's pixels into a plain surface. Wrong arguments are reported first, then a
// wrong thread, and only then a lost device, so a programming mistake does not hide behind
// D3DERR_DEVICELOST.
HRESULT D3D9Device::GetRenderTargetData(IDirect3DSurface9* source, IDirect3DSurface9* destination)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("GetRenderTargetData", {(DWORD_PTR)source, (DWORD_PTR)destination});
    auto* from = static_cast<D3D9Surface*>(source);
    auto* to = static_cast<D3D9Surface*>(destination);
    // No scaling takes place: both surfaces need the same size.
    if (!IsDrawable(from) || !IsReadTarget(to) || from->width != to->width || from->height != to->height) {
        D3D9Fail("GetRenderTargetData: needs a render target and a plain A8R8G8B8 surface of its size");
        return D3DERR_INVALIDCALL;
    }
    if (from->samples > 0) {
        D3D9Fail("GetRenderTargetData: a multisampled render target cannot be read; its picture is resolved at "
                 "Present and GetFrontBufferData reads it");
        return D3DERR_INVALIDCALL;
    }
    if (!CheckRenderThread("GetRenderTargetData"))
        return D3DERR_INVALIDCALL;
    // A back buffer from before a Reset may still be held by the caller, but it has no picture
    // behind it any more.
    if (from->detached)
        return D3DERR_INVALIDCALL;
    if (lost)
        return D3DERR_DEVICELOST;
    return BackendReadSurface(*from, *to);
}

HRESULT D3D9Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("GetFrontBufferData", {swapChain, (DWORD_PTR)destination});
    auto* to = static_cast<D3D9Surface*>(destination);
    // There is one swap chain, and its picture is always the size of the back buffer, so the
    // destination has to be just that size.
    if (swapChain != 0 || !IsReadTarget(to) || to->width != present.BackBufferWidth ||
        to->height != present.BackBufferHeight) {
        D3D9Fail("GetFrontBufferData: needs a plain A8R8G8B8 surface of %ux%u", present.BackBufferWidth,
                 present.BackBufferHeight);
        return D3DERR_INVALIDCALL;
    }
    if (!CheckRenderThread("GetFrontBufferData"))
        return D3DERR_INVALIDCALL;
    if (lost)
        return D3DERR_DEVICELOST;
    return BackendReadFrontBuffer(*to);
}

HRESULT D3D9Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetRenderTarget", {index, (DWORD_PTR)surface});
    auto* s = static_cast<D3D9Surface*>(surface);
    // Only target 0 exists, and it cannot be emptied: null is not drawable and is refused here.
    if (index != 0 || !IsDrawable(s) || s->detached) {
        D3D9Fail("SetRenderTarget: render target %u must be a drawable surface", index);
        return D3DERR_INVALIDCALL;
    }
    // The new reference is taken first, so setting the current target again does not destroy it
    // when the slot holds the last reference.
    surface->AddRef();
    if (renderTarget)
        renderTarget->Release();
    renderTarget = surface;
    // A smaller target would leave the old viewport reaching past its edges, so the viewport is
    // set to the whole of the new one, as on the platform.
    state.viewport = D3DVIEWPORT9{0, 0, s->width, s->height, 0.0f, 1.0f};
    viewportDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!surface || index != 0 || !renderTarget)
        return D3DERR_INVALIDCALL;
    renderTarget->AddRef();
    *surface = renderTarget;
    return D3D_OK;
}

HRESULT D3D9Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetDepthStencilSurface", {(DWORD_PTR)surface});
    auto* s = static_cast<D3D9Surface*>(surface);
    // Judged by usage and not by kind, because the automatic depth buffer has the back-buffer
    // kind.
    if (s && !(s->usage & D3DUSAGE_DEPTHSTENCIL)) {
        D3D9Fail("SetDepthStencilSurface: not a depth surface");
        return D3DERR_INVALIDCALL;
    }
    if (surface)
        surface->AddRef();
    if (depthStencil)
        depthStencil->Release();
    depthStencil = surface;
    return D3D_OK;
}

HRESULT D3D9Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = depthStencil;
    // Having no depth buffer is a normal state, reported by a code of its own, with the output set
    // to null.
    if (!depthStencil)
        return D3DERR_NOTFOUND;
    depthStencil->AddRef();
    return D3D_OK;
}

HRESULT D3D9Device::BeginScene()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("BeginScene", {});
    // Scenes do not nest. Draws are refused outside a scene, Present and Reset inside one.
    if (inScene) {
        D3D9Fail("BeginScene: the scene has begun already");
        return D3DERR_INVALIDCALL;
    }
    inScene = true;
    return D3D_OK;
}

HRESULT D3D9Device::EndScene()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("EndScene", {});
    if (!inScene) {
        D3D9Fail("EndScene: no scene has begun");
        return D3DERR_INVALIDCALL;
    }
    inScene = false;
    return D3D_OK;
}

HRESULT D3D9Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // The rectangles are copied into the record along with the call, and the depth value by its
    // bits, so 1.0 appears as 0x3f800000.
    Record("Clear", {count, (DWORD_PTR)rects, flags, color, Bits(z), stencil}, rects,
           rects ? count * sizeof(D3DRECT) : 0);
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0) {
        D3D9Fail("Clear: bad rectangles or flags 0x%x", flags);
        return D3DERR_INVALIDCALL;
    }
    // Without a depth surface the whole call is refused, colour included, so a caller has to leave
    // out the depth and stencil flags.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil) {
        D3D9Fail("Clear: no depth buffer to clear");
        return D3DERR_INVALIDCALL;
    }
    if (!CheckRenderThread("Clear"))
        return D3DERR_INVALIDCALL;
    // A lost device accepts clears and draws and does nothing, so a program can finish its frame
    // and learn of the loss from Present.
    if (lost)
        return D3D_OK;
    BackendClear(count, rects, flags, color, z, stencil);
    return D3D_OK;
}

HRESULT D3D9Device::SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetTransform", {which}, matrix, matrix ? sizeof(*matrix) : 0);
    int slot = TransformSlot(which);
    if (slot < 0 || !matrix)
        return D3DERR_INVALIDCALL;
    // While a block records, the value goes there with its mask bit and the live state stays
    // untouched. No comparison is made, since the block may later be applied over a quite
    // different state.
    if (recordingMask) {
        Target().transforms[slot] = *matrix;
        recordingMask->transforms.set(slot);
        return D3D_OK;
    }
    // Setting the same matrix again is common and would only cause needless work at the next draw,
    // so it raises no flag.
    if (memcmp(&state.transforms[slot], matrix, sizeof(*matrix)) == 0)
        return D3D_OK;
    state.transforms[slot] = *matrix;
    // The world matrix changes most often, usually per object, and has a flag of its own so that
    // the other transforms need not be sent along with it.
    if (which == D3DTS_WORLD)
        worldDirty = true;
    else
        transformsDirty = true;
    // Lights sit in eye space, and table fog looks at the projection.
    if (which == D3DTS_VIEW)
        lightsDirty = true;
    else if (which == D3DTS_PROJECTION)
        renderStatesDirty = true;
    else if (which >= D3DTS_TEXTURE0 && which <= D3DTS_TEXTURE7)
        stagesDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    int slot = TransformSlot(which);
    if (slot < 0 || !matrix)
        return D3DERR_INVALIDCALL;
    *matrix = state.transforms[slot];
    return D3D_OK;
}

HRESULT D3D9Device::MultiplyTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    int slot = TransformSlot(which);
    if (slot < 0 || !matrix)
        return D3DERR_INVALIDCALL;
    // Starts from the live matrix, even while a block records; SetTransform then decides where the
    // product goes.
    const D3DMATRIX& b = state.transforms[slot];
    // Built up in a separate matrix because b refers to the live state: writing there directly
    // would change elements that are still to be read.
    D3DMATRIX product{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                product.m[i][j] += matrix->m[i][k] * b.m[k][j];
    // Goes through the setter for its dirty flags and recording. The mutex is recursive, so
    // locking it again there does not block.
    return SetTransform(which, &product);
}

HRESULT D3D9Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetViewport", {(DWORD_PTR)viewport}, viewport, viewport ? sizeof(*viewport) : 0);
    if (!viewport)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC target{};
    renderTarget->GetDesc(&target);
    // Summed in 64 bits: with X at 0xFFFFFFFF and a width of 2, a 32-bit sum would wrap to 1 and
    // pass the check.
    if ((uint64_t)viewport->X + viewport->Width > target.Width ||
        (uint64_t)viewport->Y + viewport->Height > target.Height || viewport->Width == 0 ||
        viewport->Height == 0) {
        D3D9Fail("SetViewport: %ux%u at (%u, %u) lies outside the %ux%u render target", viewport->Width,
                 viewport->Height, viewport->X, viewport->Y, target.Width, target.Height);
        return D3DERR_INVALIDCALL;
    }
    // Target() is the block while one records and the live state otherwise, so one assignment
    // serves both. What follows differs: a mask bit for the block, a dirty flag for the live
    // state.
    Target().viewport = *viewport;
    if (recordingMask)
        recordingMask->viewport = true;
    else
        viewportDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetViewport(D3DVIEWPORT9* viewport)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state.viewport;
    return D3D_OK;
}

HRESULT D3D9Device::SetMaterial(const D3DMATERIAL9* material)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetMaterial", {(DWORD_PTR)material}, material, material ? sizeof(*material) : 0);
    if (!material)
        return D3DERR_INVALIDCALL;
    Target().material = *material;
    if (recordingMask)
        recordingMask->material = true;
    else
        lightsDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetMaterial(D3DMATERIAL9* material)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = state.material;
    return D3D_OK;
}

HRESULT D3D9Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetLight", {index}, light, light ? sizeof(*light) : 0);
    // The type has to be a point, spot or directional light. The index is free, as lights are kept
    // in a map and not in a fixed table.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Replaces the description only; whether the light is switched on is left as it was.
    Target().lights[index].light = *light;
    if (recordingMask)
        recordingMask->lights[index] = true;
    else
        lightsDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // A light that was neither set nor enabled does not exist and is refused, not reported as a
    // default one.
    auto found = state.lights.find(index);
    if (!light || found == state.lights.end())
        return D3DERR_INVALIDCALL;
    *light = found->second.light;
    return D3D_OK;
}

HRESULT D3D9Device::LightEnable(DWORD index, BOOL enable)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("LightEnable", {index, (DWORD_PTR)enable});
    // Bound once, since the steps below look the light up, may add it and then switch it in the
    // same map.
    auto& lights = Target().lights;
    if (lights.find(index) == lights.end()) {
        // Enabling a light never set gives the default one: white, pointing along +z.
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        lights[index].light = light;
    }
    lights[index].enabled = enable ? TRUE : FALSE;
    if (recordingMask)
        recordingMask->lights[index] = true;
    else
        lightsDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetLightEnable(DWORD index, BOOL* enable)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto found = state.lights.find(index);
    if (!enable || found == state.lights.end())
        return D3DERR_INVALIDCALL;
    *enable = found->second.enabled;
    return D3D_OK;
}

HRESULT D3D9Device::SetRenderState(D3DRENDERSTATETYPE which, DWORD value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetRenderState", {which, value});
    if ((DWORD)which >= D3D9_RENDERSTATE_COUNT)
        return D3DERR_INVALIDCALL;
    // The mask bit is set even when the value equals the live one, because what matters is the
    // state at the time the block is applied.
    if (recordingMask) {
        Target().render[which] = value;
        recordingMask->render.set(which);
        return D3D_OK;
    }
    if (state.render[which] == value)
        return D3D_OK;
    state.render[which] = value;
    renderStatesDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetRenderState(D3DRENDERSTATETYPE which, DWORD* value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!value || (DWORD)which >= D3D9_RENDERSTATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = state.render[which];
    return D3D_OK;
}

// Copies the current state into a new block. The kind fixes the mask, the mask steers
// CaptureState, and the block keeps both for later.
HRESULT D3D9Device::CreateStateBlock(D3DSTATEBLOCKTYPE kind, IDirect3DStateBlock9** block)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateStateBlock", {kind});
    // Not allowed while a block is being recorded.
    if (!block || kind < D3DSBT_ALL || kind > D3DSBT_VERTEXSTATE || recordingBlock)
        return D3DERR_INVALIDCALL;
    auto mask = std::make_unique<D3D9StateMask>();
    if (kind == D3DSBT_ALL) {
        mask->SetAll();
    } else if (kind == D3DSBT_PIXELSTATE) {
        // Pixel state takes the full table of render states, stages and samplers with the pixel
        // shader and its constants; the bound textures are not part of it.
        mask->render.set();
        for (auto& s : mask->stage)
            s.set();
        for (auto& s : mask->sampler)
            s.set();
        mask->SetPixelShaderState();
    } else {
        // Vertex state takes the render states, all lights, the vertex format and the vertex
        // shader with its constants.
        mask->render.set();
        mask->allLights = true;
        mask->fvf = true;
        mask->SetVertexShaderState();
    }
    auto copy = std::make_unique<D3D9State>();
    // The fresh copy holds no objects yet, so capturing only adds references, which the block
    // gives back when it ends.
    CaptureState(*copy, *mask);
    *block = new D3D9StateBlock(this, std::move(copy), std::move(mask));
    return D3D_OK;
}

HRESULT D3D9Device::BeginStateBlock()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("BeginStateBlock", {});
    if (recordingBlock)
        return D3DERR_INVALIDCALL;
    // From here until EndStateBlock the recordable setters write into this copy. State and mask
    // exist or are absent together, so methods test whichever of them they need.
    recordingBlock = std::make_unique<D3D9State>();
    recordingMask = std::make_unique<D3D9StateMask>();
    return D3D_OK;
}

HRESULT D3D9Device::EndStateBlock(IDirect3DStateBlock9** block)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("EndStateBlock", {});
    // Refused when nothing is being recorded. A missing output pointer is refused too, and the
    // recording then goes on.
    if (!block || !recordingBlock)
        return D3DERR_INVALIDCALL;
    *block = new D3D9StateBlock(this, std::move(recordingBlock), std::move(recordingMask));
    return D3D_OK;
}

// Swaps one held reference for another in a slot typed by the interface, taking the new one first
// so that rebinding the same object cannot end it.
template <typename T> static void Rebind(T*& slot, T* value)
{
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// The registers a state block holds, from one register file to another.
template <size_t N>
static void CopyRegisters(const D3D9ShaderRegisters& from, D3D9ShaderRegisters& to, const std::bitset<N>& floats,
                          const std::bitset<D3D9_INT_CONSTANTS>& ints, const std::bitset<D3D9_BOOL_CONSTANTS>& bools)
{
    // Stops at the shorter of the two files, as vertex and pixel shaders have different numbers of
    // float registers.
    for (UINT i = 0; i < from.floats.size() && i < to.floats.size(); ++i)
        if (floats[i])
            to.SetF(i, from.floats[i].data(), 1);
    for (UINT i = 0; i < D3D9_INT_CONSTANTS; ++i)
        if (ints[i])
            to.SetI(i, from.ints[i].data(), 1);
    for (UINT i = 0; i < D3D9_BOOL_CONSTANTS; ++i)
        if (bools[i])
            to.SetB(i, &from.bools[i], 1);
}

// Copies the masked parts of the live state into a block's copy; the rest of the copy keeps what
// it had. Objects go through Rebind, so what was captured before is released and what is captured
// now is held.
void D3D9Device::CaptureState(D3D9State& out, const D3D9StateMask& mask)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    for (DWORD i = 0; i < D3D9_RENDERSTATE_COUNT; ++i)
        if (mask.render[i])
            out.render[i] = state.render[i];
    for (DWORD s = 0; s < D3D9_STAGE_COUNT; ++s)
        for (DWORD i = 0; i < D3D9_TEXTURESTAGESTATE_COUNT; ++i)
            if (mask.stage[s][i])
                out.stage[s][i] = state.stage[s][i];
    for (DWORD s = 0; s < D3D9_SAMPLER_SLOTS; ++s)
        for (DWORD i = 0; i < D3D9_SAMPLERSTATE_COUNT; ++i)
            if (mask.sampler[s][i])
                out.sampler[s][i] = state.sampler[s][i];
    for (DWORD i = 0; i < D3D9_TRANSFORM_SLOTS; ++i)
        if (mask.transforms[i])
            out.transforms[i] = state.transforms[i];
    if (mask.allLights) {
        out.lights = state.lights;
    } else {
        // A named light the device does not know is passed over, so the copy keeps whatever it has
        // for it.
        for (const auto& entry : mask.lights) {
            auto found = state.lights.find(entry.first);
            if (found != state.lights.end())
                out.lights[entry.first] = found->second;
        }
    }
    if (mask.material)
        out.material = state.material;
    if (mask.viewport)
        out.viewport = state.viewport;
    for (DWORD i = 0; i < D3D9_SAMPLER_SLOTS; ++i)
        if (mask.textures[i])
            Rebind(out.textures[i], state.textures[i]);
    if (mask.fvf)
        out.fvf = state.fvf;
    if (mask.stream) {
        Rebind(out.stream, state.stream);
        out.streamOffset = state.streamOffset;
        out.streamStride = state.streamStride;
    }
    if (mask.indices)
        Rebind(out.indices, state.indices);
    // The bound shaders live in members of the device and not in its state structure, so they are
    // fetched from there.
    if (mask.vertexShader)
        Rebind<IDirect3DVertexShader9>(out.vertexShader, vertexShader);
    if (mask.pixelShader)
        Rebind<IDirect3DPixelShader9>(out.pixelShader, pixelShader);
    CopyRegisters(vertexConstants, out.vertexConstants, mask.vertexFloats, mask.vertexInts, mask.vertexBools);
    CopyRegisters(pixelConstants, out.pixelConstants, mask.pixelFloats, mask.pixelInts, mask.pixelBools);
}

// Sends the masked values through the public setters instead of copying them, so their checks,
// reference counting and dirty flags all apply. Values that already match raise no flag in the
// setters that compare.
void D3D9Device::ApplyState(const D3D9State& in, const D3D9StateMask& mask)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    for (DWORD i = 0; i < D3D9_RENDERSTATE_COUNT; ++i)
        if (mask.render[i])
            SetRenderState((D3DRENDERSTATETYPE)i, in.render[i]);
    // Starts at 1 because these types have no state numbered 0, although SetAll marks that
    // position as well.
    for (DWORD s = 0; s < D3D9_STAGE_COUNT; ++s)
        for (DWORD i = 1; i < D3D9_TEXTURESTAGESTATE_COUNT; ++i)
            if (mask.stage[s][i])
                SetTextureStageState(s, (D3DTEXTURESTAGESTATETYPE)i, in.stage[s][i]);
    for (DWORD s = 0; s < D3D9_SAMPLER_SLOTS; ++s)
        for (DWORD i = 1; i < D3D9_SAMPLERSTATE_COUNT; ++i)
            if (mask.sampler[s][i])
                SetSamplerState(s, (D3DSAMPLERSTATETYPE)i, in.sampler[s][i]);
    for (DWORD i = 0; i < D3D9_TRANSFORM_SLOTS; ++i)
        if (mask.transforms[i] && TransformSlot((D3DTRANSFORMSTATETYPE)i) >= 0)
            SetTransform((D3DTRANSFORMSTATETYPE)i, &in.transforms[i]);
    for (const auto& entry : in.lights) {
        if (!mask.allLights && mask.lights.find(entry.first) == mask.lights.end())
            continue;
        // The description goes first: LightEnable on an index not yet known would create a default
        // light.
        SetLight(entry.first, &entry.second.light);
        LightEnable(entry.first, entry.second.enabled);
    }
    if (mask.material)
        SetMaterial(&in.material);
    if (mask.viewport)
        SetViewport(&in.viewport);
    for (DWORD i = 0; i < D3D9_SAMPLER_SLOTS; ++i)
        if (mask.textures[i])
            SetTexture(i, in.textures[i]);
    if (mask.fvf)
        SetFVF(in.fvf);
    if (mask.stream)
        SetStreamSource(0, in.stream, in.streamOffset, in.streamStride);
    if (mask.indices)
        SetIndices(in.indices);
    if (mask.vertexShader)
        SetVertexShader(in.vertexShader);
    if (mask.pixelShader)
        SetPixelShader(in.pixelShader);
    // Registers go one at a time, since the mask may have gaps between them.
    for (UINT i = 0; i < D3D9_VS_FLOAT_CONSTANTS; ++i)
        if (mask.vertexFloats[i])
            SetVertexShaderConstantF(i, in.vertexConstants.floats[i].data(), 1);
    for (UINT i = 0; i < D3D9_PS_FLOAT_CONSTANTS; ++i)
        if (mask.pixelFloats[i])
            SetPixelShaderConstantF(i, in.pixelConstants.floats[i].data(), 1);
    for (UINT i = 0; i < D3D9_INT_CONSTANTS; ++i) {
        if (mask.vertexInts[i])
            SetVertexShaderConstantI(i, in.vertexConstants.ints[i].data(), 1);
        if (mask.pixelInts[i])
            SetPixelShaderConstantI(i, in.pixelConstants.ints[i].data(), 1);
    }
    for (UINT i = 0; i < D3D9_BOOL_CONSTANTS; ++i) {
        if (mask.vertexBools[i])
            SetVertexShaderConstantB(i, &in.vertexConstants.bools[i], 1);
        if (mask.pixelBools[i])
            SetPixelShaderConstantB(i, &in.pixelConstants.bools[i], 1);
    }
}

HRESULT D3D9Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    // A stage without a texture gives null and still succeeds; otherwise the caller receives a
    // reference of its own.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!texture || stage >= D3D9_SAMPLER_SLOTS)
        return D3DERR_INVALIDCALL;
    *texture = state.textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT D3D9Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetTexture", {stage, (DWORD_PTR)texture});
    if (stage >= D3D9_SAMPLER_SLOTS)
        return D3DERR_INVALIDCALL;
    // Leaving early is right only for the live state. A block has to note the texture even when it
    // is bound already, because another may be bound when the block is applied.
    if (!recordingMask && state.textures[stage] == texture)
        return D3D_OK;
    Rebind(Target().textures[stage], texture);
    if (recordingMask)
        recordingMask->textures.set(stage);
    else
        stagesDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD* value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!value || stage >= D3D9_STAGE_COUNT || (DWORD)which >= D3D9_TEXTURESTAGESTATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = state.stage[stage][which];
    return D3D_OK;
}

HRESULT D3D9Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetTextureStageState", {stage, which, value});
    if (stage >= D3D9_STAGE_COUNT || (DWORD)which >= D3D9_TEXTURESTAGESTATE_COUNT)
        return D3DERR_INVALIDCALL;
    // The same three steps as SetRenderState: record, or skip an unchanged value, or store it and
    // raise the flag.
    if (recordingMask) {
        Target().stage[stage][which] = value;
        recordingMask->stage[stage].set(which);
        return D3D_OK;
    }
    if (state.stage[stage][which] == value)
        return D3D_OK;
    state.stage[stage][which] = value;
    stagesDirty = true;
    // Texture transforms and coordinate sources shape the vertex half too.
    if (which == D3DTSS_TEXTURETRANSFORMFLAGS || which == D3DTSS_TEXCOORDINDEX)
        transformsDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE which, DWORD* value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!value || sampler >= D3D9_SAMPLER_SLOTS || (DWORD)which >= D3D9_SAMPLERSTATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = state.sampler[sampler][which];
    return D3D_OK;
}

// Samplers are numbered up to D3D9_SAMPLER_SLOTS, a limit separate from the number of texture
// stages, so the two setters check against different bounds.
HRESULT D3D9Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE which, DWORD value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetSamplerState", {sampler, which, value});
    if (sampler >= D3D9_SAMPLER_SLOTS || (DWORD)which >= D3D9_SAMPLERSTATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (recordingMask) {
        Target().sampler[sampler][which] = value;
        recordingMask->sampler[sampler].set(which);
        return D3D_OK;
    }
    if (state.sampler[sampler][which] == value)
        return D3D_OK;
    state.sampler[sampler][which] = value;
    stagesDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::ValidateDevice(DWORD* passes)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("ValidateDevice", {});
    if (!passes)
        return D3DERR_INVALIDCALL;
    *passes = 0;
    std::string why;
    // A pixel shader replaces the stage operations, so there is nothing to validate while one is
    // bound. Without one, the same check runs here as before a draw.
    HRESULT result = pixelShader ? D3D_OK : D3D9ValidateStages(state, why);
    if (FAILED(result)) {
        D3D9Fail("ValidateDevice: %s", why.c_str());
        return result;
    }
    *passes = 1;
    return D3D_OK;
}

// Brings the backend's copies up to date before a draw. Every store has a version that is compared
// with the one last uploaded, so unchanged contents are not sent again.
void D3D9Device::SyncResources(const D3D9DrawCall& call)
{
    for (DWORD i = 0; i < D3D9_STAGE_COUNT; ++i) {
        if (state.stage[i][D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        IDirect3DBaseTexture9* bound = state.textures[i];
        D3D9TextureStore* texture = D3D9StoreOf(bound);
        if (!texture)
            continue;
        // Read before the upload and stored after it: a change arriving in between leaves the two
        // numbers different, and the next draw uploads once more.
        uint64_t version = texture->version;
        if (texture->gpu.uploadedVersion != version) {
            Record("UploadTexture", {(DWORD_PTR)bound});
            // Flat and cube textures are uploaded by different methods, and the type decides which
            // cast is valid.
            if (bound->GetType() == D3DRTYPE_CUBETEXTURE)
                UploadCubeTexture(*static_cast<D3D9CubeTexture*>(bound));
            else
                UploadTexture(*static_cast<D3D9Texture*>(bound));
            texture->gpu.uploadedVersion = version;
        }
    }
    // Draws from the caller's memory bring no buffer, so there is nothing to compare.
    if (call.vertexBuffer) {
        uint64_t version = call.vertexBuffer->data.version;
        if (call.vertexBuffer->data.gpu.uploadedVersion != version) {
            Record("UploadVertexBuffer", {(DWORD_PTR)call.vertexBuffer});
            UploadVertexBuffer(*call.vertexBuffer);
            call.vertexBuffer->data.gpu.uploadedVersion = version;
        }
    }
    if (call.indexBuffer) {
        uint64_t version = call.indexBuffer->data.version;
        if (call.indexBuffer->data.gpu.uploadedVersion != version) {
            Record("UploadIndexBuffer", {(DWORD_PTR)call.indexBuffer});
            UploadIndexBuffer(*call.indexBuffer);
            call.indexBuffer->data.gpu.uploadedVersion = version;
        }
    }
}

// The common end of the four draw methods, which check their own buffers first. It checks the
// thread, the scene and the primitive type, brings resources up to date and hands over to the
// backend.
HRESULT D3D9Device::Draw(D3D9DrawCall& call, const char* what)
{
    if (!CheckRenderThread(what))
        return D3DERR_INVALIDCALL;
    if (!inScene) {
        D3D9Fail("%s: called outside BeginScene and EndScene", what);
        return D3DERR_INVALIDCALL;
    }
    if (call.type < D3DPT_POINTLIST || call.type > D3DPT_TRIANGLEFAN) {
        D3D9Fail("%s: unknown primitive type %u", what, (unsigned)call.type);
        return D3DERR_INVALIDCALL;
    }
    // Comes after the checks on usage, so a wrong call is reported even when there is nothing to
    // draw or the device is lost.
    if (call.primitiveCount == 0 || lost)
        return D3D_OK;
    // A pixel shader takes the place of the texture stages' operations.
    std::string why;
    if (!pixelShader && FAILED(D3D9ValidateStages(state, why))) {
        D3D9Fail("%s: %s", what, why.c_str());
        return D3DERR_INVALIDCALL;
    }
    SyncResources(call);
    BackendDraw(call);
    return D3D_OK;
}

// Decodes the vertex format and checks the stride against it. The result points into the device
// and holds until the next format is decoded, which is long enough for one draw under the mutex.
const D3D9VertexLayout* D3D9Device::CheckLayout(DWORD fvf, UINT stride, const char* what)
{
    // Draws mostly repeat the format of the one before.
    if (fvf == 0 || (fvf != checkedFvf && !D3D9DecodeFVF(fvf, checkedLayout))) {
        // A failed decode may have left the stored layout half changed. Forgetting the format
        // makes the next draw decode afresh instead of trusting it.
        checkedFvf = 0;
        D3D9Fail("%s: no usable vertex format (FVF 0x%x)", what, fvf);
        return nullptr;
    }
    checkedFvf = fvf;
    // A longer stride is fine, as the extra bytes are skipped. A position and a diffuse colour
    // take 16 bytes, so a stride of 12 is refused and one of 24 passes.
    if (stride < checkedLayout.size) {
        D3D9Fail("%s: stride %u is shorter than the %u-byte vertex of FVF 0x%x", what, stride, checkedLayout.size,
                 fvf);
        return nullptr;
    }
    return &checkedLayout;
}

HRESULT D3D9Device::DrawPrimitive(D3DPRIMITIVETYPE kind, UINT startVertex, UINT primitiveCount)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("DrawPrimitive", {kind, startVertex, primitiveCount});
    auto* buffer = static_cast<D3D9VertexBuffer*>(state.stream);
    if (!buffer) {
        D3D9Fail("DrawPrimitive: no vertex buffer on stream 0");
        return D3DERR_INVALIDCALL;
    }
    // Format and stride are compared only now, because SetFVF and SetStreamSource may come in
    // either order.
    const D3D9VertexLayout* layout = CheckLayout(state.fvf, state.streamStride, "DrawPrimitive");
    if (!layout)
        return D3DERR_INVALIDCALL;
    D3D9DrawCall call;
    call.type = kind;
    call.primitiveCount = primitiveCount;
    call.fvf = state.fvf;
    call.layout = layout;
    call.stride = state.streamStride;
    call.vertexCount = D3D9VertexCount(kind, primitiveCount);
    call.vertexBuffer = buffer;
    // The start vertex is folded into the byte offset, so the backend counts vertices from 0.
    call.vertexOffset = state.streamOffset + (size_t)startVertex * call.stride;
    // The last vertex needs just its own size and not a full stride: three 24-byte vertices at a
    // stride of 32 need 2 * 32 + 24 = 88 bytes, not 96.
    if (call.vertexCount > 0 &&
        call.vertexOffset + (uint64_t)(call.vertexCount - 1) * call.stride + layout->size > buffer->data.bytes.size()) {
        D3D9Fail("DrawPrimitive: %u vertices from %u read past the %zu-byte buffer", call.vertexCount, startVertex,
                 buffer->data.bytes.size());
        return D3DERR_INVALIDCALL;
    }
    return Draw(call, "DrawPrimitive");
}

// Lowest and highest index of a run.
static void IndexRange(const BYTE* data, D3DFORMAT format, UINT count, uint32_t& low, uint32_t& high)
{
    // Starts with the range inside out, so the first index sets both ends. A count of 0 leaves it
    // that way, which is why callers ask only when there are indices.
    low = 0xFFFFFFFFu;
    high = 0;
    for (UINT i = 0; i < count; ++i) {
        uint32_t index;
        if (format == D3DFMT_INDEX16) {
            uint16_t v;
            // Copied byte by byte because the caller's pointer need not be aligned for the index
            // type.
            memcpy(&v, data + 2 * i, 2);
            index = v;
        } else {
            memcpy(&index, data + 4 * i, 4);
        }
        low = std::min(low, index);
        high = std::max(high, index);
    }
}

// Draws from bound buffers after proving that every index stays inside the vertex buffer.
// minVertexIndex and numVertices are recorded but not relied on; the true range is read from the
// indices.
HRESULT D3D9Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE kind, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("DrawIndexedPrimitive",
           {kind, (DWORD_PTR)(DWORD)baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount});
    auto* vertices = static_cast<D3D9VertexBuffer*>(state.stream);
    auto* indices = static_cast<D3D9IndexBuffer*>(state.indices);
    if (!vertices || !indices) {
        D3D9Fail("DrawIndexedPrimitive: needs a vertex buffer on stream 0 and an index buffer");
        return D3DERR_INVALIDCALL;
    }
    const D3D9VertexLayout* layout = CheckLayout(state.fvf, state.streamStride, "DrawIndexedPrimitive");
    if (!layout)
        return D3DERR_INVALIDCALL;
    D3D9DrawCall call;
    call.type = kind;
    call.primitiveCount = primitiveCount;
    call.fvf = state.fvf;
    call.layout = layout;
    call.stride = state.streamStride;
    call.indexed = true;
    call.indexFormat = indices->format;
    call.indexCount = D3D9VertexCount(kind, primitiveCount);
    UINT indexSize = indices->format == D3DFMT_INDEX16 ? 2 : 4;
    // Computed in 64 bits, so a large start index cannot wrap round and pass. 36 indices of 16
    // bits from 100 need (100 + 36) * 2 = 272 bytes.
    if ((uint64_t)(startIndex + (uint64_t)call.indexCount) * indexSize > indices->data.bytes.size()) {
        D3D9Fail("DrawIndexedPrimitive: %u indices from %u read past the index buffer", call.indexCount, startIndex);
        return D3DERR_INVALIDCALL;
    }
    // Nothing to read, so there is no index range to find. Draw still runs for its checks on the
    // thread, the scene and the type.
    if (primitiveCount == 0 || call.indexCount == 0)
        return Draw(call, "DrawIndexedPrimitive");
    const BYTE* first = indices->data.bytes.data() + (size_t)startIndex * indexSize;
    uint32_t low, high;
    uint64_t version = indices->data.version;
    // The remembered ranges describe one version of the contents; when the buffer has been written
    // since, they are all dropped.
    if (indices->rangesVersion != version) {
        indices->ranges.clear();
        indices->rangesVersion = version;
    }
    // The key packs the start into the upper 32 bits and the count into the lower, so each run has
    // its own entry. Scanning the indices is thus done once per run and not once per draw.
    auto known = indices->ranges.find((uint64_t)startIndex << 32 | call.indexCount);
    if (known != indices->ranges.end()) {
        low = known->second.first;
        high = known->second.second;
    } else {
        IndexRange(first, indices->format, call.indexCount, low, high);
        indices->ranges[(uint64_t)startIndex << 32 | call.indexCount] = {low, high};
    }
    // Signed 64-bit sums, because the base may be negative. Both ends are checked: the lowest
    // vertex must not fall below 0, and the highest must end within the buffer.
    int64_t lowVertex = (int64_t)baseVertexIndex + low;
    int64_t end = (int64_t)state.streamOffset + ((int64_t)baseVertexIndex + high) * call.stride + layout->size;
    if (lowVertex < 0 || end > (int64_t)vertices->data.bytes.size()) {
        D3D9Fail("DrawIndexedPrimitive: indices %u..%u from base %d read outside the vertex buffer", low, high,
                 baseVertexIndex);
        return D3DERR_INVALIDCALL;
    }
    call.vertexBuffer = vertices;
    // Where vertex 0 would lie once the base is applied. A negative base can still give a usable
    // offset when the stream itself starts far enough into the buffer.
    int64_t offset = (int64_t)state.streamOffset + (int64_t)baseVertexIndex * call.stride;
    // Declared out here because the call points into it, and it has to last until Draw returns.
    std::vector<uint32_t> rebased;
    if (offset >= 0) {
        call.vertexOffset = (size_t)offset;
        call.indexBuffer = indices;
        call.indexOffset = (size_t)startIndex * indexSize;
    } else {
        // A negative base would put the first vertex before the buffer; add it to the indices.
        rebased.resize(call.indexCount);
        for (UINT i = 0; i < call.indexCount; ++i) {
            uint32_t index;
            if (indices->format == D3DFMT_INDEX16) {
                uint16_t v;
                memcpy(&v, first + 2 * i, 2);
                index = v;
            } else {
                memcpy(&index, first + 4 * i, 4);
            }
            // Cannot go below zero, since the lowest vertex was checked above. With base -10,
            // indices 10 to 13 become 0 to 3.
            rebased[i] = (uint32_t)((int64_t)index + baseVertexIndex);
        }
        call.vertexOffset = state.streamOffset;
        call.indexMemory = rebased.data();
        // The rebuilt indices are 32 bits wide whatever the buffer's own format was.
        call.indexFormat = D3DFMT_INDEX32;
    }
    // Counted from the vertex offset chosen above: up to the highest index when the base is in the
    // offset, or up to the highest rebased one. Base -10 with a highest index of 13 gives 4.
    call.vertexCount = (UINT)(offset >= 0 ? high + 1 : high + baseVertexIndex + 1);
    return Draw(call, "DrawIndexedPrimitive");
}

// Draws from the caller's memory, whose size is not known here: it has to hold the vertices for
// all primitives at the given stride.
HRESULT D3D9Device::DrawPrimitiveUP(D3DPRIMITIVETYPE kind, UINT primitiveCount, const void* vertices, UINT stride)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    UINT count = D3D9VertexCount(kind, primitiveCount);
    Record("DrawPrimitiveUP", {kind, primitiveCount, (DWORD_PTR)vertices, stride}, vertices,
           vertices ? (size_t)count * stride : 0);
    if (!vertices) {
        D3D9Fail("DrawPrimitiveUP: no vertices");
        return D3DERR_INVALIDCALL;
    }
    const D3D9VertexLayout* layout = CheckLayout(state.fvf, stride, "DrawPrimitiveUP");
    if (!layout)
        return D3DERR_INVALIDCALL;
    // As on the platform, a draw from user memory leaves stream 0 unset.
    Rebind<IDirect3DVertexBuffer9>(state.stream, nullptr);
    // Cleared along with the buffer, so GetStreamSource reports a wholly empty stream and
    // DrawPrimitive is refused until a new one is set.
    state.streamOffset = state.streamStride = 0;
    D3D9DrawCall call;
    call.type = kind;
    call.primitiveCount = primitiveCount;
    call.fvf = state.fvf;
    call.layout = layout;
    call.stride = stride;
    // Stands in for a vertex buffer, so no upload by version takes place; the vertices are handed
    // over with the draw itself.
    call.vertexMemory = (const BYTE*)vertices;
    call.vertexCount = count;
    return Draw(call, "DrawPrimitiveUP");
}

// Indices and vertices both come from the caller's memory. The index range is found early because
// the record needs to know how many vertices to copy.
HRESULT D3D9Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE kind, UINT minVertexIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    UINT indexCount = D3D9VertexCount(kind, primitiveCount);
    uint32_t low = 0, high = 0;
    bool formatOk = indexFormat == D3DFMT_INDEX16 || indexFormat == D3DFMT_INDEX32;
    // This runs before the arguments are refused, so it has its own test for missing indices or an
    // unknown format; the range then stays 0 to 0.
    if (indexData && formatOk && indexCount > 0)
        IndexRange((const BYTE*)indexData, indexFormat, indexCount, low, high);
    size_t vertexBytes = vertices ? (size_t)std::max<uint64_t>(high + 1, minVertexIndex + numVertices) * stride : 0;
    Record("DrawIndexedPrimitiveUP", {kind, minVertexIndex, numVertices, primitiveCount, indexFormat, stride},
           vertices, vertexBytes);
    if (!indexData || !vertices || !formatOk) {
        D3D9Fail("DrawIndexedPrimitiveUP: needs indices of 16 or 32 bits and vertices");
        return D3DERR_INVALIDCALL;
    }
    const D3D9VertexLayout* layout = CheckLayout(state.fvf, stride, "DrawIndexedPrimitiveUP");
    if (!layout)
        return D3DERR_INVALIDCALL;
    // The caller's stated range is held to here: with a minimum of 4 and 4 vertices, indices 4 to
    // 7 pass while 3 or 8 is refused.
    if (indexCount > 0 && (high < minVertexIndex || high >= (uint64_t)minVertexIndex + numVertices ||
                           low < minVertexIndex)) {
        D3D9Fail("DrawIndexedPrimitiveUP: indices %u..%u lie outside vertices %u..%u", low, high, minVertexIndex,
                 minVertexIndex + numVertices - 1);
        return D3DERR_INVALIDCALL;
    }
    // Both bindings are emptied after such a draw, the index buffer too, where DrawPrimitiveUP
    // empties just the stream.
    Rebind<IDirect3DVertexBuffer9>(state.stream, nullptr);
    state.streamOffset = state.streamStride = 0;
    Rebind<IDirect3DIndexBuffer9>(state.indices, nullptr);
    D3D9DrawCall call;
    call.type = kind;
    call.primitiveCount = primitiveCount;
    call.fvf = state.fvf;
    call.layout = layout;
    call.stride = stride;
    call.vertexMemory = (const BYTE*)vertices;
    // Counted from the start of the memory and not from minVertexIndex, because the indices count
    // from there as well.
    call.vertexCount = high + 1;
    call.indexed = true;
    call.indexMemory = indexData;
    call.indexFormat = indexFormat;
    call.indexCount = indexCount;
    return Draw(call, "DrawIndexedPrimitiveUP");
}

HRESULT D3D9Device::SetFVF(DWORD fvf)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetFVF", {fvf});
    // Filled only to find out whether the format can be decoded; the draw gets its layout from
    // CheckLayout.
    D3D9VertexLayout layout;
    if (fvf != 0 && !D3D9DecodeFVF(fvf, layout)) {
        D3D9Fail("SetFVF: 0x%x is not a vertex format", fvf);
        return D3DERR_INVALIDCALL;
    }
    // No dirty flag is raised: every draw call carries the format with it. Zero is accepted and
    // leaves no format set, which draws then refuse.
    Target().fvf = fvf;
    if (recordingMask)
        recordingMask->fvf = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetFVF(DWORD* fvf)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = state.fvf;
    return D3D_OK;
}

HRESULT D3D9Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateVertexShader", {});
    D3D9VertexShader* made = nullptr;
    // Passing null on when the caller gave no output lets MakeShader refuse the call in one place.
    // Otherwise the result passes through a local of the implementing class, which is null after a
    // failure.
    HRESULT result = MakeShader(function, false, Link(), shader ? &made : nullptr,
                                [this](D3D9ShaderData& data) { return BackendCreateShader(data); });
    if (shader)
        *shader = made;
    return result;
}

HRESULT D3D9Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetVertexShader", {(DWORD_PTR)shader});
    // A recorded shader goes into the block's interface slot through Rebind, while the live slot
    // below has the implementing type and uses Bind.
    if (recordingBlock) {
        Rebind(recordingBlock->vertexShader, shader);
        recordingMask->vertexShader = true;
        return D3D_OK;
    }
    Bind(vertexShader, shader);
    // The fixed-function transforms are sent again once the shader is gone.
    transformsDirty = lightsDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetVertexShader(IDirect3DVertexShader9** shader)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Gives the live shader, even while a block is recording another.
    return GetBound(vertexShader, shader);
}

HRESULT D3D9Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreatePixelShader", {});
    D3D9PixelShader* made = nullptr;
    HRESULT result = MakeShader(function, true, Link(), shader ? &made : nullptr,
                                [this](D3D9ShaderData& data) { return BackendCreateShader(data); });
    if (shader)
        *shader = made;
    return result;
}

HRESULT D3D9Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetPixelShader", {(DWORD_PTR)shader});
    if (recordingBlock) {
        Rebind(recordingBlock->pixelShader, shader);
        recordingMask->pixelShader = true;
        return D3D_OK;
    }
    // With or without a shader the texture stages have to be set up anew, because the shader takes
    // their place.
    Bind(pixelShader, shader);
    stagesDirty = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetPixelShader(IDirect3DPixelShader9** shader)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return GetBound(pixelShader, shader);
}

// While a state block records, the registers go into the block, with their mask bits.
#define D3D9_SHADER_CONSTANTS(Kind, registers, kind)                                                               \
    HRESULT D3D9Device::Set##Kind##ShaderConstantF(UINT start, const float* data, UINT count)                       \
    {                                                                                                              \
        std::lock_guard<std::recursive_mutex> guard(mutex);                                                        \
        Record("Set" #Kind "ShaderConstantF", {start, count}, data, data ? count * 4 * sizeof(float) : 0);         \
        D3D9ShaderRegisters& target = recordingBlock ? recordingBlock->registers : registers;                      \
        HRESULT result = target.SetF(start, data, count);                                                          \
        if (SUCCEEDED(result) && recordingMask)                                                                    \
            for (UINT i = 0; i < count; ++i)                                                                       \
                recordingMask->kind##Floats.set(start + i);                                                        \
        return result;                                                                                             \
    }                                                                                                              \
    HRESULT D3D9Device::Get##Kind##ShaderConstantF(UINT start, float* data, UINT count)                             \
    {                                                                                                              \
        std::lock_guard<std::recursive_mutex> guard(mutex);                                                        \
        return registers.GetF(start, data, count);                                                                 \
    }                                                                                                              \
    HRESULT D3D9Device::Set##Kind##ShaderConstantI(UINT start, const int* data, UINT count)                         \
    {                                                                                                              \
        std::lock_guard<std::recursive_mutex> guard(mutex);                                                        \
        Record("Set" #Kind "ShaderConstantI", {start, count}, data, data ? count * 4 * sizeof(int) : 0);           \
        D3D9ShaderRegisters& target = recordingBlock ? recordingBlock->registers : registers;                      \
        HRESULT result = target.SetI(start, data, count);                                                          \
        if (SUCCEEDED(result) && recordingMask)                                                                    \
            for (UINT i = 0; i < count; ++i)                                                                       \
                recordingMask->kind##Ints.set(start + i);                                                          \
        return result;                                                                                             \
    }                                                                                                              \
    HRESULT D3D9Device::Get##Kind##ShaderConstantI(UINT start, int* data, UINT count)                               \
    {                                                                                                              \
        std::lock_guard<std::recursive_mutex> guard(mutex);                                                        \
        return registers.GetI(start, data, count);                                                                 \
    }                                                                                                              \
    HRESULT D3D9Device::Set##Kind##ShaderConstantB(UINT start, const BOOL* data, UINT count)                        \
    {                                                                                                              \
        std::lock_guard<std::recursive_mutex> guard(mutex);                                                        \
        Record("Set" #Kind "ShaderConstantB", {start, count}, data, data ? count * sizeof(BOOL) : 0);              \
        D3D9ShaderRegisters& target = recordingBlock ? recordingBlock->registers : registers;                      \
        HRESULT result = target.SetB(start, data, count);                                                          \
        if (SUCCEEDED(result) && recordingMask)                                                                    \
            for (UINT i = 0; i < count; ++i)                                                                       \
                recordingMask->kind##Bools.set(start + i);                                                         \
        return result;                                                                                             \
    }                                                                                                              \
    HRESULT D3D9Device::Get##Kind##ShaderConstantB(UINT start, BOOL* data, UINT count)                              \
    {                                                                                                              \
        std::lock_guard<std::recursive_mutex> guard(mutex);                                                        \
        return registers.GetB(start, data, count);                                                                 \
    }

// Generates setters and getters for the float, integer and boolean registers. A setter writes
// first and marks the mask only on success, so refused ranges leave no bits behind. Two float
// registers from 10 copy 2 * 4 * 4 = 32 bytes into the record and mark bits 10 and 11. Getters
// read the live registers even during a recording.
D3D9_SHADER_CONSTANTS(Vertex, vertexConstants, vertex)
D3D9_SHADER_CONSTANTS(Pixel, pixelConstants, pixel)
#undef D3D9_SHADER_CONSTANTS

HRESULT D3D9Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetStreamSource", {stream, (DWORD_PTR)buffer, offset, stride});
    // With one stream available, the state needs a single buffer slot, and DrawPrimitive reads
    // just that one.
    if (stream != 0) {
        D3D9Fail("SetStreamSource: only stream 0 is available");
        return D3DERR_INVALIDCALL;
    }
    D3D9State& target = Target();
    // Buffer, offset and stride belong together and share one mask bit. None of them is compared
    // with the vertex format or the buffer's size here; the draw does that with the values then in
    // force.
    Rebind(target.stream, buffer);
    target.streamOffset = offset;
    target.streamStride = stride;
    if (recordingMask)
        recordingMask->stream = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // All three outputs are required, so none is written when any is missing.
    if (stream != 0 || !buffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    *buffer = state.stream;
    if (*buffer)
        (*buffer)->AddRef();
    *offset = state.streamOffset;
    *stride = state.streamStride;
    return D3D_OK;
}

HRESULT D3D9Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetIndices", {(DWORD_PTR)buffer});
    // No dirty flag is needed, as a draw takes the index buffer from the state each time. Null
    // empties the slot, and DrawIndexedPrimitive is then refused.
    Rebind(Target().indices, buffer);
    if (recordingMask)
        recordingMask->indices = true;
    return D3D_OK;
}

HRESULT D3D9Device::GetIndices(IDirect3DIndexBuffer9** buffer)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = state.indices;
    if (*buffer)
        (*buffer)->AddRef();
    return D3D_OK;
}

// Tells every device on the window about its new state. The registry stays locked during the loop,
// and a device has to leave the registry before it is deleted, so none can vanish while it is
// being told.
void D3D9SetWindowState(HWND window, bool minimised, bool active)
{
    std::lock_guard<std::mutex> guard(registryMutex);
    for (D3D9Device* device : registry)
        if (device->Window() == window)
            device->SetWindowState(minimised, active);
}

// Gives null for a null pointer and for a device of some other class, which lets the helpers below
// answer for both without failing.
static D3D9Device* AsDevice(IDirect3DDevice9* device)
{
    return dynamic_cast<D3D9Device*>(device);
}

bool D3D9IsRecordingDevice(IDirect3DDevice9* device)
{
    D3D9Device* d = AsDevice(device);
    return d && d->Records();
}

// The list is empty for a foreign device as well as for one that has recorded nothing;
// D3D9IsRecordingDevice tells the difference.
std::vector<D3D9RecordedCall> D3D9GetRecordedCalls(IDirect3DDevice9* device)
{
    D3D9Device* d = AsDevice(device);
    return d ? d->RecordedCalls() : std::vector<D3D9RecordedCall>{};
}

std::vector<D3D9RecordedCall> D3D9GetRecordedCalls(IDirect3DDevice9* device, const std::string& name)
{
    std::vector<D3D9RecordedCall> named;
    // Walks a temporary copy of the record, so moving the matching calls out of it leaves the
    // device's own list whole.
    for (auto& call : D3D9GetRecordedCalls(device))
        if (call.name == name)
            named.push_back(std::move(call));
    return named;
}

void D3D9ClearRecordedCalls(IDirect3DDevice9* device)
{
    if (D3D9Device* d = AsDevice(device))
        d->ClearRecordedCalls();
}

// Writes a call as its name with the arguments in brackets; the copied data is left out.
std::string D3D9FormatCall(const D3D9RecordedCall& call)
{
    std::string text = call.name + "(";
    char number[32];
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i)
            text += ", ";
        // Small values print in decimal and the rest in hexadecimal, where pointers and float bits
        // read better: 65535 stays 65535, 65536 becomes 0x10000.
        if (call.args[i] < 0x10000)
            snprintf(number, sizeof(number), "%lu", (unsigned long)call.args[i]);
        else
            snprintf(number, sizeof(number), "0x%lx", (unsigned long)call.args[i]);
        text += number;
    }
    return text + ")";
}

// Puts a device into the lost state on request, so a program's recovery through
// TestCooperativeLevel and Reset can be exercised without a real loss.
HRESULT D3D9LoseDevice(IDirect3DDevice9* device)
{
    D3D9Device* d = AsDevice(device);
    if (!d)
        return D3DERR_INVALIDCALL;
    d->LoseDevice();
    return D3D_OK;
}
