#pragma once
// What a mesh part is drawn with: a Direct3D material, up to eight texture layers (layer i
// on stage i), a name and optionally a state block applied after the material.
#include "platform/d3d9/d3d9.h"

#include <string>

namespace VEY {

class veyEngine;

class veyMaterial {
public:
    static constexpr int kLayers = 8;

    veyMaterial();
    ~veyMaterial();
    // A copy shares the state block, holding its own reference to it.
    veyMaterial(const veyMaterial& other);
    veyMaterial& operator=(const veyMaterial& other);

    // The state block's result when there is one, else 0.
    HRESULT Apply(veyEngine* engine);
    // The index of the first unused layer.
    int GetLayerCount() const;

    HRESULT CreateStateBlock(veyEngine* engine);
    HRESULT Capture(veyEngine* engine);
    HRESULT BeginStateBlock(veyEngine* engine);
    HRESULT EndStateBlock(veyEngine* engine);
    HRESULT ReleaseStateBlock();
    IDirect3DStateBlock9* GetStateBlock() const { return stateBlock; }

    // Owned (one reference); applied after the material when present.
    IDirect3DStateBlock9* stateBlock = nullptr;
    // Loaders fill it on Direct3D's 0..1 scale; the constructor's 255 saturate.
    D3DMATERIAL9 material{};
    int textures[kLayers];
    // From a 3DS material; not used when drawing.
    float shininess = 0.0f;
    std::string name;
};

} // namespace VEY
