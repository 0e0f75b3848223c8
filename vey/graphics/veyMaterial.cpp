/*
 * Holds the drawing state of a material and sends it to a Direct3D device. Apply binds the texture
 * layers first, then the material, then the state block. A block comes either from
 * CreateStateBlock or Capture, which take the device's present state, or from a BeginStateBlock
 * and EndStateBlock pair, which records the calls made in between. The one stateBlock pointer is
 * shared by all of these, and each object that holds it owns one reference.
 */
#include "vey/graphics/veyMaterial.h"

#include "vey/core/veyEngine.h"

namespace VEY {

namespace {

IDirect3DDevice9* DeviceOf(veyEngine* engine)
{
    return engine ? engine->GetDevice() : nullptr;
}

} // namespace

veyMaterial::veyMaterial()
{
    material.Diffuse = D3DCOLORVALUE{255.0f, 255.0f, 255.0f, 255.0f};
    material.Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 255.0f};
    material.Specular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 255.0f};
    material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 255.0f};
    material.Power = 0.0f;
    // The array has no initializer of its own; -1 is the value GetLayerCount takes as an unused
    // layer.
    for (int& layer : textures)
        layer = -1;
}

veyMaterial::~veyMaterial()
{
    ReleaseStateBlock();
}

veyMaterial::veyMaterial(const veyMaterial& other)
    : stateBlock(other.stateBlock), material(other.material), shininess(other.shininess), name(other.name)
{
    for (int i = 0; i < kLayers; ++i)
        textures[i] = other.textures[i];
    // Both objects release the block when destroyed, so the copy needs a reference of its own.
    if (stateBlock)
        stateBlock->AddRef();
}

veyMaterial& veyMaterial::operator=(const veyMaterial& other)
{
    // Without this test a self-assignment would null stateBlock in ReleaseStateBlock and then copy
    // that null back.
    if (this == &other)
        return *this;
    if (other.stateBlock)
        other.stateBlock->AddRef();
    ReleaseStateBlock();
    stateBlock = other.stateBlock;
    material = other.material;
    for (int i = 0; i < kLayers; ++i)
        textures[i] = other.textures[i];
    shininess = other.shininess;
    name = other.name;
    return *this;
}

HRESULT veyMaterial::Apply(veyEngine* engine)
{
    IDirect3DDevice9* device = DeviceOf(engine);
    if (!device)
        return E_FAIL;
    // Stages with an unused layer are set as well, with -1.
    for (int stage = 0; stage < kLayers; ++stage)
        engine->GetTextures().SetTexture(textures[stage], (DWORD)stage);
    device->SetMaterial(&material);
    // The block comes last, so the states it holds override what was set above.
    if (stateBlock)
        return stateBlock->Apply();
    return S_OK;
}

int veyMaterial::GetLayerCount() const
{
    // Counts up to the first gap: layers {5, -1, 7} give 1, and eight used layers give 8.
    for (int i = 0; i < kLayers; ++i) {
        if (textures[i] == -1)
            return i;
    }
    return kLayers;
}

HRESULT veyMaterial::CreateStateBlock(veyEngine* engine)
{
    IDirect3DDevice9* device = DeviceOf(engine);
    if (!device)
        return E_FAIL;
    // An existing block is kept with its old contents; Capture is the call that refreshes it.
    if (stateBlock)
        return S_OK;
    return device->CreateStateBlock(D3DSBT_ALL, &stateBlock);
}

HRESULT veyMaterial::Capture(veyEngine* engine)
{
    IDirect3DDevice9* device = DeviceOf(engine);
    if (!device)
        return E_FAIL;
    if (!stateBlock) {
        HRESULT result = device->CreateStateBlock(D3DSBT_ALL, &stateBlock);
        if (FAILED(result))
            return result;
    }
    return stateBlock->Capture();
}

HRESULT veyMaterial::BeginStateBlock(veyEngine* engine)
{
    IDirect3DDevice9* device = DeviceOf(engine);
    if (!device)
        return E_FAIL;
    return device->BeginStateBlock();
}

HRESULT veyMaterial::EndStateBlock(veyEngine* engine)
{
    IDirect3DDevice9* device = DeviceOf(engine);
    if (!device)
        return E_FAIL;
    IDirect3DStateBlock9* recorded = nullptr;
    HRESULT result = device->EndStateBlock(&recorded);
    if (FAILED(result))
        return result;
    // The old block is dropped only once recording has succeeded, so a failure leaves it in place.
    ReleaseStateBlock();
    stateBlock = recorded;
    return result;
}

HRESULT veyMaterial::ReleaseStateBlock()
{
    if (stateBlock) {
        stateBlock->Release();
        stateBlock = nullptr;
    }
    return S_OK;
}

} // namespace VEY
