/*
 * Turns the text of an effect into an object that drives a Direct3D 9 device. Builder scans the
 * text, makes a parameter of each numeric, texture or sampler global, resolves every pass
 * assignment to a state or shader, and collects error messages instead of stopping at the first.
 * Effect then takes over Builder's parameters, techniques and shaders. A caller runs Begin, then
 * BeginPass and EndPass for each pass, then End; BeginPass sets states, shaders and constants, and
 * End puts back what Begin recorded. Both creation functions check their input and meet in
 * CreateFromText.
 */
#include "platform/d3dx/d3dx9effect.h"

#include "platform/d3dx/d3dx9shaderLocal.h"
#include "platform/win32/winFiles.h"

#include <algorithm>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Larger than any effect a program ships; a bigger file is not one.
constexpr size_t kMaxEffectBytes = 1 << 20;

// The kind of value a state takes. It decides which names ParseValue accepts, because one name can
// mean different numbers: NONE is 1 for culling but 0 for fog, and ZERO is 1 for a blend but 2 for
// a stencil operation.
enum class Values { Number, Float, Bool, Blend, Cull, Compare, Fill, Shade, BlendOp, StencilOp, Fog, ZBuffer,
                    MaterialSource, TextureOp, TextureArg, Address, Filter };

// One row of the state tables. The id is cast to the Direct3D enum that belongs to the table the
// row was found in, so a row is meaningful only together with its table.
struct StateName {
    const char* name;
    DWORD id;
    // Selects the kValueNames rows for this state, and tells ValueOf how to convert a parameter's
    // float.
    Values values;
};

// States of the device as a whole. Assign searches this table first, then the stage table, then
// the sampler table; no name stands in two of them, and a new row must keep it so, or the later
// table's state becomes unreachable.
const StateName kRenderStates[] = {
    {"ZENABLE", D3DRS_ZENABLE, Values::ZBuffer},
    {"FILLMODE", D3DRS_FILLMODE, Values::Fill},
    {"SHADEMODE", D3DRS_SHADEMODE, Values::Shade},
    {"ZWRITEENABLE", D3DRS_ZWRITEENABLE, Values::Bool},
    {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE, Values::Bool},
    {"SRCBLEND", D3DRS_SRCBLEND, Values::Blend},
    {"DESTBLEND", D3DRS_DESTBLEND, Values::Blend},
    {"CULLMODE", D3DRS_CULLMODE, Values::Cull},
    {"ZFUNC", D3DRS_ZFUNC, Values::Compare},
    {"ALPHAREF", D3DRS_ALPHAREF, Values::Number},
    {"ALPHAFUNC", D3DRS_ALPHAFUNC, Values::Compare},
    {"DITHERENABLE", D3DRS_DITHERENABLE, Values::Bool},
    {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, Values::Bool},
    {"FOGENABLE", D3DRS_FOGENABLE, Values::Bool},
    {"SPECULARENABLE", D3DRS_SPECULARENABLE, Values::Bool},
    {"FOGCOLOR", D3DRS_FOGCOLOR, Values::Number},
    {"FOGTABLEMODE", D3DRS_FOGTABLEMODE, Values::Fog},
    {"FOGSTART", D3DRS_FOGSTART, Values::Float},
    {"FOGEND", D3DRS_FOGEND, Values::Float},
    {"FOGDENSITY", D3DRS_FOGDENSITY, Values::Float},
    {"STENCILENABLE", D3DRS_STENCILENABLE, Values::Bool},
    {"STENCILFAIL", D3DRS_STENCILFAIL, Values::StencilOp},
    {"STENCILZFAIL", D3DRS_STENCILZFAIL, Values::StencilOp},
    {"STENCILPASS", D3DRS_STENCILPASS, Values::StencilOp},
    {"STENCILFUNC", D3DRS_STENCILFUNC, Values::Compare},
    {"STENCILREF", D3DRS_STENCILREF, Values::Number},
    {"STENCILMASK", D3DRS_STENCILMASK, Values::Number},
    {"STENCILWRITEMASK", D3DRS_STENCILWRITEMASK, Values::Number},
    {"TEXTUREFACTOR", D3DRS_TEXTUREFACTOR, Values::Number},
    {"LIGHTING", D3DRS_LIGHTING, Values::Bool},
    {"AMBIENT", D3DRS_AMBIENT, Values::Number},
    {"FOGVERTEXMODE", D3DRS_FOGVERTEXMODE, Values::Fog},
    {"COLORVERTEX", D3DRS_COLORVERTEX, Values::Bool},
    {"LOCALVIEWER", D3DRS_LOCALVIEWER, Values::Bool},
    {"NORMALIZENORMALS", D3DRS_NORMALIZENORMALS, Values::Bool},
    {"DIFFUSEMATERIALSOURCE", D3DRS_DIFFUSEMATERIALSOURCE, Values::MaterialSource},
    {"AMBIENTMATERIALSOURCE", D3DRS_AMBIENTMATERIALSOURCE, Values::MaterialSource},
    {"POINTSIZE", D3DRS_POINTSIZE, Values::Float},
    {"COLORWRITEENABLE", D3DRS_COLORWRITEENABLE, Values::Number},
    {"BLENDOP", D3DRS_BLENDOP, Values::BlendOp},
    {"SLOPESCALEDEPTHBIAS", D3DRS_SLOPESCALEDEPTHBIAS, Values::Float},
    {"DEPTHBIAS", D3DRS_DEPTHBIAS, Values::Float},
    {"BLENDFACTOR", D3DRS_BLENDFACTOR, Values::Number},
    {"SEPARATEALPHABLENDENABLE", D3DRS_SEPARATEALPHABLENDENABLE, Values::Bool},
    {"SRCBLENDALPHA", D3DRS_SRCBLENDALPHA, Values::Blend},
    {"DESTBLENDALPHA", D3DRS_DESTBLENDALPHA, Values::Blend},
    {"BLENDOPALPHA", D3DRS_BLENDOPALPHA, Values::BlendOp},
};

// States of a texture stage; Assign accepts an index of 0 to 7 for these, and takes a missing
// index as 0.
const StateName kStageStates[] = {
    {"COLOROP", D3DTSS_COLOROP, Values::TextureOp},
    {"COLORARG1", D3DTSS_COLORARG1, Values::TextureArg},
    {"COLORARG2", D3DTSS_COLORARG2, Values::TextureArg},
    {"ALPHAOP", D3DTSS_ALPHAOP, Values::TextureOp},
    {"ALPHAARG1", D3DTSS_ALPHAARG1, Values::TextureArg},
    {"ALPHAARG2", D3DTSS_ALPHAARG2, Values::TextureArg},
    {"TEXCOORDINDEX", D3DTSS_TEXCOORDINDEX, Values::Number},
    {"TEXTURETRANSFORMFLAGS", D3DTSS_TEXTURETRANSFORMFLAGS, Values::Number},
    {"COLORARG0", D3DTSS_COLORARG0, Values::TextureArg},
    {"ALPHAARG0", D3DTSS_ALPHAARG0, Values::TextureArg},
};

