#pragma once
// D3DX effects: techniques made of passes, each pass a set of device states and, where it
// asks for one, a GLSL program (platform/d3d9/d3d9Programs.h).
//
// Effect files are text in a format of our own; HLSL effects are refused with a logged
// error. The format, line by line (words separated by spaces or tabs):
//
//   vey-effect 1                    the first line that is not blank or a comment
//   # comment                       blank lines and lines starting with '#' are skipped
//
//   program NAME                    a GLSL program, then one or both of its shaders:
//   vertex                            a vertex shader: the lines after "vertex" up to a
//     ... GLSL ...                    line "end", taken as they are
//   end
//   fragment                          a fragment shader, the same way
//     ... GLSL ...
//   end
//
//   technique NAME                  a technique; the passes below belong to it
//   pass NAME                       a pass of the technique above; the lines below set
//                                   what it does, in order:
//   renderstate STATE VALUE         a render state, the D3DRS_ name without its prefix
//   stage N STATE VALUE             a texture stage state (D3DTSS_), stage 0..7
//   sampler N STATE VALUE           a sampler state (D3DSAMP_), sampler 0..15
//   use NAME                        the pass draws with that program (defined anywhere)
//
// VALUE is a number (decimal, or hexadecimal after 0x; with a decimal point a float, as
// its bits), TRUE or FALSE, or a name of the state's values without its prefix
// (SRCALPHA for D3DBLEND_SRCALPHA, NONE for D3DCULL_NONE, LESSEQUAL, MODULATE, TEXTURE,
// LINEAR, CLAMP ...); names may be joined with '|' (TEXTURE|ALPHAREPLICATE). Names are
// matched without regard to case. A pass without "use" draws with the fixed-function
// pipeline.
//
// Example:
//   vey-effect 1
//   program Tint
//   fragment
//   uniform sampler2D stage0;
//   void main() { gl_FragColor = texture2D(stage0, gl_TexCoord[0].xy) * gl_Color; }
//   end
//   technique Glow
//   pass Base
//   renderstate ALPHABLENDENABLE TRUE
//   renderstate SRCBLEND SRCALPHA
//   renderstate DESTBLEND ONE
//   use Tint
//
// Begin saves the states its technique's passes set (and the program) unless given
// D3DXFX_DONOTSAVESTATE, and End puts them back.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9core.h"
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
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

protected:
    virtual ~ID3DXEffect() = default;
};
typedef ID3DXEffect* LPD3DXEFFECT;

// Defines and include handlers are not used: the format has neither. Errors gets the
// messages, one a line, naming the line of the file they are about.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                                  ID3DXBuffer** errors);
