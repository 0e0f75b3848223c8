/*
 * Implements reference-counted GLSL program objects and the device calls that create and bind
 * them. Creation compiles at once only on the rendering thread; on another thread it succeeds with
 * the program still uncompiled. Binding swaps the reference the device holds and marks the
 * fixed-function state dirty. The free functions at the end find the concrete device by
 * dynamic_cast and refuse one of another type.
 */
#include "platform/d3d9/d3d9Local.h"

// A null source is stored as "", so hasVertex and hasFragment are what still tells an absent stage
// from an empty one.
D3D9Program::D3D9Program(std::shared_ptr<D3D9DeviceLink> linkValue, const char* vertex, const char* fragment)
    : hasVertex(vertex != nullptr), hasFragment(fragment != nullptr), vertexSource(vertex ? vertex : ""),
      fragmentSource(fragment ? fragment : ""), link(std::move(linkValue))
{
}

D3D9Program::~D3D9Program()
{
    // The GL name is queued on the link, not deleted here. Retire ignores name 0, so a program
    // that has no GL object queues nothing.
    link->Retire(&D3D9DeviceLink::deadPrograms, gpu.name);
}

ULONG D3D9Program::AddRef()
{
    return ++refs;
}

ULONG D3D9Program::Release()
{
    ULONG left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT D3D9Device::CreateProgram(const char* vertexSource, const char* fragmentSource, IDirect3DProgram9** out)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("CreateProgram", {(DWORD_PTR)(vertexSource != nullptr), (DWORD_PTR)(fragmentSource != nullptr)});
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!vertexSource && !fragmentSource) {
        D3D9Fail("CreateProgram: a program needs a vertex or a fragment shader");
        return D3DERR_INVALIDCALL;
    }
    auto* made = new D3D9Program(Link(), vertexSource, fragmentSource);
    HRESULT result = OnRenderThread() ? BackendCompileProgram(*made) : D3D_OK;
    if (FAILED(result)) {
        made->Release();
        return result;
    }
    *out = made;
    return D3D_OK;
}

HRESULT D3D9Device::SetProgram(IDirect3DProgram9* value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    Record("SetProgram", {(DWORD_PTR)value});
    auto* next = static_cast<D3D9Program*>(value);
    // AddRef comes before the old program's Release: setting the current program again would
    // otherwise let its count reach zero and delete it while it is being set.
    if (next)
        next->AddRef();
    if (program)
        program->Release();
    program = next;
    // The fixed-function state is applied again once the program is gone.
    renderStatesDirty = stagesDirty = transformsDirty = lightsDirty = true;
    return D3D_OK;
}

HRESULT D3D9CreateProgram(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                          IDirect3DProgram9** program)
{
    auto* d = dynamic_cast<D3D9Device*>(device);
    if (!d) {
        if (program)
            *program = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return d->CreateProgram(vertexSource, fragmentSource, program);
}

HRESULT D3D9SetProgram(IDirect3DDevice9* device, IDirect3DProgram9* program)
{
    auto* d = dynamic_cast<D3D9Device*>(device);
    return d ? d->SetProgram(program) : D3DERR_INVALIDCALL;
}

IDirect3DProgram9* D3D9GetProgram(IDirect3DDevice9* device)
{
    auto* d = dynamic_cast<D3D9Device*>(device);
    return d ? d->CurrentProgram() : nullptr;
}