// Used in two places: for assignments inside a pass, where the index is the sampler, and for the
// states written in a sampler global, where the sampler comes from the shader's own table.
const StateName kSamplerStates[] = {
    {"ADDRESSU", D3DSAMP_ADDRESSU, Values::Address},
    {"ADDRESSV", D3DSAMP_ADDRESSV, Values::Address},
    {"ADDRESSW", D3DSAMP_ADDRESSW, Values::Address},
    {"BORDERCOLOR", D3DSAMP_BORDERCOLOR, Values::Number},
    {"MAGFILTER", D3DSAMP_MAGFILTER, Values::Filter},
    {"MINFILTER", D3DSAMP_MINFILTER, Values::Filter},
    {"MIPFILTER", D3DSAMP_MIPFILTER, Values::Filter},
    {"MIPMAPLODBIAS", D3DSAMP_MIPMAPLODBIAS, Values::Float},
    {"MAXMIPLEVEL", D3DSAMP_MAXMIPLEVEL, Values::Number},
    {"MAXANISOTROPY", D3DSAMP_MAXANISOTROPY, Values::Number},
};

// A symbolic value, valid only for states of the same kind.
struct ValueName {
    Values values;
    const char* name;
    DWORD value;
};

// Names are stored without their D3D prefix, since WithoutPrefix strips it before the lookup.
// Number and Float have no rows here, so states of those kinds take only numerals or a parameter.
const ValueName kValueNames[] = {
    {Values::Bool, "FALSE", 0}, {Values::Bool, "TRUE", 1},
    {Values::ZBuffer, "FALSE", D3DZB_FALSE}, {Values::ZBuffer, "TRUE", D3DZB_TRUE}, {Values::ZBuffer, "USEW", D3DZB_USEW},
    {Values::Blend, "ZERO", D3DBLEND_ZERO}, {Values::Blend, "ONE", D3DBLEND_ONE},
    {Values::Blend, "SRCCOLOR", D3DBLEND_SRCCOLOR}, {Values::Blend, "INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
    {Values::Blend, "SRCALPHA", D3DBLEND_SRCALPHA}, {Values::Blend, "INVSRCALPHA", D3DBLEND_INVSRCALPHA},
    {Values::Blend, "DESTALPHA", D3DBLEND_DESTALPHA}, {Values::Blend, "INVDESTALPHA", D3DBLEND_INVDESTALPHA},
    {Values::Blend, "DESTCOLOR", D3DBLEND_DESTCOLOR}, {Values::Blend, "INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
    {Values::Blend, "SRCALPHASAT", D3DBLEND_SRCALPHASAT}, {Values::Blend, "BLENDFACTOR", D3DBLEND_BLENDFACTOR},
    {Values::Blend, "INVBLENDFACTOR", D3DBLEND_INVBLENDFACTOR},
    {Values::Cull, "NONE", D3DCULL_NONE}, {Values::Cull, "CW", D3DCULL_CW}, {Values::Cull, "CCW", D3DCULL_CCW},
    {Values::Compare, "NEVER", D3DCMP_NEVER}, {Values::Compare, "LESS", D3DCMP_LESS},
    {Values::Compare, "EQUAL", D3DCMP_EQUAL}, {Values::Compare, "LESSEQUAL", D3DCMP_LESSEQUAL},
    {Values::Compare, "GREATER", D3DCMP_GREATER}, {Values::Compare, "NOTEQUAL", D3DCMP_NOTEQUAL},
    {Values::Compare, "GREATEREQUAL", D3DCMP_GREATEREQUAL}, {Values::Compare, "ALWAYS", D3DCMP_ALWAYS},
    {Values::Fill, "POINT", D3DFILL_POINT}, {Values::Fill, "WIREFRAME", D3DFILL_WIREFRAME},
    {Values::Fill, "SOLID", D3DFILL_SOLID},
    {Values::Shade, "FLAT", D3DSHADE_FLAT}, {Values::Shade, "GOURAUD", D3DSHADE_GOURAUD},
    {Values::BlendOp, "ADD", D3DBLENDOP_ADD}, {Values::BlendOp, "SUBTRACT", D3DBLENDOP_SUBTRACT},
    {Values::BlendOp, "REVSUBTRACT", D3DBLENDOP_REVSUBTRACT}, {Values::BlendOp, "MIN", D3DBLENDOP_MIN},
    {Values::BlendOp, "MAX", D3DBLENDOP_MAX},
    {Values::StencilOp, "KEEP", D3DSTENCILOP_KEEP}, {Values::StencilOp, "ZERO", D3DSTENCILOP_ZERO},
    {Values::StencilOp, "REPLACE", D3DSTENCILOP_REPLACE}, {Values::StencilOp, "INCRSAT", D3DSTENCILOP_INCRSAT},
    {Values::StencilOp, "DECRSAT", D3DSTENCILOP_DECRSAT}, {Values::StencilOp, "INVERT", D3DSTENCILOP_INVERT},
    {Values::StencilOp, "INCR", D3DSTENCILOP_INCR}, {Values::StencilOp, "DECR", D3DSTENCILOP_DECR},
    {Values::Fog, "NONE", D3DFOG_NONE}, {Values::Fog, "EXP", D3DFOG_EXP}, {Values::Fog, "EXP2", D3DFOG_EXP2},
    {Values::Fog, "LINEAR", D3DFOG_LINEAR},
    {Values::MaterialSource, "MATERIAL", D3DMCS_MATERIAL}, {Values::MaterialSource, "COLOR1", D3DMCS_COLOR1},
    {Values::MaterialSource, "COLOR2", D3DMCS_COLOR2},
    {Values::TextureOp, "DISABLE", D3DTOP_DISABLE}, {Values::TextureOp, "SELECTARG1", D3DTOP_SELECTARG1},
    {Values::TextureOp, "SELECTARG2", D3DTOP_SELECTARG2}, {Values::TextureOp, "MODULATE", D3DTOP_MODULATE},
    {Values::TextureOp, "MODULATE2X", D3DTOP_MODULATE2X}, {Values::TextureOp, "MODULATE4X", D3DTOP_MODULATE4X},
    {Values::TextureOp, "ADD", D3DTOP_ADD}, {Values::TextureOp, "ADDSIGNED", D3DTOP_ADDSIGNED},
    {Values::TextureOp, "ADDSIGNED2X", D3DTOP_ADDSIGNED2X}, {Values::TextureOp, "SUBTRACT", D3DTOP_SUBTRACT},
    {Values::TextureOp, "ADDSMOOTH", D3DTOP_ADDSMOOTH},
    {Values::TextureOp, "BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA},
    {Values::TextureOp, "BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA},
    {Values::TextureOp, "BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA},
    {Values::TextureOp, "BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA},
    {Values::TextureOp, "DOTPRODUCT3", D3DTOP_DOTPRODUCT3}, {Values::TextureOp, "LERP", D3DTOP_LERP},
    {Values::TextureArg, "DIFFUSE", D3DTA_DIFFUSE}, {Values::TextureArg, "CURRENT", D3DTA_CURRENT},
    {Values::TextureArg, "TEXTURE", D3DTA_TEXTURE}, {Values::TextureArg, "TFACTOR", D3DTA_TFACTOR},
    {Values::TextureArg, "SPECULAR", D3DTA_SPECULAR}, {Values::TextureArg, "TEMP", D3DTA_TEMP},
    {Values::TextureArg, "CONSTANT", D3DTA_CONSTANT}, {Values::TextureArg, "COMPLEMENT", D3DTA_COMPLEMENT},
    {Values::TextureArg, "ALPHAREPLICATE", D3DTA_ALPHAREPLICATE},
    {Values::Address, "WRAP", D3DTADDRESS_WRAP}, {Values::Address, "MIRROR", D3DTADDRESS_MIRROR},
    {Values::Address, "CLAMP", D3DTADDRESS_CLAMP}, {Values::Address, "BORDER", D3DTADDRESS_BORDER},
    {Values::Address, "MIRRORONCE", D3DTADDRESS_MIRRORONCE},
    {Values::Filter, "NONE", D3DTEXF_NONE}, {Values::Filter, "POINT", D3DTEXF_POINT},
    {Values::Filter, "LINEAR", D3DTEXF_LINEAR}, {Values::Filter, "ANISOTROPIC", D3DTEXF_ANISOTROPIC},
};

// State names, value names and keywords ignore case. Parameter and technique names do not go
// through here and must match exactly.
bool Same(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The result points into a static table, so it stays valid for the life of the program; null means
// the name is not in this table.
const StateName* FindState(const StateName* table, size_t count, const std::string& name)
{
    for (size_t i = 0; i < count; ++i)
        if (Same(name, table[i].name))
            return &table[i];
    return nullptr;
}

// Reads a whole numeral into the 32 bits that a state call takes. On failure out is left
// untouched.
bool ParseNumber(const std::string& text, Values values, DWORD& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    // Direct3D takes float states as the bit pattern of the float in a DWORD, so 1.0 is stored as
    // 0x3F800000 and not as 1.
    if (values == Values::Float || text.find('.') != std::string::npos) {
        float f = std::strtof(begin, &end);
        // The whole text must be consumed, and a number too large for a float, such as 1e99, comes
        // back infinite and is refused.
        if (*end || !std::isfinite(f))
            return false;
        std::memcpy(&out, &f, sizeof(out));
        return true;
    }
    // strtoull accepts a minus sign and wraps the result round to a huge positive number, so the
    // sign has to be refused beforehand.
    if (text[0] == '-')
        return false;
    // Base 0 follows C's prefixes: 0x10 gives 16, 010 gives 8 and 10 gives 10.
    unsigned long long v = std::strtoull(begin, &end, 0);
    // A name such as SRCALPHA stops the conversion at its first letter and fails here, which sends
    // ParseValue on to the name table. Values beyond 64 bits saturate and so fail the range test
    // as well.
    if (*end || v > 0xFFFFFFFFull)
        return false;
    out = (DWORD)v;
    return true;
}

// Accepts a numeral, or one or more names joined by bars whose values are ORed. For a texture
// argument, TEXTURE|COMPLEMENT gives 0x02 | 0x10 = 0x12. Out may hold a partial result when this
// returns false.
bool ParseValue(const std::string& text, Values values, DWORD& out)
{
    if (ParseNumber(text, values, out))
        return true;
    out = 0;
    size_t start = 0;
    // The test is <= so that an empty last part is still looked at: "TEXTURE|" leaves start equal
    // to the size, the empty part matches no name, and the value is refused. Empty text fails the
    // same way.
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        bool found = false;
        for (const ValueName& v : kValueNames) {
            if (v.values == values && Same(part, v.name)) {
                out |= v.value;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return true;
}


// A global's shape, from its HLSL type name: rows x columns of floats (or ints, bools).
bool ShapeOf(const std::string& typeName, UINT& rows, UINT& columns)
{
    // For example float3 gives 1 row and 3 columns, float4x3 gives 4 rows and 3 columns, and plain
    // float gives 1 and 1.
    std::string type = typeName;
    for (const char* base : {"float", "half", "double", "int", "uint", "bool", "dword", "min16float"}) {
        size_t n = std::strlen(base);
        if (type.compare(0, n, base) != 0)
            continue;
        std::string rest = type.substr(n);
        if (rest.empty()) {
            rows = columns = 1;
            return true;
        }
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
            rows = 1;
            columns = (UINT)(rest[0] - '0');
            return true;
        }
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' &&
            rest[2] <= '4') {
            rows = (UINT)(rest[0] - '0');
            columns = (UINT)(rest[2] - '0');
            return true;
        }
        // The base name matched but its suffix is no valid size, as in float5 or float2x7, so no
        // other base is tried.
        return false;
    }
    if (type == "matrix") {
        rows = columns = 4;
        return true;
    }
    if (type == "vector") {
        rows = 1;
        columns = 4;
        return true;
    }
    return false;
}

// A global of the effect that can be set from outside or read by a pass. It is a number block, a
// texture or a sampler; only the number block has a non-empty value, and much of the code tests
// just that to tell them apart.
struct Parameter {
    std::string name;
    std::string type;
    UINT rows = 0;
    UINT columns = 0;
    // 0 for a global that is not an array; sizes are worked out with at least 1.
    UINT elements = 0;
    bool texture = false;
    bool sampler = false;
    // Component (r, c) of element e sits at e * rows * columns + r * columns + c. For float4x3
    // m[2], which has 24 floats, m[1] row 2 column 1 is at 12 + 6 + 1 = 19.
    std::vector<float> value; // rows of each element, elements in order
    // Holds one reference of its own, taken in SetTexture and given up when it is replaced or the
    // effect is destroyed.
    IDirect3DBaseTexture9* bound = nullptr;
    std::vector<D3DXAssignment> samplerStates;
};

// Which device call a setting goes to. Texture binds a parameter's texture and uses neither the
// state nor the value field.
enum class Target { Render, Stage, Sampler, Texture };

// One resolved assignment of a pass. The same type serves as the record of an old device value,
// with the parameter cleared.
struct StateSetting {
    Target target;
    DWORD index; // the stage or sampler
    DWORD state;
    DWORD value;
    // Needed after parsing only when a parameter supplies the value, because a Float state wants
    // the bits and the others want an integer.
    Values values = Values::Number;
    int parameter = -1; // the value comes from a parameter when set
};

// Only one of the two pointers is set once the shader is made, and that tells the pixel shaders
// from the vertex shaders later. The struct does not release them itself: copies share the
// pointer, and the owner of the shaders vector must release each entry exactly once.
struct PassShader {
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    // Kept after creation because its constant and sampler lists tell SendParameterValues which
    // register or sampler each parameter goes to.
    D3D9TranslatedShader translated;
};

// Shaders are held as indices rather than pointers, so passes that compile the same entry with the
// same profile can share one shader without extra references.
struct Pass {
    std::string name;
    std::vector<StateSetting> states;
    bool setsVertex = false;
    bool setsPixel = false;
    int vertex = -1; // into the effect's shaders; -1 with setsVertex: NULL
    int pixel = -1;
};

// The characters of the name double as the technique's handle, so a technique must not be moved or
// renamed once a handle to it has been given out.
struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

// Puts the tokens back together without spaces, for error messages.
std::string Joined(const std::vector<D3DXToken>& tokens)
{
    std::string text;
    for (const D3DXToken& t : tokens)
        text += t.text;
    return text;
}

// Cuts after the first underscore only, so D3DTADDRESS_CLAMP becomes CLAMP. A name without an
// underscore, or without the D3D start, comes back whole.
std::string WithoutPrefix(const std::string& name)
{
    // D3DBLEND_SRCALPHA, D3DTOP_MODULATE ...: the part after the prefix.
    if (name.size() > 4 && strncasecmp(name.c_str(), "D3D", 3) == 0) {
        size_t bar = name.find('_');
        if (bar != std::string::npos)
            return name.substr(bar + 1);
    }
    return name;
}

// Holds the half-made effect. It has no destructor for its shaders: after a failure CreateFromText
// releases them, and after success Effect has taken them over.
class Builder {
public:
    Builder(IDirect3DDevice9* deviceValue, const std::string& textValue, const std::string& nameValue,
            const D3DXMACRO* definesValue, DWORD flagsValue)
        : device(deviceValue), text(textValue), name(nameValue), defines(definesValue), flags(flagsValue)
    {
    }

    // Success means that not a single message was collected. Apart from a failed scan, errors do
    // not stop the work, so one attempt reports the mistakes of all techniques together; the
    // shaders made up to then remain in the shaders vector for the caller to drop.
    bool Build(std::string& messagesOut)
    {
        if (!D3DXScanSource(text, name, source, messages)) {
            messagesOut = messages;
            return false;
        }
        // All parameters must exist before the first pass is read, since Assign turns parameter
        // names into indices. Nothing may be inserted or removed afterwards, or those indices
        // would point at other parameters.
        for (const D3DXGlobal& g : source.globals)
            AddParameter(g);
        if (source.techniques.empty())
            Error(1, "the effect has no technique");
        for (const D3DXTechnique& t : source.techniques) {
            if (t.passes.empty())
                Error(t.line, "technique " + t.name + " has no pass");
            Technique technique{t.name, {}};
            for (const D3DXPass& p : t.passes) {
                Pass pass;
                pass.name = p.name;
                for (const D3DXAssignment& a : p.assignments)
                    Assign(a, pass);
                technique.passes.push_back(std::move(pass));
            }
            techniques.push_back(std::move(technique));
        }
        messagesOut = messages;
        return messages.empty();
    }

    IDirect3DDevice9* device;
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
    std::vector<PassShader> shaders;

private:
    // Writes in the form name(line): message, one to a line; ReportErrors relies on the newline to
    // cut out the first message.
    void Error(int line, const std::string& message)
    {
        messages += name + "(" + std::to_string(line) + "): " + message + "\n";
    }

    // Numeric globals get their full storage at once, filled from the initialiser.
    void AddParameter(const D3DXGlobal& g)
    {
        Parameter p;
        p.name = g.name;
        p.type = g.type;
        p.elements = g.elements;
        p.texture = g.isTexture;
        p.sampler = g.isSampler;
        p.samplerStates = g.samplerStates;
        if (!p.texture && !p.sampler) {
            if (!ShapeOf(g.type, p.rows, p.columns))
                return; // structs and the like are not parameters here
            p.value.assign((size_t)p.rows * p.columns * std::max<UINT>(1, p.elements), 0.0f);
            // A short initialiser leaves the remaining floats at 0, and surplus numbers are
            // dropped.
            for (size_t i = 0; i < g.initial.size() && i < p.value.size(); ++i)
                p.value[i] = g.initial[i];
            // A single number fills a vector or matrix, as HLSL's scalar promotion does.
            if (g.initial.size() == 1)
                std::fill(p.value.begin(), p.value.end(), g.initial[0]);
        }
        parameters.push_back(std::move(p));
    }

    // Returns the index of the first exact match, or -1.
    int FindParameter(const std::string& wanted) const
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].name == wanted)
                return (int)i;
        return -1;
    }

    // <Name> or (Name): a parameter; -1 when the value is not one.
    int ParameterOf(const std::vector<D3DXToken>& value) const
    {
        // The value must be exactly three tokens. A bracketed name that is no parameter also gives
        // -1, and a state assignment then fails when the brackets are parsed as a value.
        if (value.size() == 3 && ((value[0].text == "<" && value[2].text == ">") ||
                                  (value[0].text == "(" && value[2].text == ")")))
            return FindParameter(value[1].text);
        return -1;
    }

    // Makes the shader of a VertexShader or PixelShader assignment. Returns its index in shaders,
    // -1 for an explicit NULL, or -2 after an error that has already been reported.
    int Shader(const D3DXAssignment& a, bool pixel)
    {
        const std::vector<D3DXToken>& v = a.value;
        D3D9TranslatedShader translated;
        std::vector<DWORD> code;
        std::string errors;
        std::string key;
        if (strcasecmp(v[0].text.c_str(), "compile") == 0) {
            if (v.size() < 5 || v[1].kind != D3DXToken::Kind::Identifier ||
                v[2].kind != D3DXToken::Kind::Identifier || v[3].text != "(" || v.back().text != ")") {
                Error(a.line, a.name + ": compile PROFILE ENTRY() expected");
                return -2;
            }
            // The five tokens are compile, the profile, the entry name and the two parentheses, so
            // anything between the parentheses makes more than five.
            if (v.size() != 5) {
                Error(a.line, a.name + ": the entry point " + v[2].text + " takes no arguments here");
                return -2;
            }
            // Profile and entry together identify a compiled shader within one effect, since
            // source, defines and flags are the same for all of them. A repeat returns the earlier
            // index and skips both the compiler and the device.
            key = v[1].text + " " + v[2].text;
            for (const auto& made : compiled)
                if (made.first == key)
                    return made.second;
            DWORD version = 0;
            bool isPixel = false;
            if (!D3DXParseProfile(v[1].text.c_str(), isPixel, version) || isPixel != pixel) {
                Error(a.line, a.name + ": " + v[1].text + " is not a " + (pixel ? "pixel" : "vertex") +
                                  " shader profile");
                return -2;
            }
            // The order matters: the first call fills translated, which the second one wraps into
            // the token stream that the device is given.
            if (!D3DXCompileScanned(source, name, v[2].text.c_str(), v[1].text.c_str(), flags, defines, translated,
                                    version, errors) ||
                !D3D9WrapTranslatedShader(translated, version, code, errors)) {
                // The compiler's own messages are passed on as they are; the general line is added
                // only if it gave none, because Build would take an empty message text for
                // success.
                messages += errors.empty() ? name + "(" + std::to_string(a.line) + "): " + v[2].text +
                                                 " does not compile\n"
                                           : errors;
                return -2;
            }
        } else if (strcasecmp(v[0].text.c_str(), "asm") == 0 && v.size() >= 2 && v[1].text == "{" &&
                   v.back().text == "}") {
            // The assembly is cut from the original text by the offsets of the first and last
            // inner tokens, because joined tokens would lose the line breaks and spaces. With
            // three tokens or fewer the braces are empty.
            std::string assembly =
                v.size() > 3 ? text.substr(v[2].begin, v[v.size() - 2].end - v[2].begin) : std::string();
            if (!D3DXAssembleText(assembly, name, defines, code, errors)) {
                messages += errors;
                return -2;
            }
            // The high half of a shader's first token tells its type: 0xFFFF for a pixel shader,
            // as in 0xFFFF0200 for ps_2_0, and 0xFFFE for a vertex shader.
            if (code.empty() || ((code[0] >> 16) == 0xFFFFu) != pixel) {
                Error(a.line, a.name + ": the assembly is not a " + std::string(pixel ? "pixel" : "vertex") +
                                  " shader");
                return -2;
            }
            std::string error;
            // Gives assembled shaders the same constant and sampler lists that compiled ones have.
            if (!D3D9TranslateShader(code.data(), code.size(), pixel, translated, error)) {
                Error(a.line, a.name + ": " + error);
                return -2;
            }
        } else if (v.size() == 1 && (strcasecmp(v[0].text.c_str(), "NULL") == 0 || v[0].text == "0")) {
            return -1;
        } else {
            Error(a.line, a.name + " = compile PROFILE ENTRY(), asm { ... } or NULL expected");
            return -2;
        }
        PassShader made;
        made.translated = std::move(translated);
        HRESULT result = pixel ? device->CreatePixelShader(code.data(), &made.pixel)
                               : device->CreateVertexShader(code.data(), &made.vertex);
        if (FAILED(result)) {
            Error(a.line, a.name + ": the device refuses the shader");
            return -2;
        }
        // Entries are only ever appended, so indices already stored in passes and in the cache
        // stay valid.
        shaders.push_back(std::move(made));
        // The key is empty for asm blocks, which are therefore built anew at each use.
        if (!key.empty())
            compiled.emplace_back(key, (int)shaders.size() - 1);
        return (int)shaders.size() - 1;
    }

    // Resolves one assignment of a pass: shaders first, then the texture binding, then the three
    // state tables. A faulty assignment is reported and leaves the pass without that entry.
    void Assign(const D3DXAssignment& a, Pass& pass)
    {
        if (strcasecmp(a.name.c_str(), "VertexShader") == 0 || strcasecmp(a.name.c_str(), "PixelShader") == 0) {
            bool pixel = strcasecmp(a.name.c_str(), "PixelShader") == 0;
            int made = Shader(a, pixel);
            // -1 is a valid result meaning no shader; only -2 is an error.
            if (made < -1)
                return;
            (pixel ? pass.setsPixel : pass.setsVertex) = true;
            (pixel ? pass.pixel : pass.vertex) = made;
            return;
        }
        if (strcasecmp(a.name.c_str(), "Texture") == 0) {
            int parameter = ParameterOf(a.value);
            if (parameter < 0 || !parameters[parameter].texture) {
                Error(a.line, "Texture takes a texture parameter, not " + Joined(a.value));
                return;
            }
            // The binding is stored as a parameter index, so the texture is looked up when the
            // pass begins and can be changed between passes.
            pass.states.push_back(StateSetting{Target::Texture, (DWORD)std::max(a.index, 0), 0, 0, Values::Number,
                                               parameter});
            return;
        }
        // Starts as a render state; the target changes with each further table that has to be
        // searched.
        StateSetting setting{Target::Render, 0, 0, 0, Values::Number, -1};
        const StateName* state = FindState(kRenderStates, sizeof(kRenderStates) / sizeof(kRenderStates[0]), a.name);
        if (!state) {
            setting.target = Target::Stage;
            state = FindState(kStageStates, sizeof(kStageStates) / sizeof(kStageStates[0]), a.name);
        }
        if (!state) {
            setting.target = Target::Sampler;
            state = FindState(kSamplerStates, sizeof(kSamplerStates) / sizeof(kSamplerStates[0]), a.name);
        }
        if (!state) {
            Error(a.line, "no state " + a.name);
            return;
        }
        DWORD limit = setting.target == Target::Stage ? 8 : setting.target == Target::Sampler ? 16 : 1;
        // A render state takes no index, though [0] is allowed. For the others the index must be
        // below the limit, so stage 7 passes and stage 8 is refused. A negative index means 0
        // further down.
        if (setting.target == Target::Render ? a.index > 0 : a.index >= (int)limit) {
            Error(a.line, a.name + "[" + std::to_string(a.index) + "] is not one of 0.." + std::to_string(limit - 1));
            return;
        }
        setting.index = (DWORD)std::max(a.index, 0);
        setting.state = state->id;
        setting.values = state->values;
        // When a parameter is named, its value is read at each BeginPass and not here.
        setting.parameter = ParameterOf(a.value);
        if (setting.parameter < 0) {
            std::string value;
            // Builds the text for ParseValue: identifiers lose their prefix and numbers their
            // float suffix, so 1.5f becomes 1.5. A hexadecimal 0x1F keeps its F, which is a digit
            // there.
            for (const D3DXToken& t : a.value) {
                std::string part = t.kind == D3DXToken::Kind::Identifier ? WithoutPrefix(t.text) : t.text;
                if (t.kind == D3DXToken::Kind::Number && !part.empty() && (part.back() == 'f' || part.back() == 'F') &&
                    part.compare(0, 2, "0x") != 0)
                    part.pop_back();
                value += part;
            }
            if (!ParseValue(value, state->values, setting.value)) {
                Error(a.line, Joined(a.value) + " is not a value of " + a.name);
                return;
            }
        } else if (parameters[setting.parameter].value.empty()) {
            // Textures and samplers have an empty value. Refusing them here is what lets ValueOf
            // read the first float without a check.
            Error(a.line, a.name + " takes a number, not the parameter " + parameters[setting.parameter].name);
            return;
        }
        pass.states.push_back(setting);
    }

    // Text and name are references, so the strings passed to the constructor must outlive the
    // builder.
    const std::string& text;
    const std::string& name;
    const D3DXMACRO* defines;
    DWORD flags; // the D3DXSHADER_ flags its shaders compile with
    D3DXSource source;
    std::string messages;
    // Profile and entry, with the index of the shader made from them. Failed compilations are not
    // entered.
    std::vector<std::pair<std::string, int>> compiled;
};

// The finished effect. The two flags begun and inPass guard the call order, and a call out of turn
// returns D3DERR_INVALIDCALL without touching the device.
class Effect final : public ID3DXEffect {
public:
    // Moves everything out of the builder, which leaves its shaders vector empty; from here on
    // this object alone releases them.
    explicit Effect(Builder& built)
        : device(built.device), parameters(std::move(built.parameters)), techniques(std::move(built.techniques)),
          shaders(std::move(built.shaders))
    {
        device->AddRef();
        // The first technique is selected at the start, so Begin works without a call to
        // SetTechnique.
        current = techniques.empty() ? -1 : 0;
    }

    // An effect destroyed between Begin and End is ended first, which restores the device and
    // drops the saved references. The device goes last because all the steps before may need it.
    ~Effect() override
    {
        if (begun)
            End();
        for (PassShader& s : shaders) {
            if (s.vertex)
                s.vertex->Release();
            if (s.pixel)
                s.pixel->Release();
        }
        for (Parameter& p : parameters)
            if (p.bound)
                p.bound->Release();
        device->Release();
    }

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The result of the decrement is kept in a local, because refs no longer exists after the
        // delete.
        ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetDevice(IDirect3DDevice9** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and has to release it.
        device->AddRef();
        *out = device;
        return D3D_OK;
    }

    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = D3DXEFFECT_DESC{"vey", (UINT)parameters.size(), (UINT)techniques.size(), 0};
        return D3D_OK;
    }

    HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override
    {
        // The name returned in the description points into the effect and lives only as long as
        // the effect does.
        int t = TechniqueIndex(handle);
        if (t < 0 || !desc)
            return D3DERR_INVALIDCALL;
        *desc = D3DXTECHNIQUE_DESC{techniques[t].name.c_str(), (UINT)techniques[t].passes.size(), 0};
        return D3D_OK;
    }

    // Handles are pointers to the stored names. They stay valid because the vectors are not
    // changed after construction.
    D3DXHANDLE GetTechnique(UINT index) override
    {
        return index < techniques.size() ? techniques[index].name.c_str() : nullptr;
    }

    D3DXHANDLE GetTechniqueByName(LPCSTR wanted) override
    {
        if (!wanted)
            return nullptr;
        for (const Technique& t : techniques)
            if (t.name == wanted)
                return t.name.c_str();
        return nullptr;
    }

    // Refused between Begin and End, since the saved states and the pass count handed out belong
    // to the technique that was current at Begin.
    HRESULT SetTechnique(D3DXHANDLE handle) override
    {
        int t = TechniqueIndex(handle);
        if (t < 0 || begun)
            return D3DERR_INVALIDCALL;
        current = t;
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override { return current < 0 ? nullptr : techniques[current].name.c_str(); }

    // Keeps a failed allocation from leaving the interface as an exception, and reports it as
    // E_OUTOFMEMORY with the effect not begun.
    HRESULT Begin(UINT* passes, DWORD flags) override
    {
        try {
            return Begun(passes, flags);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "d3dx: effect Begin: out of memory\n");
            saved.clear();
            begun = false;
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Begun(UINT* passes, DWORD flags)
    {
        if (current < 0 || begun)
            return D3DERR_INVALIDCALL;
        begun = true;
        saved.clear();
        // With D3DXFX_DONOTSAVESTATE nothing is recorded, and End then leaves the device as the
        // last pass set it.
        restoring = !(flags & D3DXFX_DONOTSAVESTATE);
        if (restoring) {
            // The states of all passes are read now, before any pass has changed one, so the
            // values belong to the caller whichever passes are run later.
            for (const Pass& pass : techniques[current].passes)
                for (const StateSetting& s : pass.states)
                    Save(s);
            // Both calls hand back a reference, which End releases after setting the shaders
            // again.
            device->GetVertexShader(&savedVertex);
            device->GetPixelShader(&savedPixel);
        }
        if (passes)
            *passes = (UINT)techniques[current].passes.size();
        return D3D_OK;
    }

    // States are applied in the order of the text, so a later assignment to the same state wins.
    // Then come the shaders, and last the constants and samplers that those shaders read.
    HRESULT BeginPass(UINT index) override
    {
        if (!begun || inPass || index >= techniques[current].passes.size())
            return D3DERR_INVALIDCALL;
        const Pass& pass = techniques[current].passes[index];
        for (const StateSetting& s : pass.states) {
            HRESULT result = Apply(s, ValueOf(s));
            if (FAILED(result))
                return result;
        }
        // A pass that names no shader draws with the fixed-function half.
        HRESULT result = device->SetVertexShader(pass.vertex >= 0 ? shaders[pass.vertex].vertex : nullptr);
        if (SUCCEEDED(result))
            result = device->SetPixelShader(pass.pixel >= 0 ? shaders[pass.pixel].pixel : nullptr);
        if (FAILED(result))
            return result;
        // Set before the parameters are sent, as SendParameterValues uses passIndex. If sending
        // fails the pass still counts as open, and EndPass is accepted.
        inPass = true;
        passIndex = (int)index;
        return SendParameters();
    }

    // Sends constants, sampler states and sampler textures again after parameters have changed
    // within a pass. Pass states that take their value from a parameter are read only in
    // BeginPass.
    HRESULT CommitChanges() override { return inPass ? SendParameters() : D3DERR_INVALIDCALL; }

    HRESULT SendParameters()
    {
        try {
            return SendParameterValues();
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "d3dx: effect parameters: out of memory\n");
            return E_OUTOFMEMORY;
        }
    }

    // Only closes the pass. Its states stay on the device until another pass overwrites them or
    // End restores them.
    HRESULT EndPass() override
    {
        if (!inPass)
            return D3DERR_INVALIDCALL;
        inPass = false;
        return D3D_OK;
    }

    // May be called with a pass still open, which it closes too.
    HRESULT End() override
    {
        if (!begun)
            return D3DERR_INVALIDCALL;
        inPass = false;
        begun = false;
        if (restoring) {
            // Back to front, so that a state set twice ends as it was before the first.
            for (auto it = saved.rbegin(); it != saved.rend(); ++it)
                Apply(*it, it->value);
            device->SetVertexShader(savedVertex);
            device->SetPixelShader(savedPixel);
            // Each saved stage gets its old texture back, null included, and then the reference
            // taken by GetTexture is dropped.
            for (auto& texture : savedTextures) {
                device->SetTexture(texture.first, texture.second);
                if (texture.second)
                    texture.second->Release();
            }
        }
        // Both pointers are null when nothing was saved, and they are cleared below so that the
        // next Begin starts fresh.
        if (savedVertex)
            savedVertex->Release();
        if (savedPixel)
            savedPixel->Release();
        savedVertex = nullptr;
        savedPixel = nullptr;
        savedTextures.clear();
        saved.clear();
        return D3D_OK;
    }

    // Parameters have no members here, so a lookup below a parent finds nothing.
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR wanted) override
    {
        if (parent || !wanted)
            return nullptr;
        for (const Parameter& p : parameters)
            if (p.name == wanted)
                return p.name.c_str();
        return nullptr;
    }

    // For a texture, data points to the texture pointer and bytes must be the size of a pointer.
    // For numbers, data is read as floats, so bytes must be a multiple of 4.
    HRESULT SetValue(D3DXHANDLE handle, LPCVOID data, UINT bytes) override
    {
        Parameter* p = Find(handle);
        if (!p || !data)
            return D3DERR_INVALIDCALL;
        if (p->texture)
            return bytes == sizeof(IDirect3DBaseTexture9*)
                       ? SetTexture(handle, *static_cast<IDirect3DBaseTexture9* const*>(data))
                       : D3DERR_INVALIDCALL;
        if (p->value.empty() || bytes % sizeof(float) != 0)
            return D3DERR_INVALIDCALL;
        return SetFloatArray(handle, static_cast<const float*>(data), bytes / sizeof(float));
    }

    HRESULT SetBool(D3DXHANDLE handle, BOOL value) override { return SetFloat(handle, value ? 1.0f : 0.0f); }
    // All numbers are stored as floats, which hold integers exactly up to 16777216; 16777217 would
    // be rounded to that.
    HRESULT SetInt(D3DXHANDLE handle, INT value) override { return SetFloat(handle, (float)value); }
    HRESULT SetFloat(D3DXHANDLE handle, FLOAT value) override { return SetFloatArray(handle, &value, 1); }

    HRESULT SetFloatArray(D3DXHANDLE handle, const FLOAT* values, UINT count) override
    {
        Parameter* p = Find(handle);
        if (!p || !values || p->value.empty())
            return D3DERR_INVALIDCALL;
        // Surplus input is ignored, and a shorter array changes only the leading floats. The
        // device sees the change at the next BeginPass or CommitChanges.
        std::copy(values, values + std::min<size_t>(count, p->value.size()), p->value.begin());
        return D3D_OK;
    }

    HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) override
    {
        if (!vector)
            return D3DERR_INVALIDCALL;
        const float v[4] = {vector->x, vector->y, vector->z, vector->w};
        Parameter* p = Find(handle);
        // Only as many components as the parameter has columns are taken: a float3 gets x, y and
        // z. Without this limit, w would run into the second element of a float3 array.
        return SetFloatArray(handle, v, p ? std::min<UINT>(4, p->columns) : 4);
    }

    HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) override
    {
        Parameter* p = Find(handle);
        if (!p || !matrix || p->value.empty())
            return D3DERR_INVALIDCALL;
        // Copies the part that both shapes share, into the first element of an array. With
        // float4x3, m[2][1] goes to value[2 * 3 + 1] = value[7] and the fourth column is dropped.
        for (UINT r = 0; r < p->rows && r < 4; ++r)
            for (UINT c = 0; c < p->columns && c < 4; ++c)
                p->value[r * p->columns + c] = matrix->m[r][c];
        return D3D_OK;
    }

    HRESULT SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) override
    {
        Parameter* p = Find(handle);
        if (!p || !p->texture)
            return D3DERR_INVALIDCALL;
        // The new reference is taken before the old one is released, so that setting the texture
        // already bound cannot destroy it in between. Null just unbinds.
        if (texture)
            texture->AddRef();
        if (p->bound)
            p->bound->Release();
        p->bound = texture;
        return D3D_OK;
    }

    HRESULT GetFloatArray(D3DXHANDLE handle, FLOAT* values, UINT count) override
    {
        Parameter* p = Find(handle);
        if (!p || !values || p->value.empty())
            return D3DERR_INVALIDCALL;
        // Copies at most what the parameter holds; if count is larger, the rest of the caller's
        // array is left as it was.
        std::copy(p->value.begin(), p->value.begin() + std::min<size_t>(count, p->value.size()), values);
        return D3D_OK;
    }

    // The effect itself creates only shaders, and these survive a device reset in Direct3D 9.
    // Bound textures keep their reference through both calls, so a caller that must free one sets
    // null or another texture first.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    int TechniqueIndex(D3DXHANDLE handle) const
    {
        if (!handle)
            return -1;
        // Comparing addresses first finds handles that this effect gave out without reading any
        // characters.
        for (size_t i = 0; i < techniques.size(); ++i)
            if (handle == techniques[i].name.c_str())
                return (int)i;
        // D3DX takes a technique's name where a handle goes.
        for (size_t i = 0; i < techniques.size(); ++i)
            if (techniques[i].name == handle)
                return (int)i;
        return -1;
    }

    // Accepts a handle from GetParameterByName or the plain name, which is also how the shader
    // lists find their parameters. Null means there is no such parameter.
    Parameter* Find(D3DXHANDLE handle)
    {
        if (!handle)
            return nullptr;
        for (Parameter& p : parameters)
            if (handle == p.name.c_str())
                return &p;
        for (Parameter& p : parameters)
            if (p.name == handle)
                return &p;
        return nullptr;
    }

    // The DWORD for a state call. A parameter contributes only its first float: as raw bits for a
    // Float state, otherwise cut to an integer, so 2.7 gives 2.
    DWORD ValueOf(const StateSetting& s) const
    {
        if (s.parameter < 0 || s.target == Target::Texture)
            return s.value;
        float f = parameters[s.parameter].value[0];
        if (s.values == Values::Float) {
            DWORD bits;
            std::memcpy(&bits, &f, sizeof(bits));
            return bits;
        }
        // Converting a negative float to an unsigned type is undefined in C++, hence the explicit
        // 0.
        return f < 0 ? 0 : (DWORD)f;
    }

    // The parameters into the registers of the pass's shaders, and their samplers' states
    // and textures into the stages they sample.
    HRESULT SendParameterValues()
    {
        const Pass& pass = techniques[current].passes[passIndex];
        // Indices below 0 mean that the pass has no shader of that kind, so there are no registers
        // to fill.
        for (int which : {pass.vertex, pass.pixel}) {
            if (which < 0)
                continue;
            const PassShader& shader = shaders[which];
            bool pixel = shader.pixel != nullptr;
            for (const D3D9ShaderConstant& c : shader.translated.constants) {
                // Only float registers are filled from parameters, and constants that carry no
                // variable name are passed over.
                if (c.variable.empty() || c.set != D3D9ShaderConstant::Set::Float)
                    continue;
                const Parameter* p = Find(c.variable.c_str());
                // A variable without a numeric parameter of that name keeps whatever its registers
                // already hold.
                if (!p || p->value.empty())
                    continue;
                std::vector<float> registers = Registers(*p, c);
                // Registers returns four floats for each register of the constant, so size / 4 is
                // the register count.
                HRESULT result =
                    pixel ? device->SetPixelShaderConstantF(c.reg, registers.data(), (UINT)registers.size() / 4)
                          : device->SetVertexShaderConstantF(c.reg, registers.data(), (UINT)registers.size() / 4);
                if (FAILED(result))
                    return result;
            }
            for (const auto& s : shader.translated.samplers) {
                const Parameter* p = Find(s.first.c_str());
                if (!p || !p->sampler)
                    continue;
                DWORD stage = (DWORD)s.second;
                for (const D3DXAssignment& a : p->samplerStates) {
                    if (strcasecmp(a.name.c_str(), "Texture") == 0) {
                        // The value has the form <Name> or (Name), so the name is the middle one
                        // of three tokens.
                        const Parameter* texture =
                            a.value.size() == 3 ? Find(a.value[1].text.c_str()) : nullptr;
                        if (texture && texture->texture) {
                            // Must come before SetTexture, or the effect's own texture would be
                            // recorded as the one to restore.
                            SaveTexture(stage);
                            device->SetTexture(stage, texture->bound);
                        }
                        continue;
                    }
                    const StateName* state =
                        FindState(kSamplerStates, sizeof(kSamplerStates) / sizeof(kSamplerStates[0]), a.name);
                    DWORD value = 0;
                    std::string text;
                    for (const D3DXToken& t : a.value)
                        text += t.kind == D3DXToken::Kind::Identifier ? WithoutPrefix(t.text) : t.text;
                    if (state && ParseValue(text, state->values, value))
                        device->SetSamplerState(stage, (D3DSAMPLERSTATETYPE)state->id, value);
                }
            }
        }
        return D3D_OK;
    }

    // A parameter's value laid out in registers as the constant reads it.
    static std::vector<float> Registers(const Parameter& p, const D3D9ShaderConstant& c)
    {
        // The size comes from the constant, not the parameter, and everything starts at 0, so
        // components that the parameter lacks are sent as 0.
        std::vector<float> out((size_t)c.count * 4, 0.0f);
        const UINT perElement = p.rows * p.columns;
        const UINT elements = std::max<UINT>(1, p.elements);
        if (c.shape == D3D9ShaderConstant::Shape::Matrix) {
            // Column-major globals keep a column a register, row-major ones a row.
            const UINT per = c.transposed ? p.columns : p.rows;
            for (UINT e = 0; e < elements && (e + 1) * per <= c.count; ++e)
                for (UINT k = 0; k < per; ++k)
                    for (UINT j = 0; j < 4; ++j) {
                        // Here k is the register within the element and j the component in it. For
                        // a column-major float4x3, row 3 column 1 lies at value[3 * 3 + 1] =
                        // value[10] and goes to out[4 * 1 + 3] = out[7].
                        UINT r = c.transposed ? j : k, col = c.transposed ? k : j;
                        if (r < p.rows && col < p.columns)
                            out[4 * (e * per + k) + j] = p.value[e * perElement + r * p.columns + col];
                    }
            return out;
        }
        // Vectors and scalars: an element a register; a matrix's rows in a row each.
        const UINT rowsPer = p.rows;
        for (UINT e = 0; e < elements; ++e)
            for (UINT r = 0; r < rowsPer; ++r) {
                // For float3 a[2], a[1] starts at value[3] but at out[4], since each row begins a
                // new register and the fourth component stays 0.
                UINT reg = e * rowsPer + r;
                // The constant may cover fewer registers than the parameter fills; going on would
                // write past the end of out.
                if (reg >= c.count)
                    return out;
                for (UINT j = 0; j < p.columns; ++j)
                    out[4 * reg + j] = p.value[e * perElement + r * p.columns + j];
            }
        return out;
    }

    // Records the texture of a stage once between Begin and End. Later calls for the same stage do
    // nothing, so the caller's texture is kept and not one set by an earlier pass.
    void SaveTexture(DWORD stage)
    {
        if (!restoring)
            return;
        for (const auto& t : savedTextures)
            if (t.first == stage)
                return;
        // GetTexture adds a reference to what it returns, and End releases it. A stage without a
        // texture is recorded as null, so that it is emptied again.
        IDirect3DBaseTexture9* old = nullptr;
        if (SUCCEEDED(device->GetTexture(stage, &old)))
            savedTextures.emplace_back(stage, old);
    }

    // Reads the present device value of the state that s would change. A state that cannot be read
    // is not recorded, and End leaves it alone.
    void Save(const StateSetting& s)
    {
        StateSetting old = s;
        // The copy carries a plain value, no longer tied to the parameter that the pass reads.
        old.parameter = -1;
        HRESULT result = D3DERR_INVALIDCALL;
        switch (s.target) {
        case Target::Render:
            result = device->GetRenderState((D3DRENDERSTATETYPE)s.state, &old.value);
            break;
        case Target::Stage:
            result = device->GetTextureStageState(s.index, (D3DTEXTURESTAGESTATETYPE)s.state, &old.value);
            break;
        case Target::Sampler:
            result = device->GetSamplerState(s.index, (D3DSAMPLERSTATETYPE)s.state, &old.value);
            break;
        case Target::Texture:
            SaveTexture(s.index);
            // Textures go into their own list because they hold references, so saved never
            // contains a Texture entry.
            return;
        }
        if (SUCCEEDED(result))
            saved.push_back(old);
    }

    // Used both for setting a pass and for restoring in End; that is why the value is an argument
    // and not taken from s.
    HRESULT Apply(const StateSetting& s, DWORD value)
    {
        switch (s.target) {
        case Target::Render:
            return device->SetRenderState((D3DRENDERSTATETYPE)s.state, value);
        case Target::Stage:
            return device->SetTextureStageState(s.index, (D3DTEXTURESTAGESTATETYPE)s.state, value);
        case Target::Sampler:
            return device->SetSamplerState(s.index, (D3DSAMPLERSTATETYPE)s.state, value);
        case Target::Texture:
            // Does nothing when Begin has already recorded this stage.
            SaveTexture(s.index);
            return device->SetTexture(s.index, parameters[s.parameter].bound);
        }
        return D3DERR_INVALIDCALL;
    }

    IDirect3DDevice9* device;
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
    std::vector<PassShader> shaders;
    int current = -1;
    // Meaningful only while inPass is true.
    int passIndex = -1;
    bool begun = false;
    bool inPass = false;
    // Set anew by each Begin; SaveTexture and End both go by it.
    bool restoring = false;
    std::vector<StateSetting> saved;
    std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> savedTextures;
    IDirect3DVertexShader9* savedVertex = nullptr;
    IDirect3DPixelShader9* savedPixel = nullptr;
    // Starts at 1, the reference that belongs to whoever created the effect.
    std::atomic<ULONG> refs{1};
};

