#pragma once
// GLSL programs: this device's way to draw with programmable shading, as it runs no
// Direct3D shader byte code.
//
// While a program is set it takes the place of the fixed-function pipeline in every draw;
// a half it leaves out is the generated fixed-function one. Its vertex half reads
// gl_Vertex, gl_Normal, gl_Color, gl_MultiTexCoord0..7 from the vertex format and
// gl_ModelViewProjectionMatrix and the other matrices from the transforms (pre-transformed
// vertices come with a pixel projection); GL's built-in light, material and fog state is
// not fed. Its sampler uniforms named "stage0".."stage7" read the textures of those
// stages. GLSL 1.20 as OpenGL 2.1 takes it.
//
// A program is compiled at once when it is made on the rendering thread (its errors fail
// the creation, with the compiler's log on stderr), else at its first draw; a program that
// does not compile there draws nothing and says so once. The recording device records the
// calls and compiles nothing.
#include "platform/d3d9/d3d9.h"

struct IDirect3DProgram9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirect3DProgram9() = default;
};

// Either source may be null (that stage stays fixed-function), not both.
HRESULT D3D9CreateProgram(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                          IDirect3DProgram9** program);
// Null returns to the fixed-function pipeline. The device holds a reference while set.
HRESULT D3D9SetProgram(IDirect3DDevice9* device, IDirect3DProgram9* program);
// The program set, without a reference; null for none.
IDirect3DProgram9* D3D9GetProgram(IDirect3DDevice9* device);
