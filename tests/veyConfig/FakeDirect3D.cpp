/*
 * Answers Direct3D 9 queries from a FakeMachine held by reference, so a change the test makes
 * between two calls shows in the next answer. A factory call makes a FakeDirect3D, whose queries
 * check the adapter index, and the device type where one is given, before looking anything up in
 * the machine. CreateDevice logs the request there and, if the machine accepts it, hands out a
 * FakeDevice. Both objects raise counters in the machine when built and lower them at their last
 * Release, which lets a test find leaked references. The machine must therefore outlive every
 * interface, device and factory made from it.
 */
#include "tests/veyConfig/FakeDirect3D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace VEY {
namespace Test {

namespace {

// The pairing is one way: a back buffer may add alpha to the display format, but a format with
// alpha is no display format. X8R8G8B8 with A8R8G8B8 gives true; the same two swapped fall to the
// default and give false.
bool Presents(D3DFORMAT display, D3DFORMAT backBuffer)
{
    switch (display) {
    case D3DFMT_X8R8G8B8: return backBuffer == D3DFMT_X8R8G8B8 || backBuffer == D3DFMT_A8R8G8B8;
    case D3DFMT_X1R5G5B5: return backBuffer == D3DFMT_X1R5G5B5 || backBuffer == D3DFMT_A1R5G5B5;
    case D3DFMT_R5G6B5: return backBuffer == D3DFMT_R5G6B5;
    default: return false;
    }
}

// Only what the tool calls does anything; the device it hands out does nothing else.
class FakeDevice final : public IDirect3DDevice9 {
public:
    // The device keeps a reference to the machine and none to the interface that made it, so the
    // two can be released in either order.
    explicit FakeDevice(FakeMachine& machine) : machine(machine) { ++machine.devicesAlive; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The count is copied to a local because refs is gone once the object has deleted itself,
        // and the return value is still needed.
        ULONG left = --refs;
        if (left == 0) {
            // Must come before the delete, since machine is reached through this object.
            --machine.devicesAlive;
            delete this;
        }
        return left;
    }
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override { return 0; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    // From here on the calls fail without touching their out parameters, so a caller must check
    // the result before reading them.
    HRESULT GetDirect3D(IDirect3D9**) override { return E_FAIL; }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return E_FAIL; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_FAIL; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_FAIL; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return E_FAIL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return E_FAIL; }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return E_FAIL; }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override { return E_FAIL; }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override { return E_FAIL; }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override { return E_FAIL; }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override { return E_FAIL; }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return E_FAIL; }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return E_FAIL; }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override { return E_FAIL; }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return E_FAIL; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override { return E_FAIL; }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return E_FAIL; }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return E_FAIL; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return E_FAIL; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return E_FAIL; }
    HRESULT BeginScene() override { return E_FAIL; }
    HRESULT EndScene() override { return E_FAIL; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return E_FAIL; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_FAIL; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_FAIL; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_FAIL; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return E_FAIL; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return E_FAIL; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return E_FAIL; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return E_FAIL; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return E_FAIL; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return E_FAIL; }
    HRESULT LightEnable(DWORD, BOOL) override { return E_FAIL; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_FAIL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_FAIL; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_FAIL; }
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override { return E_FAIL; }
    HRESULT BeginStateBlock() override { return E_FAIL; }
    HRESULT EndStateBlock(IDirect3DStateBlock9**) override { return E_FAIL; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return E_FAIL; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return E_FAIL; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return E_FAIL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return E_FAIL; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return E_FAIL; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return E_FAIL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return E_FAIL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return E_FAIL; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return E_FAIL; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override { return E_FAIL; }
    HRESULT SetFVF(DWORD) override { return E_FAIL; }
    HRESULT GetFVF(DWORD*) override { return E_FAIL; }
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return E_FAIL; }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return E_FAIL; }
    HRESULT GetVertexShader(IDirect3DVertexShader9**) override { return E_FAIL; }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return E_FAIL; }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return E_FAIL; }
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override { return E_FAIL; }
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override { return E_FAIL; }
    HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override { return E_FAIL; }
    HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override { return E_FAIL; }
    HRESULT GetVertexShaderConstantI(UINT, int*, UINT) override { return E_FAIL; }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return E_FAIL; }
    HRESULT GetVertexShaderConstantB(UINT, BOOL*, UINT) override { return E_FAIL; }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override { return E_FAIL; }
    HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override { return E_FAIL; }
    HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override { return E_FAIL; }
    HRESULT GetPixelShaderConstantI(UINT, int*, UINT) override { return E_FAIL; }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return E_FAIL; }
    HRESULT GetPixelShaderConstantB(UINT, BOOL*, UINT) override { return E_FAIL; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return E_FAIL; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return E_FAIL; }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return E_FAIL; }
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return E_FAIL; }
    HRESULT ValidateDevice(DWORD*) override { return E_FAIL; }

