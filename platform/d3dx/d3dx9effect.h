#pragma once
// D3DX effects in their standard text form: HLSL globals and functions, and techniques made
// of passes, each pass a list of state assignments:
//
//   float4x4 WorldViewProj;
//   float4 Tint = {1, 1, 1, 1};
//   texture Skin;
//   sampler2D Base = sampler_state { Texture = <Skin>; MinFilter = Linear; AddressU = Clamp; };
//   struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
//   Out VS(float4 p : POSITION, float2 uv : TEXCOORD0) { ... }
//   float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Base, uv) * Tint; }
//   technique Glow
//   {
//       pass Base
//       {
//           VertexShader = compile vs_2_0 VS();
//           PixelShader = compile ps_2_0 PS();
//           AlphaBlendEnable = true;
//           SrcBlend = SrcAlpha;
//           ColorOp[1] = Modulate2x;
//           MinFilter[3] = Linear;
//       }
//   }
//
// A shader is `compile PROFILE ENTRY()`, `asm { ... }` (shader assembly) or NULL (the fixed
// function half). States are named as the D3DRS_, D3DTSS_ and D3DSAMP_ names without their
// prefix, stage and sampler states with an index in brackets (0 without one); values are
// the names of the state's values without their prefix (or with it), numbers, TRUE/FALSE,
// names joined with '|', or a parameter in angle brackets or parentheses. Texture[n] takes a
// texture parameter. Names match without regard to case.
//
// The globals are the effect's parameters; set through the effect, their values reach the
// registers the compiled shaders read them from at BeginPass and CommitChanges.
// Begin saves the states its technique's passes set (and the shaders) unless given
// D3DXFX_DONOTSAVESTATE, and End puts them back.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9core.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9shader.h"

typedef LPCSTR D3DXHANDLE;

constexpr DWORD D3DXFX_DONOTSAVESTATE = 1u << 0;

struct D3DXEFFECT_DESC {
    LPCSTR Creator;
    UINT Parameters;
    UINT Techniques;
    UINT Functions;
};

struct D3DXTECHNIQUE_DESC {
    LPCSTR Name;
    UINT Passes;
    UINT Annotations;
};

// Effect pools are accepted and not used.
struct ID3DXEffectPool;

struct ID3DXEffect {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
    // Null when there is no such technique.
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
    // The first technique is current after creation.
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    // Parameters: a global by name (null when there is none); no parameter has a parent.
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
    virtual HRESULT SetValue(D3DXHANDLE parameter, LPCVOID data, UINT bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    // The matrix as the engine keeps it (rows); a column_major global takes its columns.
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE parameter, FLOAT* values, UINT count) = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

protected:
    virtual ~ID3DXEffect() = default;
};
typedef ID3DXEffect* LPD3DXEFFECT;

// Include handlers are not used. Errors gets the messages, one a line, naming the line of
// the file they are about.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                                  ID3DXBuffer** errors);
