/*
 * Turns shader source into bytecode, bytecode into a device shader object, and sets that object on
 * the device. An assemble or compile call fills the code buffer and the pixel flag; CreateFromCode
 * makes the object of that kind, and Apply and Remove choose the pixel or vertex stage by the same
 * flag. New code replaces only the buffer: existing shader objects stay until CreateFromCode gets
 * past its checks or Release runs.
 */
#include "vey/graphics/veyShader.h"

#include "vey/core/veyEngine.h"

#include <cstring>

namespace VEY {

veyShader::veyShader(veyEngine* engineValue) : engine(engineValue) {}

veyShader::~veyShader()
{
    Release();
}

void veyShader::ReleaseCode()
{
    if (code)
        code->Release();
    // Cleared so that Release followed by the destructor does not release the buffer twice.
    code = nullptr;
}

void veyShader::ReleaseShaders()
{
    if (pixelShader)
        pixelShader->Release();
    if (vertexShader)
        vertexShader->Release();
    pixelShader = nullptr;
    vertexShader = nullptr;
}

void veyShader::Release()
{
    ReleaseCode();
    ReleaseShaders();
}

// Assembly names its kind in its first line, so assembled code decides the pixel flag.
bool veyShader::Assembled(HRESULT result)
{
    // The size check comes before the first DWORD is read; on failure the pixel flag keeps its
    // earlier value.
    if (FAILED(result) || !code || code->GetBufferSize() < sizeof(DWORD))
        return false;
    DWORD version = *static_cast<const DWORD*>(code->GetBufferPointer());
    // The high word of the version token tells the kind: 0xFFFF0200 (ps_2_0) gives 0xFFFF,
    // 0xFFFE0200 (vs_2_0) gives 0xFFFE.
    pixel = (version >> 16) == 0xFFFFu;
    return true;
}

bool veyShader::AssembleFromFile(const char* fileName)
{
    // The call below overwrites the pointer, so the old buffer must go first or its reference
    // would leak.
    ReleaseCode();
    return Assembled(D3DXAssembleShaderFromFileA(fileName, nullptr, nullptr, flags, &code, nullptr));
}

bool veyShader::AssembleFromResource(UINT resourceId)
{
    ReleaseCode();
    return Assembled(D3DXAssembleShaderFromResourceA(nullptr, MAKEINTRESOURCEA(resourceId), nullptr, nullptr, flags,
                                                     &code, nullptr));
}

bool veyShader::AssembleFromString(const char* source)
{
    ReleaseCode();
    UINT length = source ? (UINT)std::strlen(source) : 0;
    return Assembled(D3DXAssembleShader(source, length, nullptr, nullptr, flags, &code, nullptr));
}

bool veyShader::CompileFromFile(const char* fileName, const char* entryPoint, bool pixelValue)
{
    ReleaseCode();
    // Set before the profile lookup, which depends on it; it stays changed even when compiling
    // fails.
    pixel = pixelValue;
    const char* profile = engine ? engine->GetShaderProfile(pixel) : nullptr;
    return SUCCEEDED(D3DXCompileShaderFromFileA(fileName, nullptr, nullptr, entryPoint, profile, flags, &code, nullptr,
                                                nullptr));
}

bool veyShader::CompileFromResource(UINT resourceId, const char* entryPoint, bool pixelValue)
{
    ReleaseCode();
    pixel = pixelValue;
    const char* profile = engine ? engine->GetShaderProfile(pixel) : nullptr;
    return SUCCEEDED(D3DXCompileShaderFromResourceA(nullptr, MAKEINTRESOURCEA(resourceId), nullptr, nullptr,
                                                    entryPoint, profile, flags, &code, nullptr, nullptr));
}

bool veyShader::CompileFromString(const char* source, const char* entryPoint, bool pixelValue)
{
    ReleaseCode();
    pixel = pixelValue;
    const char* profile = engine ? engine->GetShaderProfile(pixel) : nullptr;
    // A null source counts as length 0, since strlen must not be given null.
    UINT length = source ? (UINT)std::strlen(source) : 0;
    return SUCCEEDED(
        D3DXCompileShader(source, length, nullptr, nullptr, entryPoint, profile, flags, &code, nullptr, nullptr));
}

bool veyShader::CreateFromCode()
{
    if (!code || !engine || !engine->GetDevice())
        return false;
    // Both kinds are dropped, so at most one of the two pointers is set afterwards.
    ReleaseShaders();
    const DWORD* function = static_cast<const DWORD*>(code->GetBufferPointer());
    if (pixel)
        return SUCCEEDED(engine->GetDevice()->CreatePixelShader(function, &pixelShader));
    return SUCCEEDED(engine->GetDevice()->CreateVertexShader(function, &vertexShader));
}

bool veyShader::Apply()
{
    if ((!pixelShader && !vertexShader) || !engine || !engine->GetDevice())
        return false;
    if (pixel)
        return SUCCEEDED(engine->GetDevice()->SetPixelShader(pixelShader));
    return SUCCEEDED(engine->GetDevice()->SetVertexShader(vertexShader));
}

bool veyShader::Remove()
{
    // No shader object is needed here: the stage is cleared whichever shader was set on it.
    if (!engine || !engine->GetDevice())
        return false;
    if (pixel)
        return SUCCEEDED(engine->GetDevice()->SetPixelShader(nullptr));
    return SUCCEEDED(engine->GetDevice()->SetVertexShader(nullptr));
}

} // namespace VEY