private:
    FakeMachine& machine;
    // Starts at one, the reference the caller of CreateDevice owns; a single Release with no
    // AddRef destroys the device.
    ULONG refs = 1;
};

class FakeDirect3D final : public IDirect3D9 {
public:
    explicit FakeDirect3D(FakeMachine& machine) : machine(machine)
    {
        // created only ever goes up, while alive drops again at the last Release. After one
        // interface is made and released, created is 1 and alive is 0.
        ++machine.created;
        ++machine.alive;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG left = --refs;
        if (left == 0) {
            --machine.alive;
            delete this;
        }
        return left;
    }
    UINT GetAdapterCount() override { return (UINT)machine.adapters.size(); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override
    {
        if (!Valid(adapter) || !id)
            return D3DERR_INVALIDCALL;
        // Clears the fields that are not filled in, so driver name, version and ids read as zero
        // rather than as stack contents.
        std::memset(id, 0, sizeof(*id));
        // Bounded by the size of the array: a longer description is cut and still ends in a null
        // character.
        std::snprintf(id->Description, sizeof(id->Description), "%s", machine.adapters[adapter].description.c_str());
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        // Zero stands both for an adapter that does not exist and for a format without modes, so a
        // loop up to the count simply does not run.
        return Valid(adapter) ? (UINT)ModesOf(adapter, format).size() : 0;
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        // Valid has to be tested first because ModesOf indexes the adapters unchecked. With
        // StandardAdapter, X1R5G5B5 has three modes: index 2 gives 1600 x 1200 and index 3 is
        // refused. A format without modes refuses index 0 too.
        if (!Valid(adapter) || !mode || index >= ModesOf(adapter, format).size())
            return D3DERR_INVALIDCALL;
        *mode = ModesOf(adapter, format)[index];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (!Valid(adapter) || !mode)
            return D3DERR_INVALIDCALL;
        *mode = machine.adapters[adapter].desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                            BOOL windowed) override
    {
        // Also guards the adapter index used just below.
        if (!HasType(adapter, type))
            return D3DERR_NOTAVAILABLE;
        // A window shares the desktop's format, so another display format is refused here before
        // the pair is looked at. With the default X8R8G8B8 desktop, X1R5G5B5 passes only full
        // screen, unless the test turns the flag off.
        if (windowed && machine.windowedNeedsDesktopFormat && display != machine.adapters[adapter].desktop.Format)
            return D3DERR_NOTAVAILABLE;
        return Presents(display, backBuffer) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT format) override
    {
        if (!HasType(adapter, type))
            return D3DERR_NOTAVAILABLE;
        // Usage alone picks the list; the adapter format and resource type are ignored. With the
        // default lists, D16 is accepted with the depth stencil usage and refused without it.
        const std::vector<D3DFORMAT>& offered =
            (usage & D3DUSAGE_DEPTHSTENCIL) ? machine.depthFormats : machine.textureFormats;
        return std::find(offered.begin(), offered.end(), format) != offered.end() ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surface, BOOL,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* levels) override
    {
        // Zeroed before any check, so a refused query leaves 0 and not an old value. The pointer
        // is optional.
        if (levels)
            *levels = 0;
        if (!HasType(adapter, type))
            return D3DERR_NOTAVAILABLE;
        // D3DMULTISAMPLE_NONE gets no special treatment: it too needs an entry for the surface
        // format. The windowed flag plays no part.
        auto found = machine.multiSample.find({(int)multiSample, surface});
        if (found == machine.multiSample.end())
            return D3DERR_NOTAVAILABLE;
        if (levels)
            *levels = found->second;
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        // HasType has confirmed the entry, so the at() below cannot throw.
        if (!HasType(adapter, type) || !caps)
            return D3DERR_NOTAVAILABLE;
        *caps = machine.adapters[adapter].caps.at(type);
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        *device = nullptr;
        // Logged before the checks, so refused attempts are in the list as well and a test can
        // follow the order of a caller's fallbacks. The parameters are copied as they were passed
        // in.
        machine.requests.push_back({adapter, type, window, behaviour, *parameters});
        // The flags are compared as a whole, not bit by bit: with the default setting, hardware
        // vertex processing combined with the pure device flag is refused. The out pointer is then
        // already null.
        if (!HasType(adapter, type) || behaviour != machine.acceptedBehaviour)
            return D3DERR_NOTAVAILABLE;
        *device = new FakeDevice(machine);
        return D3D_OK;
    }

private:
    // The index is unsigned, so the upper bound is enough; a machine without adapters refuses
    // index 0.
    bool Valid(UINT adapter) const { return adapter < machine.adapters.size(); }
    bool HasType(UINT adapter, D3DDEVTYPE type) const
    {
        // Uses count because operator[] would insert the missing type and make it exist from then
        // on.
        return Valid(adapter) && machine.adapters[adapter].caps.count(type) != 0;
    }
    // The adapter must already be valid. The result refers into the machine's own map, so it holds
    // only until the test changes that adapter's modes.
    const std::vector<D3DDISPLAYMODE>& ModesOf(UINT adapter, D3DFORMAT format)
    {
        // Static so that the reference returned for an unknown format outlives the call.
        static const std::vector<D3DDISPLAYMODE> none;
        auto found = machine.adapters[adapter].modes.find(format);
        return found == machine.adapters[adapter].modes.end() ? none : found->second;
    }

    FakeMachine& machine;
    ULONG refs = 1;
};

} // namespace

