#pragma once
// Layer-internal: HLSL source as the shader compiler and effects read it.
//
// Effect files and shader files share one source form: HLSL globals and functions, and in
// effects `technique` blocks. The scanner finds the top-level declarations, the techniques
// and the parts the HLSL compiler does not take (texture objects, sampler_state blocks,
// annotations, techniques), and gives the source with those parts blanked out (line
// numbers kept) for the compiler.
#include "platform/d3d9/d3d9Shaders.h"
#include "platform/d3dx/d3dx9shader.h"

#include <string>
#include <vector>

struct D3DXToken {
    enum class Kind { Identifier, Number, String, Symbol, End };
    Kind kind = Kind::End;
    std::string text;
    size_t begin = 0;
    size_t end = 0;
    int line = 1;
};

// A sampler_state or pass assignment: NAME [INDEX] = tokens ;
struct D3DXAssignment {
    std::string name;
    int index = -1;
    std::vector<D3DXToken> value;
    int line = 1;
};

struct D3DXGlobal {
    std::string type; // as written ("float4x4", "sampler2D", "texture", "bool")
    std::string name;
    UINT elements = 0; // 0 for a single value, else the array length
    int reg = -1;      // an explicit register(cN) / register(sN)
    bool isTexture = false;
    bool isSampler = false;
    bool hasInitial = false;
    std::vector<float> initial;             // numbers of the initializer, in order
    std::string initialTexture;             // a texture initialiser names no number
    std::vector<D3DXAssignment> samplerStates;
    int line = 1;
};

struct D3DXPass {
    std::string name;
    std::vector<D3DXAssignment> assignments;
    int line = 1;
};

struct D3DXTechnique {
    std::string name;
    std::vector<D3DXPass> passes;
    int line = 1;
};

struct D3DXSource {
    std::string hlsl; // what the HLSL compiler takes
    std::vector<D3DXGlobal> globals;
    std::vector<D3DXTechnique> techniques;
};

std::vector<D3DXToken> D3DXTokenize(const std::string& text);

// False with "name(line): message" lines when the top level cannot be read.
bool D3DXScanSource(const std::string& text, const std::string& name, D3DXSource& out, std::string& messages);

// The profile's kind and version token ("vs_2_0" -> vertex, D3DVS_VERSION(2, 0)); false for
// a name that is no profile.
bool D3DXParseProfile(const char* profile, bool& pixel, DWORD& versionToken);

// Compiles one entry point of scanned source for a profile into GLSL and its constant map.
bool D3DXCompileScanned(const D3DXSource& source, const std::string& name, const char* entry, const char* profile,
                        DWORD flags, const D3DXMACRO* defines, D3D9TranslatedShader& out, DWORD& versionToken,
                        std::string& messages);

// Assembly text to token code.
bool D3DXAssembleText(const std::string& text, const std::string& name, const D3DXMACRO* defines,
                      std::vector<DWORD>& code, std::string& messages);