// Prints the first message to stderr and, if the caller asked for it, puts the full text in a
// buffer.
void ReportErrors(const std::string& messages, ID3DXBuffer** errors)
{
    std::string firstLine = messages.substr(0, messages.find('\n'));
    std::fprintf(stderr, "d3dx: effect refused: %s\n", firstLine.c_str());
    if (!errors)
        return;
    *errors = nullptr;
    // One byte more than the text, so that the buffer ends in a zero and can be read as a C
    // string.
    if (SUCCEEDED(D3DXCreateBuffer((DWORD)messages.size() + 1, errors)))
        std::memcpy((*errors)->GetBufferPointer(), messages.c_str(), messages.size() + 1);
}

HRESULT CreateFromText(IDirect3DDevice9* device, const std::string& text, const std::string& source,
                       const D3DXMACRO* defines, DWORD flags, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    // Outputs are cleared before anything can fail, so a caller never sees a stale pointer.
    if (errors)
        *errors = nullptr;
    if (!effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device) {
        ReportErrors(source + ": no device", errors);
        return D3DERR_INVALIDCALL;
    }
    Builder builder(device, text, source, defines, flags);
    // Releases what the builder still owns. Once an Effect has been constructed the vector is
    // empty, so a shader cannot be released twice.
    auto dropShaders = [&builder] {
        for (PassShader& s : builder.shaders) {
            if (s.vertex)
                s.vertex->Release();
            if (s.pixel)
                s.pixel->Release();
        }
        builder.shaders.clear();
    };
    try {
        std::string messages;
        if (!builder.Build(messages)) {
            dropShaders();
            ReportErrors(messages, errors);
            return E_FAIL;
        }
        *effect = new Effect(builder);
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        // This also covers a failed allocation of the Effect itself: its constructor has not run
        // then, so the shaders are still with the builder.
        dropShaders();
        std::fprintf(stderr, "d3dx: effect refused: %s: out of memory\n", source.c_str());
        return E_OUTOFMEMORY;
    } catch (...) {
        // Keeps any other exception from crossing the interface to the caller.
        dropShaders();
        std::fprintf(stderr, "d3dx: effect refused: %s: unexpected failure\n", source.c_str());
        return E_FAIL;
    }
}

} // namespace

