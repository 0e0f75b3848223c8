#pragma once
// One vertex or pixel shader: assembled or compiled into code, made into the device's
// shader object and set on the device. The device of this platform runs no shader code,
// so assembling and compiling fail (programmable drawing goes through veyEffect).
#include "platform/d3dx/d3dx9.h"

namespace VEY {

class veyEngine;

class veyShader {
public:
    explicit veyShader(veyEngine* engine);
    ~veyShader();
    veyShader(const veyShader&) = delete;
    veyShader& operator=(const veyShader&) = delete;

    void SetFlags(DWORD value) { flags = value; }
    // These keep the pixel flag of the last compile.
    bool AssembleFromFile(const char* fileName);
    bool AssembleFromResource(UINT resourceId);
    bool AssembleFromString(const char* source);
    bool CompileFromFile(const char* fileName, const char* entryPoint, bool pixel);
    bool CompileFromResource(UINT resourceId, const char* entryPoint, bool pixel);
    bool CompileFromString(const char* source, const char* entryPoint, bool pixel);
    bool CreateFromCode();
    bool Apply();
    bool Remove();
    void Release();

    bool IsPixelShader() const { return pixel; }
    ID3DXBuffer* GetCode() const { return code; }

private:
    void ReleaseCode();
    void ReleaseShaders();

    veyEngine* engine;
    ID3DXBuffer* code = nullptr;
    DWORD flags = 0;
    bool pixel = false;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
};

} // namespace VEY
