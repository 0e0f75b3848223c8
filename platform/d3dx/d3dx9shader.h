#pragma once
// D3DX's shader profile queries, and its shader assembler and compiler.
//
// The device on this layer runs no Direct3D shader code, so shader assembly and HLSL are
// refused: every assemble and compile call fails with E_FAIL, one line on stderr and, where
// the caller asks for it, the same text in the error buffer. Programmable drawing goes
// through effect files of our own format with GLSL programs (d3dx9effect.h).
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

// Include handlers and constant tables are never called or made here.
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