// The text is taken by length and needs no terminating zero. The include handler and the pool are
// accepted but not used, and messages name the source as "memory".
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude*, DWORD flags, ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    try {
        // Exactly 1048576 bytes are still accepted.
        if (!data || length > kMaxEffectBytes) {
            if (effect)
                *effect = nullptr;
            ReportErrors("memory: no effect text, or more than an effect holds", errors);
            return D3DERR_INVALIDCALL;
        }
        return CreateFromText(device, std::string(static_cast<const char*>(data), length), "memory", defines, flags,
                              effect, errors);
    } catch (const std::bad_alloc&) {
        if (effect)
            *effect = nullptr;
        std::fprintf(stderr, "d3dx: effect refused: out of memory\n");
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines, ID3DXInclude*,
                                  DWORD flags, ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    try {
        if (effect)
            *effect = nullptr;
        // A std::string must not be built from a null pointer, so a null file name becomes an
        // empty one and ends in the not-found answer.
        std::string name = file ? file : "";
        FILE* in = file ? OpenFile(file, "rb") : nullptr;
        if (!in) {
            ReportErrors(name + ": the effect file cannot be opened", errors);
            return D3DERR_NOTFOUND;
        }
        std::string text;
        char buffer[4096];
        size_t n;
        // The file is closed whatever the reading meets.
        std::unique_ptr<FILE, int (*)(FILE*)> closer(in, &std::fclose);
        // Reading stops soon after the limit is passed, so a huge file is not loaded whole: in
        // blocks of 4096 bytes, the text grows to 257 blocks at most.
        while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0 && text.size() <= kMaxEffectBytes)
            text.append(buffer, n);
        // Closes the file before the compilation, which does not need it any more.
        closer.reset();
        if (text.size() > kMaxEffectBytes) {
            ReportErrors(name + ": larger than an effect file", errors);
            return E_FAIL;
        }
        return CreateFromText(device, text, name, defines, flags, effect, errors);
    } catch (const std::bad_alloc&) {
        if (effect)
            *effect = nullptr;
        std::fprintf(stderr, "d3dx: effect refused: out of memory\n");
        return E_OUTOFMEMORY;
    }
}
