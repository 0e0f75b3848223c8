#pragma once
// One effect loaded from an effect file, with the technique and pass calls the mesh
// renderers make: Begin(0), then for each pass BeginPass, the draws, EndPass; then End.
// Without an effect every call fails and Begin gives 0 passes, so a caller's pass loop
// does not run.
#include "platform/d3dx/d3dx9.h"

namespace VEY {

class veyEngine;

class veyEffect {
public:
    explicit veyEffect(veyEngine* engine);
    ~veyEffect();
    veyEffect(const veyEffect&) = delete;
    veyEffect& operator=(const veyEffect&) = delete;

    // 0 or E_FAIL; a refused file is named with the reason in the engine's log.
    HRESULT Load(const char* fileName);
    HRESULT SetTechnique(const char* name);
    // The number of passes of the current technique.
    UINT Begin(DWORD flags);
    UINT GetPassCount() const { return passCount; }
    HRESULT BeginPass(UINT pass);
    HRESULT EndPass();
    HRESULT CommitChanges();
    HRESULT End();

    ID3DXEffect* GetEffect() const { return effect; }
    void Release();

private:
    veyEngine* engine;
    ID3DXEffect* effect = nullptr;
    UINT passCount = 0;
};

} // namespace VEY
