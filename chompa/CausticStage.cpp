#include "chompa/CausticStage.h"

HRESULT ApplyCausticStage(IDirect3DDevice9* device)
{
    if (!device)
        return E_FAIL;
    // Without the operation the stage keeps whatever it held before (disabled after a
    // reset), and the caustics never show.
    const struct {
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    } states[] = {
        {D3DTSS_TEXCOORDINDEX, 0},
        {D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {D3DTSS_COLORARG2, D3DTA_CURRENT},
        {D3DTSS_COLOROP, D3DTOP_ADD},
    };
    for (const auto& state : states) {
        HRESULT result = device->SetTextureStageState(kCausticStage, state.type, state.value);
        if (FAILED(result))
            return result;
    }
    return S_OK;
}
