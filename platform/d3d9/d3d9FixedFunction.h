#pragma once
// The fixed-function pipeline as generated GLSL: the states that shape a draw become a
// vertex key and a fragment key, and each key becomes the text of one GLSL 1.20 shader.
// Pure logic, no GL: the device compiles, links and caches what this writes.
//
// What the halves exchange (also what a translated shader half reads or writes):
// gl_FrontColor (diffuse), gl_FrontSecondaryColor (specular), gl_TexCoord[n],
// gl_FogFragCoord (the vertex fog factor, 1 = no fog) and gl_PointSize.
// Vertex attributes sit at the fixed locations below.
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <cstring>
#include <string>

struct D3D9State;
struct D3D9VertexLayout;

enum D3D9Attribute : int {
    D3D9_ATTR_POSITION = 0,
    D3D9_ATTR_BLENDWEIGHT = 1,
    D3D9_ATTR_NORMAL = 2,
    D3D9_ATTR_COLOR0 = 3,
    D3D9_ATTR_COLOR1 = 4,
    D3D9_ATTR_PSIZE = 5,
    D3D9_ATTR_BLENDINDICES = 6,
    D3D9_ATTR_FOG = 7,
    D3D9_ATTR_TEXCOORD0 = 8,
};

// The attribute names the generated vertex half declares, by location (null: unused).
const char* D3D9AttributeName(int location);

// Uniforms of the generated halves. The device fills the values; each program looks up
// the ones it declares.
enum D3D9Uniform : int {
    D3D9U_WORLDVIEW,       // mat4: world x view
    D3D9U_PROJECTION,      // mat4: projection, then depth and pixel-centre remap to GL
    D3D9U_WORLDVIEWPROJECTION, // mat4: the two above in one, for a half that needs no eye space
    D3D9U_NORMALMATRIX,    // mat3: inverse transpose of world x view
    D3D9U_SCREEN,          // vec4: 2/target width, 2/target height (pre-transformed vertices)
    D3D9U_TEXMATRIX,       // mat4[8]
    D3D9U_DEPTHBIAS,       // float: depth range fraction
    D3D9U_LIGHTDIFFUSE,    // vec4[8]
    D3D9U_LIGHTSPECULAR,   // vec4[8]
    D3D9U_LIGHTAMBIENT,    // vec4[8]
    D3D9U_LIGHTPOSITION,   // vec4[8], eye space
    D3D9U_LIGHTDIRECTION,  // vec4[8], eye space, unit length, the way the light travels
    D3D9U_LIGHTATTENUATION,// vec4[8]: a0, a1, a2, range
    D3D9U_LIGHTSPOT,       // vec4[8]: cos(theta/2), cos(phi/2), falloff
    D3D9U_MATERIALDIFFUSE, // vec4
    D3D9U_MATERIALAMBIENT,
    D3D9U_MATERIALSPECULAR,
    D3D9U_MATERIALEMISSIVE,
    D3D9U_MATERIALPOWER,   // float
    D3D9U_AMBIENT,         // vec4: D3DRS_AMBIENT
    D3D9U_FOG,             // vec4: end, 1/(end-start), density
    D3D9U_FOGCOLOR,        // vec4
    D3D9U_POINT,           // vec4: size, min, max, viewport height
    D3D9U_POINTSCALE,      // vec4: A, B, C
    D3D9U_TEXTUREFACTOR,   // vec4
    D3D9U_STAGECONSTANT,   // vec4[8]
    D3D9U_ALPHAREF,        // float: 0..255
    D3D9U_COUNT
};

enum D3D9UniformType : int { D3D9UT_FLOAT, D3D9UT_VEC4, D3D9UT_MAT3, D3D9UT_MAT4 };

struct D3D9UniformInfo {
    const char* name;
    D3D9UniformType type;
    int count;
};
const D3D9UniformInfo& D3D9UniformAt(int id);
int D3D9UniformFloats(int id);

// Both keys are plain bytes, zero-filled before use, so that memcmp orders them.
struct D3D9VertexKey {
    uint8_t transformed, normal, diffuse, specular, pointSize;
    uint8_t positionFloats;
    uint8_t lighting, localViewer, normalize, specularLight;
    // Material sources resolved against the vertex: 0 material, 1 diffuse, 2 specular.
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    uint8_t lightCount;
    uint8_t lightType[8];
    // Vertex fog: a D3DFOGMODE computed here, or fogFromSpecular (its alpha is the factor).
    uint8_t fogMode, fogFromSpecular, rangeFog;
    uint8_t pointScale;
    uint8_t stageCount;
    struct Coord {
        uint8_t set, floats, generation, count, projected;
    } coord[8];
    // What the half writes beyond position and diffuse: all of it unless trimmed to what the
    // fragment half reads and the primitive needs (D3D9TrimVertexOutputs).
    uint8_t writeSpecular, writeFog, writePointSize;
    uint8_t writeCoords;  // bit n: gl_TexCoord[n]
    uint8_t depthBias;    // D3DRS_DEPTHBIAS is not 0

    bool operator<(const D3D9VertexKey& o) const { return memcmp(this, &o, sizeof(*this)) < 0; }
    bool operator==(const D3D9VertexKey& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

struct D3D9FragmentKey {
    uint8_t stageCount;
    struct Stage {
        uint8_t colorOp, colorArg[3], alphaOp, alphaArg[3], result;
        // 0 none bound, 1 a 2D texture, 2 a cube texture.
        uint8_t texture;
        uint8_t projected;
    } stage[8];
    uint8_t specularAdd;
    // D3DCMPFUNC, 0 when the alpha test is off.
    uint8_t alphaFunc;
    // 0 none, 1 the vertex factor, 2 table fog on depth (tableMode), wFog: eye depth.
    uint8_t fog, tableMode, wFog;
    uint8_t pointSprite;

    bool operator<(const D3D9FragmentKey& o) const { return memcmp(this, &o, sizeof(*this)) < 0; }
    bool operator==(const D3D9FragmentKey& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

// What each stage has bound: 0 nothing, 1 a 2D texture, 2 a cube texture.
struct D3D9StageTextures {
    uint8_t kind[8] = {};
};

// The number of stages before the first disabled colour operation.
int D3D9ActiveStages(const D3D9State& state);
void D3D9MakeVertexKey(const D3D9State& state, const D3D9VertexLayout& layout, D3D9VertexKey& key);
// generatedVertex: the vertex half is the generated one (else a program's own).
void D3D9MakeFragmentKey(const D3D9State& state, const D3D9VertexLayout& layout, const D3D9StageTextures& textures,
                         D3DPRIMITIVETYPE primitive, bool generatedVertex, D3D9FragmentKey& key);
// Leaves out of a generated vertex half what nothing downstream reads: outputs the generated
// fragment half (null: a shader's, which may read any) does not use, and the point size of a
// draw that rasterises no points.
void D3D9TrimVertexOutputs(const D3D9State& state, D3DPRIMITIVETYPE primitive, const D3D9FragmentKey* fragment,
                           D3D9VertexKey& key);
std::string D3D9VertexSource(const D3D9VertexKey& key);
std::string D3D9FragmentSource(const D3D9FragmentKey& key);

// Whether the device draws a stage set-up: every operation and argument it reports in its
// caps. D3D_OK, or the unsupported-operation or -argument error of the first one it does
// not draw, named in why.
HRESULT D3D9ValidateStages(const D3D9State& state, std::string& why);
