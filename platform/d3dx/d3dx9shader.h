#pragma once
// D3DX's shader profile queries, and its shader assembler and compiler.
//
// Assembly (vs_1_1..vs_3_0, ps_1_1..ps_3_0) becomes Direct3D 9 token code (mojoshader's
// assembler). HLSL compiles with glslang's HLSL front end in its Direct3D 9 mode to SPIR-V
// and from there with SPIRV-Cross to GLSL 1.20; as there is no token code for it, the result
// is token code that carries the GLSL and its constant map in a comment (d3d9Shaders.h), which
// the device's CreateVertexShader/CreatePixelShader take like any other. Globals take float
// registers as Direct3D 9's compiler gives them: in order of declaration, only those the
// entry point reads, an explicit register(cN) kept; matrices column_major by default.
// Failures give E_FAIL, the messages in the error buffer and the first on stderr.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9core.h"

// The highest vertex or pixel shader profile the device's caps report ("vs_2_0",
// "ps_1_4", ...); null when the device has no shader of that kind.
LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device);

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};
typedef const D3DXMACRO* LPD3DXMACRO;

// Include handlers are not called and constant tables are not made here.
struct ID3DXInclude;
typedef ID3DXInclude* LPD3DXINCLUDE;
struct ID3DXConstantTable;
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

constexpr DWORD D3DXSHADER_DEBUG = 1u << 0;
constexpr DWORD D3DXSHADER_SKIPVALIDATION = 1u << 1;
constexpr DWORD D3DXSHADER_SKIPOPTIMIZATION = 1u << 2;
constexpr DWORD D3DXSHADER_PACKMATRIX_ROWMAJOR = 1u << 3;
constexpr DWORD D3DXSHADER_PACKMATRIX_COLUMNMAJOR = 1u << 4;

HRESULT D3DXAssembleShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                           ID3DXBuffer** shader, ID3DXBuffer** errors);
HRESULT D3DXAssembleShaderFromFileA(LPCSTR file, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors);
HRESULT D3DXAssembleShaderFromResourceA(HMODULE module, LPCSTR resource, const D3DXMACRO* defines,
                                        ID3DXInclude* include, DWORD flags, ID3DXBuffer** shader,
                                        ID3DXBuffer** errors);
HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                          LPCSTR function, LPCSTR profile, DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          ID3DXConstantTable** constants);
HRESULT D3DXCompileShaderFromFileA(LPCSTR file, const D3DXMACRO* defines, ID3DXInclude* include, LPCSTR function,
                                   LPCSTR profile, DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                                   ID3DXConstantTable** constants);
HRESULT D3DXCompileShaderFromResourceA(HMODULE module, LPCSTR resource, const D3DXMACRO* defines,
                                       ID3DXInclude* include, LPCSTR function, LPCSTR profile, DWORD flags,
                                       ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants);
