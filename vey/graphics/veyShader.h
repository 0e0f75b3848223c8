#pragma once
// One vertex or pixel shader: assembled or compiled into code, made into the device's
// shader object and set on the device.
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
    // Assembled code sets the pixel flag by the kind its first line names.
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
    bool Assembled(HRESULT result);
    void ReleaseShaders();

    veyEngine* engine;
    ID3DXBuffer* code = nullptr;
    DWORD flags = 0;
    bool pixel = false;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
};

} // namespace VEY
