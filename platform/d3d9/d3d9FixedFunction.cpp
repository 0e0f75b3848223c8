// Fixed-function state to GLSL, by Direct3D 9's formulas.
//
// Lighting runs in Direct3D's eye space (world x view, +z forward): the non-local viewer
// looks from (0, 0, -1), and lights come in already moved into that space.
#include "platform/d3d9/d3d9FixedFunction.h"

#include "platform/d3d9/d3d9Local.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Indexed by uniform id, so the rows must stay in the order of the D3D9U_ ids. The names must
// match those the generated GLSL declares, and the last number is the array length.
const D3D9UniformInfo Uniforms[D3D9U_COUNT] = {
    {"uWorldView", D3D9UT_MAT4, 1},
    {"uProjection", D3D9UT_MAT4, 1},
    {"uWorldViewProjection", D3D9UT_MAT4, 1},
    {"uNormalMatrix", D3D9UT_MAT3, 1},
    {"uScreen", D3D9UT_VEC4, 1},
    {"uTexMatrix", D3D9UT_MAT4, 8},
    {"uDepthBias", D3D9UT_FLOAT, 1},
    {"uLightDiffuse", D3D9UT_VEC4, 8},
    {"uLightSpecular", D3D9UT_VEC4, 8},
    {"uLightAmbient", D3D9UT_VEC4, 8},
    {"uLightPosition", D3D9UT_VEC4, 8},
    {"uLightDirection", D3D9UT_VEC4, 8},
    {"uLightAttenuation", D3D9UT_VEC4, 8},
    {"uLightSpot", D3D9UT_VEC4, 8},
    {"uMaterialDiffuse", D3D9UT_VEC4, 1},
    {"uMaterialAmbient", D3D9UT_VEC4, 1},
    {"uMaterialSpecular", D3D9UT_VEC4, 1},
    {"uMaterialEmissive", D3D9UT_VEC4, 1},
    {"uMaterialPower", D3D9UT_FLOAT, 1},
    {"uAmbient", D3D9UT_VEC4, 1},
    {"uFog", D3D9UT_VEC4, 1},
    {"uFogColor", D3D9UT_VEC4, 1},
    {"uPoint", D3D9UT_VEC4, 1},
    {"uPointScale", D3D9UT_VEC4, 1},
    {"uTextureFactor", D3D9UT_VEC4, 1},
    {"uStageConstant", D3D9UT_VEC4, 8},
    {"uAlphaRef", D3D9UT_FLOAT, 1},
};

// Indexed by attribute location, with null where a location has no fixed-function use. Texture
// coordinate sets start at 8, so set 2 is at location 10.
const char* const AttributeNames[16] = {"aPosition",  nullptr,      "aNormal",    "aColor0",    "aColor1",
                                        "aPointSize", nullptr,      nullptr,      "aTexCoord0", "aTexCoord1",
                                        "aTexCoord2", "aTexCoord3", "aTexCoord4", "aTexCoord5", "aTexCoord6",
                                        "aTexCoord7"};

// Operations this device draws, per half. Color-only ones are refused as alpha operations.
bool KnownOp(DWORD op, bool alpha)
{
    switch (op) {
    case D3DTOP_DISABLE:
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
    case D3DTOP_SUBTRACT:
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
    case D3DTOP_BLENDCURRENTALPHA:
    case D3DTOP_DOTPRODUCT3:
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP:
        return true;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        // These mix one argument's alpha into a colour, which means nothing in the alpha half.
        return !alpha;
    default:
        return false;
    }
}

// A valid argument is a selector with optional complement and alpha-replicate bits. D3DTA_TEXTURE
// with D3DTA_COMPLEMENT passes, while a selector above D3DTA_CONSTANT or a stray higher bit does
// not.
bool KnownArgument(DWORD arg)
{
    if (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE))
        return false;
    return (arg & D3DTA_SELECTMASK) <= D3DTA_CONSTANT;
}

bool IsTransformed(const D3D9VertexLayout& layout)
{
    return layout.transformed;
}

// Which vertex colour a material source takes, 0 when the material itself.
uint8_t Source(DWORD source, bool colorVertex, const D3D9VertexLayout& layout)
{
    // With D3DRS_COLORVERTEX off the vertex colours are ignored. With it on, a source naming a
    // colour the vertex lacks also falls back to the material.
    if (!colorVertex)
        return 0;
    if (source == D3DMCS_COLOR1 && layout.diffuse >= 0)
        return 1;
    if (source == D3DMCS_COLOR2 && layout.specular >= 0)
        return 2;
    return 0;
}

// Collects GLSL source, one printf-style line per call, each ended with a newline.
class Text {
public:
    // The format is argument 2 for the compiler's check because the implicit object pointer counts
    // as argument 1.
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // A formatted line must fit in 511 characters, since vsnprintf cuts off the rest. Long
        // stage expressions have to stay within this.
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        text += line;
        text += '\n';
    }
    std::string text;
};

// Picks the GLSL name for the code that Source returned. The two vertex names are locals declared
// at the top of the generated main, so they exist whether or not the vertex has the colours.
const char* MaterialColor(uint8_t source, const char* material)
{
    return source == 1 ? "diffuseIn" : source == 2 ? "specularIn" : material;
}

