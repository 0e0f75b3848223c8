/*
 * Holds one D3DX effect and forwards technique and pass calls to it. Load replaces the effect
 * through the engine's device, and a null pointer is the shared sign that nothing is loaded. The
 * pass count is that of the latest Begin, and Release resets it.
 */
#include "vey/graphics/veyEffect.h"

#include "vey/core/veyEngine.h"

#include <string>

namespace VEY {

veyEffect::veyEffect(veyEngine* engineValue) : engine(engineValue) {}

veyEffect::~veyEffect()
{
    Release();
}

void veyEffect::Release()
{
    if (effect)
        effect->Release();
    effect = nullptr;
    passCount = 0;
}

HRESULT veyEffect::Load(const char* fileName)
{
    // The old effect goes before the new file is tried, so a failed load leaves none.
    Release();
    if (!engine || !engine->GetDevice())
        return E_FAIL;
    ID3DXBuffer* errors = nullptr;
    HRESULT result =
        D3DXCreateEffectFromFileA(engine->GetDevice(), fileName, nullptr, nullptr, 0, nullptr, &effect, &errors);
    if (FAILED(result) || !effect) {
        std::string why = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        engine->GetLog().AddLine("<font color=\"red\">Effect " + veyHtmlLog::Escape(fileName ? fileName : "") +
                                 " refused: " + veyHtmlLog::Escape(why) + "</font>");
        if (errors)
            errors->Release();
        effect = nullptr;
        return E_FAIL;
    }
    // A successful compile can also return messages, and that buffer is the caller's to release.
    if (errors)
        errors->Release();
    return S_OK;
}

HRESULT veyEffect::SetTechnique(const char* name)
{
    if (!effect)
        return E_FAIL;
    return effect->SetTechnique(effect->GetTechniqueByName(name));
}

UINT veyEffect::Begin(DWORD flags)
{
    // Cleared first, so a failed Begin does not leave the previous count behind.
    passCount = 0;
    if (!effect)
        return 0;
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, flags)))
        return 0;
    passCount = passes;
    return passes;
}

HRESULT veyEffect::BeginPass(UINT pass)
{
    return effect ? effect->BeginPass(pass) : E_FAIL;
}

HRESULT veyEffect::EndPass()
{
    return effect ? effect->EndPass() : E_FAIL;
}

HRESULT veyEffect::CommitChanges()
{
    return effect ? effect->CommitChanges() : E_FAIL;
}

HRESULT veyEffect::End()
{
    return effect ? effect->End() : E_FAIL;
}

} // namespace VEY