// Whatever is not set here is zero. A test can take these caps and lower one field to see how that
// single shortfall is handled.
D3DCAPS9 GoodCaps()
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    caps.MaxPointSize = 64.0f;
    caps.MaxActiveLights = 8;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
    caps.MaxPrimitiveCount = 65535;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_ALPHA;
    return caps;
}

// Offers the HAL and reference types, so a software device is refused. The desktop keeps its
// default of 1280 x 1024 at 60 Hz in X8R8G8B8.
FakeAdapter StandardAdapter(const std::string& description)
{
    FakeAdapter adapter;
    adapter.description = description;
    adapter.caps[D3DDEVTYPE_HAL] = GoodCaps();
    adapter.caps[D3DDEVTYPE_REF] = GoodCaps();
    // The format is stored in each mode as well as being the map key; passing the same constant
    // for both keeps them in agreement.
    auto mode = [](UINT w, UINT h, UINT hz, D3DFORMAT f) { return D3DDISPLAYMODE{w, h, hz, f}; };
    const D3DFORMAT x8 = D3DFMT_X8R8G8B8, x1 = D3DFMT_X1R5G5B5;
    // Indices 1, 3, 4 and 6 are listed; 1024 x 768 at 85 Hz is preferred.
    adapter.modes[x8] = {mode(640, 480, 60, x8),   mode(800, 600, 60, x8),   mode(1024, 768, 50, x8),
                         mode(1024, 768, 60, x8),  mode(1024, 768, 85, x8),  mode(1152, 864, 75, x8),
                         mode(1280, 1024, 60, x8)};
    // Only 800 x 600 and 1600 x 1200: the same list positions name other modes than above.
    adapter.modes[x1] = {mode(800, 600, 60, x1), mode(800, 600, 75, x1), mode(1600, 1200, 60, x1)};
    return adapter;
}

IDirect3D9* CreateFakeDirect3D(FakeMachine& machine)
{
    // Returns before anything is built, so a failed attempt does not count in created.
    if (machine.failCreate)
        return nullptr;
    // The caller owns the first reference and must release it.
    return new FakeDirect3D(machine);
}

Direct3DFactory FakeFactory(FakeMachine& machine)
{
    // Captures the machine by reference, so failCreate is read at each call and can be switched
    // after the factory was handed over. Each successful call makes a separate interface.
    return [&machine] { return CreateFakeDirect3D(machine); };
}

} // namespace Test
} // namespace VEY