// One stage argument as a GLSL expression: a vec3 for the colour half, a float for alpha.
std::string Argument(DWORD arg, bool alpha, int stage, bool hasTexture)
{
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        base = "diffuse";
        break;
    case D3DTA_CURRENT:
        base = "current";
        break;
    case D3DTA_TEXTURE:
        // A stage without a texture has no texN variable, so the name must not appear in the
        // source.
        base = hasTexture ? "tex" + std::to_string(stage) : "current";
        break;
    case D3DTA_TFACTOR:
        base = "uTextureFactor";
        break;
    case D3DTA_SPECULAR:
        base = "specular";
        break;
    case D3DTA_TEMP:
        base = "temp";
        break;
    default:
        base = "uStageConstant[" + std::to_string(stage) + "]";
        break;
    }
    // Alpha replicate in the colour half reads .a and widens it to a vec3 below. In the alpha half
    // .a is read anyway, so the flag changes nothing.
    std::string value = alpha || (arg & D3DTA_ALPHAREPLICATE) ? base + ".a" : base + ".rgb";
    if (!alpha && (arg & D3DTA_ALPHAREPLICATE))
        value = "vec3(" + value + ")";
    // Complement comes after replicate. For stage 1, a complemented texture colour becomes ((1.0 -
    // tex1.rgb)); GLSL subtracts a vector from a scalar per component, so one text serves both
    // halves.
    if (arg & D3DTA_COMPLEMENT)
        value = "(1.0 - " + value + ")";
    // The parentheses keep the argument whole when Operation puts multiplications and subtractions
    // around it.
    return "(" + value + ")";
}

// The result of one operation; a1, a2, a0 are the arguments of its half.
std::string Operation(DWORD op, bool alpha, const std::string& a0, const std::string& a1, const std::string& a2,
                      int stage, bool hasTexture, DWORD arg1, DWORD arg2)
{
    // Only the two texture-alpha blends use this name, and D3D9FragmentSource does not ask for
    // those on a stage without a texture.
    std::string tex = hasTexture ? "tex" + std::to_string(stage) : "diffuse";
    std::string one = alpha ? "1.0" : "vec3(1.0)";
    // GLSL's mix gives its second operand at weight 1, hence the swapped order: a factor of 1
    // yields argument 1 and a factor of 0 yields argument 2.
    auto blend = [&](const std::string& by) { return "mix(" + a2 + ", " + a1 + ", " + by + ")"; };
    // The colour-and-alpha operations read the arguments' alpha as well as their colour.
    auto alphaOf = [&](DWORD arg) { return Argument(arg, true, stage, hasTexture); };
    switch (op) {
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
        return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X:
        return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD:
        return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
        // Results may leave 0..1 here, as with 0.25 + 0.0 - 0.5 = -0.25. The caller clamps after
        // each operation, so the formulas need not.
        return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
        return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT:
        return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
        // Equals a1 + a2 - a1 * a2, so 0.5 and 0.5 give 0.75, and inputs within 0..1 cannot exceed
        // 1.
        return a1 + " + " + a2 + " * (" + one + " - " + a1 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA:
        return blend("diffuse.a");
    case D3DTOP_BLENDTEXTUREALPHA:
        return blend(tex + ".a");
    case D3DTOP_BLENDFACTORALPHA:
        return blend("uTextureFactor.a");
    case D3DTOP_BLENDCURRENTALPHA:
        return blend("current.a");
    case D3DTOP_BLENDTEXTUREALPHAPM:
        // Argument 1 is taken as already multiplied by the texture's alpha, so only argument 2 is
        // weighted.
        return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return a1 + " + " + alphaOf(arg1) + " * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return a1 + " * " + a2 + " + " + alphaOf(arg1);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "(1.0 - " + alphaOf(arg1) + ") * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "(vec3(1.0) - " + a1 + ") * " + a2 + " + " + alphaOf(arg1);
    case D3DTOP_DOTPRODUCT3:
        // Reached only when the alpha half asks for the dot product on its own. If the colour half
        // draws one, D3D9FragmentSource takes the alpha from that result.
        if (alpha)
            return "4.0 * ((" + a1 + " - 0.5) * (" + a2 + " - 0.5))";
        // Subtracting 0.5 and multiplying by 4 treats each channel as a signed -1..1 value. Two
        // arguments of (1.0, 0.5, 0.5) give 4 * 0.25 = 1.
        return "vec3(4.0 * dot(" + a1 + " - 0.5, " + a2 + " - 0.5))";
    case D3DTOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
        // Argument 0 is the weight of argument 1: at 1 the result is argument 1, at 0 it is
        // argument 2.
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // A disabled alpha half lands here and passes the current alpha on. A disabled colour half
    // cannot, because D3D9ActiveStages ends the cascade before it.
    default:
        (void)arg2;
        return alpha ? "current.a" : "current.rgb";
    }
}

// The condition under which a fragment passes the alpha test. The text relies on the generated
// program having a variable named a on the same scale as uAlphaRef.
const char* Compare(uint8_t func)
{
    switch (func) {
    case D3DCMP_NEVER:
        return "false";
    case D3DCMP_LESS:
        return "a < uAlphaRef";
    case D3DCMP_EQUAL:
        return "a == uAlphaRef";
    case D3DCMP_LESSEQUAL:
        return "a <= uAlphaRef";
    case D3DCMP_GREATER:
        return "a > uAlphaRef";
    case D3DCMP_NOTEQUAL:
        return "a != uAlphaRef";
    case D3DCMP_GREATEREQUAL:
        return "a >= uAlphaRef";
    // D3DCMP_ALWAYS ends up here.
    default:
        return "true";
    }
}

} // namespace

const char* D3D9AttributeName(int location)
{
    // Null means either a location out of range or one without a name, so callers must check
    // before using the result.
    return location >= 0 && location < 16 ? AttributeNames[location] : nullptr;
}

// The id is not checked and must be from 0 to D3D9U_COUNT - 1.
const D3D9UniformInfo& D3D9UniformAt(int id)
{
    return Uniforms[id];
}

// Floats needed for the whole uniform, array included: uTexMatrix takes 16 * 8 = 128 and
// uLightSpot 4 * 8 = 32.
int D3D9UniformFloats(int id)
{
    const D3D9UniformInfo& u = Uniforms[id];
    int per = u.type == D3D9UT_FLOAT ? 1 : u.type == D3D9UT_VEC4 ? 4 : u.type == D3D9UT_MAT3 ? 9 : 16;
    return per * u.count;
}

// The cascade ends at the first stage whose colour operation is disabled, whatever follows. With
// stages 0 and 1 active, 2 disabled and 3 active, the count is 2.
int D3D9ActiveStages(const D3D9State& state)
{
    int count = 0;
    while (count < (int)D3D9_STAGE_COUNT && state.stage[count][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++count;
    return count;
}

// Reduces the state to the choices that shape the vertex program's text. Values such as matrices
// and light colours are left out, since they reach the program as uniforms. All outputs start
// switched on, and D3D9TrimVertexOutputs narrows them once the fragment key is known.
void D3D9MakeVertexKey(const D3D9State& state, const D3D9VertexLayout& layout, D3D9VertexKey& key)
{
    // Clears padding and unused array entries too, so choices skipped below read as zero instead
    // of leftover memory.
    memset(&key, 0, sizeof(key));
    const auto& r = state.render;
    key.transformed = IsTransformed(layout);
    key.normal = layout.normal >= 0;
    key.diffuse = layout.diffuse >= 0;
    key.specular = layout.specular >= 0;
    key.pointSize = layout.pointSize >= 0;
    key.positionFloats = (uint8_t)layout.positionFloats;
    // Pre-transformed vertices are not lit. With lighting off the related fields stay 0, so
    // changes to unused lighting state do not change the key.
    if (!key.transformed && r[D3DRS_LIGHTING]) {
        key.lighting = 1;
        key.localViewer = r[D3DRS_LOCALVIEWER] != 0;
        key.normalize = r[D3DRS_NORMALIZENORMALS] != 0;
        key.specularLight = r[D3DRS_SPECULARENABLE] != 0;
        bool colorVertex = r[D3DRS_COLORVERTEX] != 0;
        key.diffuseSource = Source(r[D3DRS_DIFFUSEMATERIALSOURCE], colorVertex, layout);
        key.ambientSource = Source(r[D3DRS_AMBIENTMATERIALSOURCE], colorVertex, layout);
        key.specularSource = Source(r[D3DRS_SPECULARMATERIALSOURCE], colorVertex, layout);
        key.emissiveSource = Source(r[D3DRS_EMISSIVEMATERIALSOURCE], colorVertex, layout);
        // Only enabled lights get a slot, packed from 0. With lights 0 and 2 on and 1 off, light 2
        // takes slot 1, so the uLight arrays must be filled in this same order. Enabled lights
        // beyond the eighth are dropped.
        for (const auto& entry : state.lights) {
            if (!entry.second.enabled || key.lightCount >= 8)
                continue;
            key.lightType[key.lightCount++] = (uint8_t)entry.second.light.Type;
        }
    }
    // Table fog takes precedence and is worked out per fragment, so the vertex half has nothing to
    // do for it.
    if (r[D3DRS_FOGENABLE] && r[D3DRS_FOGTABLEMODE] == D3DFOG_NONE) {
        DWORD mode = r[D3DRS_FOGVERTEXMODE];
        // Pre-transformed vertices, and vertex fog of no mode, carry their factor in the
        // specular alpha.
        if (key.transformed || mode == D3DFOG_NONE || mode > D3DFOG_LINEAR) {
            key.fogFromSpecular = 1;
        } else {
            key.fogMode = (uint8_t)mode;
            key.rangeFog = r[D3DRS_RANGEFOGENABLE] != 0;
        }
    }
    // Pre-transformed vertices have no eye distance to scale by.
    key.pointScale = !key.transformed && r[D3DRS_POINTSCALEENABLE] != 0;
    key.writeSpecular = key.writeFog = key.writePointSize = 1;
    // One bit per stage, all eight on.
    key.writeCoords = 0xFF;
    // The bias is a float in the state's bits; either zero moves nothing.
    key.depthBias = (r[D3DRS_DEPTHBIAS] & 0x7FFFFFFFu) != 0;
    key.stageCount = (uint8_t)D3D9ActiveStages(state);
    for (int i = 0; i < key.stageCount; ++i) {
        const auto& s = state.stage[i];
        auto& c = key.coord[i];
        DWORD index = s[D3DTSS_TEXCOORDINDEX];
        // The upper word of the state says how the coordinate is generated, the lower which set is
        // read. An index of 0x00020001 means generation 2, the eye-space position, with set 1.
        c.generation = (uint8_t)(key.transformed ? 0 : (index >> 16) & 0xFF);
        // Values past the sphere map are unknown and are treated as reading the vertex's own
        // coordinate.
        if (c.generation > D3DTSS_TCI_SPHEREMAP >> 16)
            c.generation = 0;
        c.set = (uint8_t)(index & 7);
        // Zero floats marks a set the vertex does not have. D3D9VertexSource then writes a
        // constant and declares no attribute for it.
        c.floats = (int)c.set < layout.texCount ? (uint8_t)layout.texFloats[c.set] : 0;
        DWORD flags = s[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte is the component count; the projected flag lies above it and is tested
        // separately.
        DWORD count = flags & 0xFF;
        // Direct3D applies no texture matrix to pre-transformed vertices.
        c.count = (uint8_t)(count <= D3DTTFF_COUNT4 && !key.transformed ? count : 0);
        // An identity matrix leaves the coordinate as it is: no multiply for it.
        const D3DMATRIX& m = state.transforms[D3DTS_TEXTURE0 + i];
        bool unchanged = true;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                unchanged = unchanged && m.m[row][col] == (row == col ? 1.0f : 0.0f);
        // A projected coordinate keeps its count even with an identity matrix, because the count
        // also tells which component is the divisor.
        if (unchanged && !(flags & D3DTTFF_PROJECTED))
            c.count = 0;
        if (flags & D3DTTFF_PROJECTED) {
            // The divisor: the last output of the matrix, or of the coordinate as given.
            int outputs = c.count ? c.count : (key.transformed && count <= D3DTTFF_COUNT4 ? (int)count : 0);
            // With three outputs the third component divides the others. Fewer than two leave
            // nothing to divide, so 0 switches projection off.
            c.projected = outputs >= 2 ? (uint8_t)outputs : 0;
        }
    }
}

void D3D9MakeFragmentKey(const D3D9State& state, const D3D9VertexLayout& layout, const D3D9StageTextures& textures,
                         D3DPRIMITIVETYPE primitive, bool generatedVertex, D3D9FragmentKey& key)
{
    memset(&key, 0, sizeof(key));
    const auto& r = state.render;
    key.stageCount = (uint8_t)D3D9ActiveStages(state);
    // Worked out again here so that both halves agree on which coordinates are projected and
    // whether the vertex is lit. Only those answers are used.
    D3D9VertexKey vertex;
    D3D9MakeVertexKey(state, layout, vertex);
    for (int i = 0; i < key.stageCount; ++i) {
        const auto& s = state.stage[i];
        auto& k = key.stage[i];
        k.colorOp = (uint8_t)s[D3DTSS_COLOROP];
        k.colorArg[0] = (uint8_t)s[D3DTSS_COLORARG0];
        k.colorArg[1] = (uint8_t)s[D3DTSS_COLORARG1];
        k.colorArg[2] = (uint8_t)s[D3DTSS_COLORARG2];
        k.alphaOp = (uint8_t)s[D3DTSS_ALPHAOP];
        k.alphaArg[0] = (uint8_t)s[D3DTSS_ALPHAARG0];
        k.alphaArg[1] = (uint8_t)s[D3DTSS_ALPHAARG1];
        k.alphaArg[2] = (uint8_t)s[D3DTSS_ALPHAARG2];
        k.result = (s[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1 : 0;
        k.texture = textures.kind[i];
        k.projected = vertex.coord[i].projected != 0;
    }
    // Specular is added when the vertex half can give one: a generated half gives black
    // unless the vertex has a specular colour or is lit.
    bool specularGiven = !generatedVertex || layout.specular >= 0 || vertex.lighting;
    key.specularAdd = r[D3DRS_SPECULARENABLE] != 0 && specularGiven;
    // Zero means no test. It cannot be mistaken for a comparison, since D3DCMP_NEVER, the lowest,
    // is 1.
    key.alphaFunc = r[D3DRS_ALPHATESTENABLE] ? (uint8_t)r[D3DRS_ALPHAFUNC] : 0;
    if (r[D3DRS_FOGENABLE]) {
        DWORD table = r[D3DRS_FOGTABLEMODE];
        if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
            // The fog field holds 0 for none, 1 for a factor from the vertex half and 2 for one
            // computed per fragment from depth.
            key.fog = 2;
            key.tableMode = (uint8_t)table;
            // Eye depth (w) unless the projection leaves w at 1, as an orthographic one does.
            const D3DMATRIX& p = state.transforms[D3DTS_PROJECTION];
            // This compares the column that produces w. A perspective matrix usually has _34 = 1
            // and _44 = 0 and gets eye-depth fog; 0, 0, 0, 1 gives w = 1 everywhere, which says
            // nothing of depth, so z is used.
            bool wFriendly = !(p._14 == 0.0f && p._24 == 0.0f && p._34 == 0.0f && p._44 == 1.0f);
            key.wFog = !layout.transformed && wFriendly;
        } else {
            key.fog = 1;
        }
    }
    key.pointSprite = primitive == D3DPT_POINTLIST && r[D3DRS_POINTSPRITEENABLE] != 0;
}

// Switches off vertex outputs that the fragment key does not read. It runs after both keys are
// made and changes only the write fields.
void D3D9TrimVertexOutputs(const D3D9State& state, D3DPRIMITIVETYPE primitive, const D3D9FragmentKey* fragment,
                           D3D9VertexKey& key)
{
    // Every output costs the rasteriser per vertex, also when nothing reads it.
    key.writePointSize = primitive == D3DPT_POINTLIST || state.render[D3DRS_FILLMODE] == D3DFILL_POINT;
    // Without a fragment key it is unknown what will be read, so specular, fog and coordinates
    // stay as they were.
    if (!fragment)
        return;
    bool specular = fragment->specularAdd != 0;
    uint8_t coords = 0;
    for (int i = 0; i < fragment->stageCount; ++i) {
        const auto& s = fragment->stage[i];
        // Looks at all three arguments even if the operation ignores some. That may keep an output
        // nobody reads but does not drop one that is needed.
        for (int a = 0; a < 3; ++a)
            specular = specular || (s.colorArg[a] & D3DTA_SELECTMASK) == D3DTA_SPECULAR ||
                       (s.alphaArg[a] & D3DTA_SELECTMASK) == D3DTA_SPECULAR;
        // A stage without a texture samples nothing, and a point sprite takes gl_PointCoord
        // instead. Textures on stages 0 and 2 give the bits 1 + 4 = 5.
        if (s.texture && !fragment->pointSprite)
            coords |= (uint8_t)(1u << i);
    }
    key.writeSpecular = specular;
    key.writeCoords = coords;
    // Per-fragment fog works from gl_FragCoord, so only factor source 1 reads the vertex output.
    key.writeFog = fragment->fog == 1;
}

// Writes the GLSL vertex program for a key. The text depends on the key alone, so equal keys give
// equal programs. Later parts use the locals set up first, diffuseIn, specularIn, eye and normal,
// so each must be declared whenever a later part names it.
std::string D3D9VertexSource(const D3D9VertexKey& key)
{
    Text t;
    t("#version 120");
    t("attribute vec4 aPosition;");
    if (key.normal)
        t("attribute vec3 aNormal;");
    if (key.diffuse)
        t("attribute vec4 aColor0;");
    if (key.specular)
        t("attribute vec4 aColor1;");
    if (key.pointSize)
        t("attribute float aPointSize;");
    // Collects the sets first because several stages may read the same one, and its attribute must
    // be declared once. Generated, missing and trimmed coordinates need none.
    bool needsSet[8] = {};
    for (int i = 0; i < key.stageCount; ++i)
        if (key.coord[i].generation == 0 && key.coord[i].floats && (key.writeCoords & (1u << i)))
            needsSet[key.coord[i].set] = true;
    for (int s = 0; s < 8; ++s)
        if (needsSet[s])
            t("attribute vec4 aTexCoord%d;", s);
    // Eye space is needed by lighting, fog, generated coordinates and scaled points; a half
    // without them takes its position in one product.
    bool needsEye = key.lighting || (key.writeFog && key.fogMode && !key.fogFromSpecular) ||
                    (key.writePointSize && key.pointScale);
    for (int i = 0; i < key.stageCount; ++i)
        needsEye = needsEye || ((key.writeCoords & (1u << i)) && key.coord[i].generation != 0);
    // Declared whether or not main uses them. The GLSL linker may drop unused ones, so these
    // uniforms may have no location in some programs.
    t("uniform mat4 uWorldView;");
    t("uniform mat4 uProjection;");
    t("uniform mat4 uWorldViewProjection;");
    t("uniform mat3 uNormalMatrix;");
    t("uniform vec4 uScreen;");
    t("uniform mat4 uTexMatrix[8];");
    t("uniform float uDepthBias;");
    if (key.lighting) {
        t("uniform vec4 uLightDiffuse[8];");
        t("uniform vec4 uLightSpecular[8];");
        t("uniform vec4 uLightAmbient[8];");
        t("uniform vec4 uLightPosition[8];");
        t("uniform vec4 uLightDirection[8];");
        t("uniform vec4 uLightAttenuation[8];");
        t("uniform vec4 uLightSpot[8];");
        t("uniform vec4 uMaterialDiffuse;");
        t("uniform vec4 uMaterialAmbient;");
        t("uniform vec4 uMaterialSpecular;");
        t("uniform vec4 uMaterialEmissive;");
        t("uniform float uMaterialPower;");
        t("uniform vec4 uAmbient;");
    }
    t("uniform vec4 uFog;");
    t("uniform vec4 uPoint;");
    t("uniform vec4 uPointScale;");
    t("void main()");
    t("{");
    t("    vec4 diffuseIn = %s;", key.diffuse ? "aColor0" : "vec4(1.0)");
    // The default alpha of 1 matters for fog taken from the specular alpha: a vertex without this
    // colour then gets no fog.
    t("    vec4 specularIn = %s;", key.specular ? "aColor1" : "vec4(0.0, 0.0, 0.0, 1.0)");
    if (key.transformed) {
        // Screen pixels (centres on integers) with depth 0..1, clamped as a device that
        // does not clip pre-transformed vertices draws them; rhw restores perspective.
        t("    float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;");
        // The half-pixel shift moves from Direct3D 9's integer pixel centres to GL's, and the
        // depth goes from 0..1 to GL's -1..1, so 0.25 becomes -0.5.
        t("    vec3 ndc = vec3((aPosition.xy + 0.5) * uScreen.xy + uScreen.zw, clamp(aPosition.z, 0.0, 1.0) * 2.0 - 1.0);");
        // The later divide by w undoes this product, so the position stays put while colours and
        // coordinates are interpolated with perspective. An rhw of 0.5 gives a w of 2.
        t("    gl_Position = vec4(ndc, 1.0) * w;");
        t("    vec4 eye = vec4(aPosition.xyz, 1.0);");
    } else if (needsEye) {
        t("    vec4 eye = uWorldView * vec4(aPosition.xyz, 1.0);");
        t("    gl_Position = uProjection * eye;");
    } else {
        t("    gl_Position = uWorldViewProjection * vec4(aPosition.xyz, 1.0);");
    }
    // The divide by w and GL's halving of the -1..1 depth range cancel the factors here, so under
    // the default depth range the stored depth moves by exactly uDepthBias.
    if (key.depthBias)
        t("    gl_Position.z += 2.0 * uDepthBias * gl_Position.w;");
    bool needsNormal = key.lighting;
    // Generation 1 outputs the normal, and 3 and 4 reflect about it. Generation 2 uses only the
    // position.
    for (int i = 0; i < key.stageCount; ++i)
        if ((key.coord[i].generation == 1 || key.coord[i].generation >= 3) && (key.writeCoords & (1u << i)))
            needsNormal = true;
    if (needsNormal) {
        // Without a vertex normal the zero vector makes every dot product 0, so lights add only
        // their ambient part.
        t("    vec3 normal = %s;", key.normal && !key.transformed ? "uNormalMatrix * aNormal" : "vec3(0.0)");
        // The generated test skips a zero normal, whose normalisation GLSL leaves undefined.
        if (key.normalize)
            t("    if (dot(normal, normal) > 0.0) normal = normalize(normal);");
    }
    if (key.lighting) {
        t("    vec4 ambientSum = vec4(0.0), diffuseSum = vec4(0.0), specularSum = vec4(0.0);");
        if (key.specularLight)
            t("    vec3 toEye = %s;", key.localViewer ? "normalize(-eye.xyz)" : "vec3(0.0, 0.0, -1.0)");
        for (int i = 0; i < key.lightCount; ++i) {
            // Each light gets its own block, so the same local names can be declared again for the
            // next one.
            t("    {");
            t("        vec3 L;");
            t("        float att = 1.0;");
            if (key.lightType[i] == D3DLIGHT_DIRECTIONAL) {
                // The uniform points the way the light travels, and the sums below need the
                // direction towards the light.
                t("        L = -uLightDirection[%d].xyz;", i);
            } else {
                t("        vec3 d = uLightPosition[%d].xyz - eye.xyz;", i);
                t("        float dist = length(d);");
                // A vertex exactly at the light has no direction; a fixed one avoids dividing by
                // zero.
                t("        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);");
                t("        vec4 a = uLightAttenuation[%d];", i);
                // The fourth component is the range, the others the constant, linear and quadratic
                // terms. With (1, 0, 1, 10), distance 2 gives 1 / (1 + 4) = 0.2 and distance 11
                // gives 0.
                t("        att = dist <= a.w ? 1.0 / (a.x + a.y * dist + a.z * dist * dist) : 0.0;");
                if (key.lightType[i] == D3DLIGHT_SPOT) {
                    t("        vec4 s = uLightSpot[%d];", i);
                    t("        float rho = dot(-L, uLightDirection[%d].xyz);", i);
                    // Full strength inside the inner cone, none outside the outer one, and a power
                    // curve between. The cones are compared as cosines: with limits 0.9 and 0.7
                    // and an exponent of 1, a rho of 0.8 gives 0.5.
                    t("        att *= rho > s.x ? 1.0 : rho <= s.y ? 0.0 : pow((rho - s.y) / (s.x - s.y), s.z);");
                }
            }
            // Added before the facing test, so surfaces turned away still receive the light's
            // ambient part.
            t("        ambientSum += uLightAmbient[%d] * att;", i);
            t("        float nl = dot(normal, L);");
            t("        if (nl > 0.0) {");
            t("            diffuseSum += uLightDiffuse[%d] * (nl * att);", i);
            if (key.specularLight) {
                // The highlight uses the half vector between the light and viewer directions.
                t("            float nh = dot(normal, normalize(L + toEye));");
                t("            if (nh > 0.0)");
                t("                specularSum += uLightSpecular[%d] * (pow(nh, uMaterialPower) * att);", i);
            }
            t("        }");
            t("    }");
        }
        const char* cd = MaterialColor(key.diffuseSource, "uMaterialDiffuse");
        t("    vec4 md = %s;", cd);
        // The global ambient joins the lights' ambient before the material is applied and is not
        // attenuated. Alpha comes from the diffuse source alone.
        t("    vec3 lit = %s.rgb + %s.rgb * (uAmbient.rgb + ambientSum.rgb) + md.rgb * diffuseSum.rgb;",
          MaterialColor(key.emissiveSource, "uMaterialEmissive"), MaterialColor(key.ambientSource, "uMaterialAmbient"));
        t("    gl_FrontColor = clamp(vec4(lit, md.a), 0.0, 1.0);");
        // A trimmed specular output writes nothing; the empty branch keeps the two cases below
        // from running.
        if (!key.writeSpecular) {
        } else if (key.specularLight) {
            t("    vec4 ms = %s;", MaterialColor(key.specularSource, "uMaterialSpecular"));
            t("    gl_FrontSecondaryColor = clamp(vec4(ms.rgb * specularSum.rgb, ms.a), 0.0, 1.0);");
        } else {
            // Specular lighting is off, so the colour is black, but the vertex's specular alpha
            // still goes through.
            t("    gl_FrontSecondaryColor = vec4(0.0, 0.0, 0.0, specularIn.a);");
        }
    } else {
        t("    gl_FrontColor = diffuseIn;");
        if (key.writeSpecular)
            t("    gl_FrontSecondaryColor = specularIn;");
    }
    for (int i = 0; i < key.stageCount; ++i) {
        const auto& c = key.coord[i];
        if (!(key.writeCoords & (1u << i)))
            continue;
        switch (c.generation) {
        case 1:
            t("    vec4 t%d = vec4(normal, 1.0);", i);
            break;
        case 2:
            t("    vec4 t%d = vec4(eye.xyz, 1.0);", i);
            break;
        case 3:
        case 4:
            // reflect wants the direction from the eye to the vertex, hence the eye position
            // without a minus sign, or +z for the non-local viewer.
            t("    vec3 r%d = reflect(%s, normal);", i, key.localViewer ? "normalize(eye.xyz)" : "vec3(0.0, 0.0, 1.0)");
            if (c.generation == 3) {
                t("    vec4 t%d = vec4(r%d, 1.0);", i, i);
            } else {
                t("    float m%d = 2.0 * length(vec3(r%d.xy, r%d.z - 1.0));", i, i, i);
                // The lower limit on the divisor covers a reflection of (0, 0, 1), where m is 0. A
                // reflection straight back, (0, 0, -1), gives m = 4 and the map's centre, 0.5,
                // 0.5.
                t("    vec4 t%d = vec4(r%d.xy / max(m%d, 1e-6) + 0.5, 0.0, 1.0);", i, i, i);
            }
            break;
        default:
            // Missing components as Direct3D fills them: the first with 1, the rest with 0.
            switch (c.floats) {
            case 0:
                t("    vec4 t%d = vec4(0.0, 0.0, 1.0, 0.0);", i);
                break;
            case 1:
                t("    vec4 t%d = vec4(aTexCoord%d.x, 1.0, 0.0, 0.0);", i, c.set);
                break;
            case 2:
                // The 1 in third place lets the third row of a Direct3D texture matrix move a
                // two-component coordinate: with scale 1 and _31 = 0.25, a u of 0.5 becomes 0.75.
                t("    vec4 t%d = vec4(aTexCoord%d.xy, 1.0, 0.0);", i, c.set);
                break;
            case 3:
                t("    vec4 t%d = vec4(aTexCoord%d.xyz, 1.0);", i, c.set);
                break;
            default:
                t("    vec4 t%d = aTexCoord%d;", i, c.set);
                break;
            }
            break;
        }
        if (c.count)
            t("    t%d = uTexMatrix[%d] * t%d;", i, i, i);
        // The divisor is copied into the fourth component, where texture2DProj looks for it. A
        // projected value of 3 picks index 2, the third component.
        if (c.projected)
            t("    gl_TexCoord[%d] = vec4(t%d.xyz, t%d[%d]);", i, i, i, c.projected - 1);
        else
            t("    gl_TexCoord[%d] = t%d;", i, i);
    }
    if (!key.writeFog) {
    } else if (key.fogFromSpecular) {
        t("    gl_FogFragCoord = specularIn.a;");
    } else if (key.fogMode) {
        // Range fog uses the true distance, so it does not change as the view turns. Eye space has
        // +z forward, so the plain depth needs no sign change.
        t("    float depth = %s;", key.rangeFog ? "length(eye.xyz)" : "eye.z");
        // Here uFog holds the end distance, the inverse of the fog's length and the density. An
        // end of 100 and a y of 0.02 give 0.5 at depth 75. A factor of 1 means no fog.
        if (key.fogMode == D3DFOG_LINEAR)
            t("    gl_FogFragCoord = clamp((uFog.x - depth) * uFog.y, 0.0, 1.0);");
        else if (key.fogMode == D3DFOG_EXP)
            t("    gl_FogFragCoord = exp(-uFog.z * depth);");
        else
            t("    gl_FogFragCoord = exp(-(uFog.z * depth) * (uFog.z * depth));");
    } else {
        t("    gl_FogFragCoord = 1.0;");
    }
    if (key.writePointSize) {
        t("    float size = %s;", key.pointSize ? "aPointSize" : "uPoint.x");
        if (key.pointScale) {
            t("    float de = length(eye.xyz);");
            // The size shrinks with the root of the distance polynomial. With uPoint.w = 480, size
            // 0.1, scale terms (0, 0, 1) and distance 4, it is 480 * 0.1 / 4 = 12. The tiny
            // minimum keeps inversesqrt away from 0.
            t("    size = uPoint.w * size * inversesqrt(max(uPointScale.x + uPointScale.y * de + uPointScale.z * de * "
              "de, 1e-12));");
        }
        // Clamped after scaling, so the limits hold for the final size.
        t("    gl_PointSize = clamp(size, uPoint.y, uPoint.z);");
    }
    t("}");
    return t.text;
}

// Writes the GLSL fragment program for a key: the texture stages in order, then specular, alpha
// test and fog. Each stage reads and updates the variables current and temp, so the order of
// stages matters.
std::string D3D9FragmentSource(const D3D9FragmentKey& key)
{
    Text t;
    t("#version 120");
    for (int i = 0; i < key.stageCount; ++i) {
        // Texture kind 2 is a cube map, other nonzero kinds are 2D. A stage without a texture gets
        // no sampler.
        if (key.stage[i].texture == 2)
            t("uniform samplerCube uStage%d;", i);
        else if (key.stage[i].texture)
            t("uniform sampler2D uStage%d;", i);
    }
    t("uniform vec4 uTextureFactor;");
    t("uniform vec4 uStageConstant[8];");
    t("uniform vec4 uFog;");
    t("uniform vec4 uFogColor;");
    t("uniform float uAlphaRef;");
    t("void main()");
    t("{");
    t("    vec4 diffuse = gl_Color;");
    t("    vec4 specular = gl_SecondaryColor;");
    // Stage 0 sees the diffuse colour as its current colour, and with no active stage the diffuse
    // colour is the result.
    t("    vec4 current = diffuse;");
    t("    vec4 temp = vec4(0.0);");
    for (int i = 0; i < key.stageCount; ++i) {
        const auto& s = key.stage[i];
        bool hasTexture = s.texture != 0;
        if (hasTexture) {
            std::string coord = "gl_TexCoord[" + std::to_string(i) + "]";
            // Tested first, because the vertex half writes no coordinates for point sprites.
            if (key.pointSprite) {
                t("    vec4 tex%d = texture2D(uStage%d, gl_PointCoord);", i, i);
            } else if (s.texture == 2) {
                t("    vec4 tex%d = textureCube(uStage%d, %s.xyz);", i, i, coord.c_str());
            } else if (s.projected) {
                t("    vec4 tex%d = texture2DProj(uStage%d, %s);", i, i, coord.c_str());
            } else {
                t("    vec4 tex%d = texture2D(uStage%d, %s.xy);", i, i, coord.c_str());
            }
        }
        auto arg = [&](DWORD a, bool alpha) { return Argument(a, alpha, i, hasTexture); };
        // A half of a stage that reads a texture it does not have passes the current
        // colour on, as the diffuse colour reaches the end of an untextured cascade.
        auto readsTexture = [&](uint8_t op, const uint8_t* args) {
            if (hasTexture)
                return false;
            if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM)
                return true;
            bool three = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
            // Selecting one argument ignores the other. Without a texture, SELECTARG2 still works
            // if only argument 1 names the texture, while MODULATE then passes the current colour
            // on.
            bool first = op != D3DTOP_SELECTARG2, second = op != D3DTOP_SELECTARG1;
            return (first && (args[1] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) ||
                   (second && (args[2] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) ||
                   (three && (args[0] & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
        };
        std::string color = readsTexture(s.colorOp, s.colorArg)
                                ? "current.rgb"
                                : Operation(s.colorOp, false, arg(s.colorArg[0], false), arg(s.colorArg[1], false),
                                            arg(s.colorArg[2], false), i, hasTexture, s.colorArg[1], s.colorArg[2]);
        std::string alpha;
        // The halves are judged separately, so one can pass the current value on while the other
        // is computed.
        if (readsTexture(s.alphaOp, s.alphaArg)) {
            alpha = "current.a";
        } else if (s.colorOp == D3DTOP_DOTPRODUCT3 && color != "current.rgb") {
            // The dot product goes to all four channels, alpha too.
            alpha = "c.r";
        } else {
            alpha = Operation(s.alphaOp, true, arg(s.alphaArg[0], true), arg(s.alphaArg[1], true),
                              arg(s.alphaArg[2], true), i, hasTexture, s.alphaArg[1], s.alphaArg[2]);
        }
        t("    {");
        // Both halves are computed into locals before the assignment below, so the alpha half
        // still reads the old current colour. The clamp keeps each stage's result in 0..1 for the
        // next.
        t("        vec3 c = clamp(%s, 0.0, 1.0);", color.c_str());
        t("        float a = clamp(%s, 0.0, 1.0);", alpha.c_str());
        t("        %s = vec4(c, a);", s.result ? "temp" : "current");
        t("    }");
    }
    // Added after the last stage, so no texture operation affects it, and the alpha stays
    // unchanged.
    if (key.specularAdd)
        t("    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);");
    if (key.alphaFunc) {
        // The test compares 8-bit values, as the alpha reference is one.
        t("    float a = floor(current.a * 255.0 + 0.5);");
        // The condition says when to keep the fragment, hence the negation. An alpha of 0.5
        // becomes floor(128.0) = 128, so uAlphaRef must be on the 0..255 scale.
        t("    if (!(%s))", Compare(key.alphaFunc));
        t("        discard;");
    }
    if (key.fog == 1) {
        t("    float f = clamp(gl_FogFragCoord, 0.0, 1.0);");
    } else if (key.fog == 2) {
        // gl_FragCoord.w holds the inverse of the clip-space w, so its reciprocal is the eye
        // depth. The other choice is the window depth, 0..1.
        t("    float depth = %s;", key.wFog ? "1.0 / gl_FragCoord.w" : "gl_FragCoord.z");
        if (key.tableMode == D3DFOG_LINEAR)
            t("    float f = clamp((uFog.x - depth) * uFog.y, 0.0, 1.0);");
        else if (key.tableMode == D3DFOG_EXP)
            t("    float f = exp(-uFog.z * depth);");
        else
            t("    float f = exp(-(uFog.z * depth) * (uFog.z * depth));");
    }
    // The factor f is the share of the fragment's own colour: 1 keeps it and 0 gives pure fog
    // colour. Alpha is not fogged.
    if (key.fog)
        t("    current.rgb = mix(uFogColor.rgb, current.rgb, f);");
    t("    gl_FragColor = current;");
    t("}");
    return t.text;
}

// Checks that the active stages use only operations and arguments the generator can draw. It stops
// at the first problem, describes it in why and returns the matching Direct3D error. On success
// why is left untouched.
HRESULT D3D9ValidateStages(const D3D9State& state, std::string& why)
{
    // Stages behind the first disabled one are not drawn, so unsupported values there cause no
    // failure.
    int count = D3D9ActiveStages(state);
    char line[160];
    for (int i = 0; i < count; ++i) {
        const auto& s = state.stage[i];
        if (!KnownOp(s[D3DTSS_COLOROP], false)) {
            snprintf(line, sizeof(line), "stage %d: colour operation %u is not available", i, (unsigned)s[D3DTSS_COLOROP]);
            why = line;
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        }
        if (!KnownOp(s[D3DTSS_ALPHAOP], true)) {
            snprintf(line, sizeof(line), "stage %d: alpha operation %u is not available", i, (unsigned)s[D3DTSS_ALPHAOP]);
            why = line;
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        }
        // All arguments are checked, including those the chosen operation does not read.
        const D3DTEXTURESTAGESTATETYPE args[7] = {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                                  D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
                                                  D3DTSS_RESULTARG};
        for (auto a : args) {
            DWORD v = s[a];
            // The result can go only to current or temp, without modifier bits, so it is compared
            // exactly instead of going through KnownArgument.
            bool ok = a == D3DTSS_RESULTARG ? (v == D3DTA_CURRENT || v == D3DTA_TEMP) : KnownArgument(v);
            if (!ok) {
                snprintf(line, sizeof(line), "stage %d: argument 0x%x of state %u is not available", i, (unsigned)v,
                         (unsigned)a);
                why = line;
                // Direct3D has separate codes for the two halves. A bad result argument is
                // reported with the colour code.
                bool alpha = a == D3DTSS_ALPHAARG0 || a == D3DTSS_ALPHAARG1 || a == D3DTSS_ALPHAARG2;
                return alpha ? D3DERR_UNSUPPORTEDALPHAARG : D3DERR_UNSUPPORTEDCOLORARG;
            }
        }
    }
    return D3D_OK;
}
