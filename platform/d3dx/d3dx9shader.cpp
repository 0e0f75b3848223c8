/*
 * Turns Direct3D 9 HLSL into GLSL 1.20, through glslang to SPIR-V and through SPIRV-Cross from
 * there, and turns shader assembly into bytecode with mojoshader. The memory and file entry points
 * run their work inside Guarded: text passes through Compile or Assemble and ends in Deliver,
 * which fills the caller's buffer, or in Fail, which reports the messages. The entry points for
 * resources go straight to Fail. ToGlsl gives the shader's inputs, outputs and globals the names
 * and registers recorded in its result. Calls share glslang's process-wide state, which is set up
 * once under glslangStarted before the first compile.
 */
#include "platform/d3dx/d3dx9shader.h"

#include "platform/win32/winFiles.h"

#include "platform/d3dx/d3dx9shaderLocal.h"

// The installed glslang is built with its HLSL front end; its header shows that part only
// to code that says so.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <mojoshader/mojoshader.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A shader version as the device caps spell it, with the profile name a compile call takes for it.
struct Profile {
    DWORD version;
    const char* name;
};

// Newest first: BestProfile returns the first entry the device reaches, so an older version placed
// higher would hide the better ones below it.
const Profile kVertexProfiles[] = {
    {D3DVS_VERSION(3, 0), "vs_3_0"},
    {D3DVS_VERSION(2, 0), "vs_2_0"},
    {D3DVS_VERSION(1, 1), "vs_1_1"},
};

// Newest first, for the same reason as the vertex table.
const Profile kPixelProfiles[] = {
    {D3DPS_VERSION(3, 0), "ps_3_0"},
    {D3DPS_VERSION(2, 0), "ps_2_0"},
    {D3DPS_VERSION(1, 4), "ps_1_4"},
    {D3DPS_VERSION(1, 3), "ps_1_3"},
    {D3DPS_VERSION(1, 2), "ps_1_2"},
    {D3DPS_VERSION(1, 1), "ps_1_1"},
};

template <size_t N>
LPCSTR BestProfile(const Profile (&profiles)[N], DWORD version)
{
    // The major and minor numbers sit in the low 16 bits; the top bits name the kind.
    for (const Profile& profile : profiles)
        if ((version & 0xFFFF) >= (profile.version & 0xFFFF) && (version & 0xFFFF0000u) == (profile.version & 0xFFFF0000u))
            return profile.name;
    // Reached when the version is below the whole table or is of another kind; zeroed caps end
    // here too, since their top bits match neither table.
    return nullptr;
}

} // namespace

// Null means that there is no device, that its caps cannot be read, or that its vertex version
// matches no profile; callers must be ready for it.
LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    return BestProfile(kVertexProfiles, caps.VertexShaderVersion);
}

// The pixel counterpart of D3DXGetVertexShaderProfile, with the same three reasons for a null
// result.
LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device)
{
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof(caps));
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return nullptr;
    return BestProfile(kPixelProfiles, caps.PixelShaderVersion);
}

namespace {

// Guards the start of glslang in D3DXCompileScanned, so that compiles on several threads start it
// once and the others wait until it is done.
std::once_flag glslangStarted;

// The warm-up parses, the real parse and the link all take these same rules. The DX9 flag admits
// the old sampler syntax, and the legalisation flag lets through HLSL that becomes valid SPIR-V
// only after the optimiser's passes, which is why the optimiser must stay on later.
const EShMessages kHlslRules = (EShMessages)(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                             EShMsgHlslDX9Compatible | EShMsgHlslLegalization);

// HLSL semantics: the usage name and its index ("TEXCOORD3" -> TEXCOORD, 3).
void SplitSemantic(const std::string& semantic, std::string& usage, UINT& index)
{
    // Walks back over the trailing digits. For "TEXCOORD3" it stops at 8, so the usage is the
    // first 8 characters and the index is 3. An empty semantic gives an empty usage and index 0.
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit((unsigned char)semantic[digits - 1]))
        --digits;
    usage = semantic.substr(0, digits);
    // HLSL semantics ignore case, while the comparisons in UsageNumber and BuiltInOf do not, so
    // the usage is raised to capitals here.
    for (char& c : usage)
        c = (char)std::toupper((unsigned char)c);
    // A semantic without digits means index 0, so "COLOR" and "COLOR0" come out the same.
    index = digits < semantic.size() ? (UINT)std::strtoul(semantic.c_str() + digits, nullptr, 10) : 0;
}

// The place in the table is the result, and it follows the order of Direct3D 9's D3DDECLUSAGE
// values: NORMAL gives 3 and TEXCOORD gives 5. The entries must not be sorted or moved. An unknown
// usage gives -1.
int UsageNumber(const std::string& usage)
{
    static const char* const kUsages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",   "PSIZE",
                                          "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                          "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    for (int i = 0; i < (int)(sizeof(kUsages) / sizeof(kUsages[0])); ++i)
        if (usage == kUsages[i])
            return i;
    return -1;
}

// The GLSL built-in a semantic travels in between the halves, or empty for a varying of
// our own; `vec4` tells whether the built-in has four components.
std::string BuiltInOf(const std::string& usage, UINT index, bool vertexOutput, bool& vec4)
{
    // Stays true for the position, colour and texture coordinate cases, and is cleared below for
    // the scalar built-ins and for the empty result.
    vec4 = true;
    if (usage == "POSITION" && vertexOutput && index == 0)
        return "gl_Position";
    // The two halves see the same colour under different names: the vertex half writes
    // gl_FrontColor, and the pixel half reads the interpolated value as gl_Color.
    if (usage == "COLOR" && index < 2)
        return vertexOutput ? (index == 0 ? "gl_FrontColor" : "gl_FrontSecondaryColor")
                            : (index == 0 ? "gl_Color" : "gl_SecondaryColor");
    // Both halves use the same gl_TexCoord element. TEXCOORD8 and above have no built-in and fall
    // through to a varying.
    if (usage == "TEXCOORD" && index < 8)
        return "gl_TexCoord[" + std::to_string(index) + "]";
    vec4 = false;
    if (usage == "FOG" && index == 0)
        return "gl_FogFragCoord";
    if (usage == "PSIZE" && vertexOutput && index == 0)
        return "gl_PointSize";
    return "";
}

// Makes the text that fills a four-component built-in from a smaller output. The missing
// components become 0, 0, 1, so a float2 named uv gives "vec4(uv, 0.0, 1.0)".
std::string Widen(const std::string& name, unsigned size)
{
    switch (size) {
    case 1:
        return "vec4(" + name + ", 0.0, 0.0, 1.0)";
    case 2:
        return "vec4(" + name + ", 0.0, 1.0)";
    case 3:
        return "vec4(" + name + ", 1.0)";
    default:
        return name;
    }
}

// The reverse of Widen, for inputs: cuts a built-in down to the size the shader declared. A size
// of 2 turns gl_TexCoord[0] into gl_TexCoord[0].xy. A scalar built-in cannot be swizzled down, so
// a larger input repeats it, as in vec3(gl_FogFragCoord).
std::string Narrow(const std::string& builtIn, unsigned size, bool vec4)
{
    if (!vec4)
        return size == 1 ? builtIn : "vec" + std::to_string(size) + "(" + builtIn + ")";
    static const char* const swizzles[] = {"", ".x", ".xy", ".xyz", ""};
    return builtIn + swizzles[std::min(size, 4u)];
}

// "varying T name;" (or "attribute T name;") becomes a plain global of the same type.
void Unvary(std::string& glsl, const std::string& name)
{
    // The added main copies to and from these names, and GLSL does not let a pixel shader write to
    // a varying, so the qualifier has to go once a built-in carries the value.
    for (const char* qualifier : {"varying ", "attribute "}) {
        size_t at = 0;
        while ((at = glsl.find(qualifier, at)) != std::string::npos) {
            size_t end = glsl.find(';', at);
            // The name must stand directly before the semicolon with a space in front of it. So
            // vey_in_TEXCOORD1 does not match the declaration of vey_in_TEXCOORD10.
            if (end != std::string::npos && end > name.size() &&
                glsl.compare(end - name.size(), name.size(), name) == 0 && glsl[end - name.size() - 1] == ' ') {
                glsl.erase(at, std::strlen(qualifier));
                return;
            }
            at += std::strlen(qualifier);
        }
    }
}

// Owns the SPIRV-Cross context for one translation. Destroying the context frees everything made
// from it, including the parsed code, the compiler, the resource lists and the GLSL text, so
// whatever must outlive the translation has to be copied out first.
struct SpirvCross {
    spvc_context context = nullptr;
    std::string error;
    ~SpirvCross()
    {
        if (context)
            spvc_context_destroy(context);
    }
};

// SPIRV-Cross calls this with the address given as user data, so the SpirvCross object must stay
// where it is while its context lives. Only the latest message is kept.
void CrossError(void* user, const char* error)
{
    static_cast<SpirvCross*>(user)->error = error ? error : "";
}

// The number of float registers one global takes (Direct3D 9 packs none together).
UINT RegistersOf(spvc_type type, bool rowMajor, UINT elements)
{
    // A matrix takes one register for each vector sent: with 4 columns of 3 components that is 4
    // registers when rowMajor is set and 3 when it is not. A scalar or a vector takes a whole
    // register, and an array takes that many times its elements, with 0 elements meaning a single
    // value.
    unsigned columns = spvc_type_get_columns(type);
    unsigned size = spvc_type_get_vector_size(type);
    UINT per = columns > 1 ? (rowMajor ? columns : size) : 1;
    return per * std::max<UINT>(elements, 1);
}

// Translates one stage and describes its attributes, constants and samplers in out. The names are
// changed first, then the GLSL is made, and its text is edited last, because SPIRV-Cross writes
// the names it holds at the moment of compiling. On failure error says why, and out may be partly
// filled.
bool ToGlsl(const std::vector<unsigned>& spirv, const D3DXSource& source, bool pixel, D3D9TranslatedShader& out,
            std::string& error)
{
    SpirvCross cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    spvc_resources resources = nullptr;
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS) {
        error = "the GLSL translator cannot start";
        return false;
    }
    spvc_context_set_error_callback(cross.context, &CrossError, &cross);
    // Each call needs the handle made by the one before it, and the chain stops at the first
    // failure. The compiler takes over ir, so ir is not to be used again afterwards.
    if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        error = "the GLSL translator refuses the code: " + cross.error;
        return false;
    }
    // GLSL 1.20 still has attribute, varying and built-ins such as gl_FrontColor and gl_TexCoord,
    // on which BuiltInOf and Unvary rely. The settings take effect once the options are installed
    // in the compiler below.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 120);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);

    out = D3D9TranslatedShader{};
    out.pixel = pixel;
    std::string prologue, epilogue;
    // The interface names whose qualifier has to be removed. They are collected now and handled
    // after the compile, since the text does not exist yet.
    std::vector<std::string> unvaried;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    // Inputs and outputs by semantic: vertex inputs to the attribute locations, the
    // varyings to GLSL's built-ins where the fixed-function half looks for them.
    for (spvc_resource_type kind : {SPVC_RESOURCE_TYPE_STAGE_INPUT, SPVC_RESOURCE_TYPE_STAGE_OUTPUT}) {
        spvc_resources_get_resource_list_for_type(resources, kind, &list, &count);
        for (size_t i = 0; i < count; ++i) {
            const char* semanticText = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
            std::string semantic = semanticText ? semanticText : "";
            std::string usage;
            UINT index = 0;
            SplitSemantic(semantic, usage, index);
            bool input = kind == SPVC_RESOURCE_TYPE_STAGE_INPUT;
            if (pixel && !input)
                continue; // COLORn: gl_FragData[n]
            // An input or output without a semantic takes its place in the list as its tag.
            // Otherwise the tag is the usage and index put together again, so a bare "TEXCOORD"
            // gives "TEXCOORD0" in either half and the names meet.
            std::string tag = usage.empty() ? std::to_string(i) : usage + std::to_string(index);
            unsigned size = spvc_type_get_vector_size(spvc_compiler_get_type_handle(compiler, list[i].type_id));
            // A vertex input stays a real attribute. Its new name and its location, worked out
            // from usage and index, go into the result as a pair, so the name set here and the
            // name recorded must be the same.
            if (!pixel && input) {
                std::string name = "vey_in_" + tag;
                spvc_compiler_set_name(compiler, list[i].id, name.c_str());
                out.attributes.emplace_back(name, D3D9ShaderAttributeLocation(UsageNumber(usage), index));
                continue;
            }
            bool vec4 = false;
            std::string builtIn = BuiltInOf(usage, index, !pixel, vec4);
            // A semantic without a built-in stays a varying, named alike in both halves.
            std::string name = (builtIn.empty() ? "vey_io_" : input ? "vey_in_" : "vey_out_") + tag;
            spvc_compiler_set_name(compiler, list[i].id, name.c_str());
            if (builtIn.empty())
                continue;
            // A float2 input with TEXCOORD0 adds "vey_in_TEXCOORD0 = gl_TexCoord[0].xy;" before
            // the shader's code. The matching vertex output adds "gl_TexCoord[0] =
            // vec4(vey_out_TEXCOORD0, 0.0, 1.0);" after it. An output wider than a scalar built-in
            // gives its x.
            if (input)
                prologue += "    " + name + " = " + Narrow(builtIn, size, vec4) + ";\n";
            else
                epilogue += "    " + builtIn + " = " + (vec4 ? Widen(name, size) : size == 1 ? name : name + ".x") +
                            ";\n";
            unvaried.push_back(name);
        }
    }
    // The globals: one block whose members take float registers in Direct3D 9's way.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t b = 0; b < count; ++b) {
        // Named by stage: a vertex and a pixel half each bring their own.
        const std::string block = std::string(pixel ? "vey_ps_globals" : "vey_vs_globals") +
                                  (b ? std::to_string(b) : std::string());
        // The instance name becomes the first part of every constant's name further down. The type
        // gets a name of its own so that the two do not clash in the GLSL.
        spvc_compiler_set_name(compiler, list[b].id, block.c_str());
        spvc_compiler_set_name(compiler, list[b].base_type_id, (block + "_type").c_str());
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[b].base_type_id);
        unsigned members = spvc_type_get_num_member_types(type);
        // One global of the block. An elements value of 0 means that it is not an array, and a reg
        // of -1 means that no register is known yet.
        struct Member {
            std::string name;
            spvc_type type;
            UINT elements;
            bool rowMajor;
            int reg;
            bool used;
        };
        std::vector<Member> all;
        // One flag for each float register of the stage. Registers the source fixes are marked in
        // the first pass over the members, and the second pass places the others around them.
        std::vector<bool> taken(pixel ? D3D9_PS_FLOAT_CONSTANTS : D3D9_VS_FLOAT_CONSTANTS, false);
        // As Direct3D 9's compiler does, only the globals a shader reads take registers.
        std::vector<bool> used(members, false);
        const spvc_buffer_range* ranges = nullptr;
        size_t rangeCount = 0;
        if (spvc_compiler_get_active_buffer_ranges(compiler, list[b].id, &ranges, &rangeCount) == SPVC_SUCCESS)
            for (size_t r = 0; r < rangeCount; ++r)
                if (ranges[r].index < members)
                    used[ranges[r].index] = true;
        for (unsigned m = 0; m < members; ++m) {
            Member member;
            const char* memberName = spvc_compiler_get_member_name(compiler, list[b].base_type_id, m);
            member.name = memberName ? memberName : "";
            member.type = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, m));
            member.elements = spvc_type_get_num_array_dimensions(member.type) > 0
                                  ? (UINT)spvc_type_get_array_dimension(member.type, 0)
                                  : 0;
            // glslang marks the source's column_major matrices row-major (its rows are the
            // source's columns); each is declared column-major here and sent in that order.
            member.rowMajor =
                !spvc_compiler_has_member_decoration(compiler, list[b].base_type_id, m, SpvDecorationRowMajor);
            if (spvc_type_get_columns(member.type) > 1) {
                spvc_compiler_unset_member_decoration(compiler, list[b].base_type_id, m, SpvDecorationRowMajor);
                spvc_compiler_set_member_decoration(compiler, list[b].base_type_id, m, SpvDecorationColMajor, 0);
            }
            member.reg = -1;
            member.used = used[m];
            // Looks for a register the source itself gave this global. Samplers are passed over
            // because their registers are numbered apart from the float registers.
            for (const D3DXGlobal& g : source.globals)
                if (g.name == member.name && g.reg >= 0 && !g.isSampler)
                    member.reg = g.reg;
            UINT regs = RegistersOf(member.type, member.rowMajor, member.elements);
            // A fixed register of an unread global is not reserved, so other globals may be placed
            // there.
            if (member.reg >= 0 && member.used)
                for (UINT k = 0; k < regs && member.reg + k < taken.size(); ++k)
                    taken[member.reg + k] = true;
            all.push_back(member);
        }
        // With b, a four-register matrix, fixed at c0 and a plain float4 a, the first pass marks
        // c0 to c3 and a gets c4, even when a is declared first. The search never goes back: if
        // only c2 is fixed, a four-register matrix lands on c3 to c6, and the next float4 goes to
        // c7 although c0 is free.
        UINT next = 0;
        for (Member& member : all) {
            if (!member.used)
                continue;
            UINT regs = RegistersOf(member.type, member.rowMajor, member.elements);
            if (member.reg < 0) {
                // Tells whether the whole run of registers from at on is free. A run that would
                // pass the end of the file does not fit, so the search below ends at taken.size()
                // when there is no room.
                auto fits = [&](UINT at) {
                    for (UINT k = 0; k < regs; ++k)
                        if (at + k >= taken.size() || taken[at + k])
                            return false;
                    return true;
                };
                while (next < taken.size() && !fits(next))
                    ++next;
                if (next >= taken.size()) {
                    error = "the constants do not fit the registers (" + member.name + ")";
                    return false;
                }
                member.reg = (int)next;
                for (UINT k = 0; k < regs; ++k)
                    taken[next + k] = true;
            }
            D3D9ShaderConstant c;
            c.reg = (UINT)member.reg;
            c.count = regs;
            c.variable = member.name;
            // The name of the uniform as the GLSL has it, such as "vey_vs_globals.bones[0]": an
            // array is addressed by its first element. The variable field keeps the name from the
            // source.
            c.name = block + "." + member.name + (member.elements ? "[0]" : "");
            c.elements = std::max<UINT>(member.elements, 1);
            unsigned columns = spvc_type_get_columns(member.type);
            unsigned size = spvc_type_get_vector_size(member.type);
            spvc_basetype base = spvc_type_get_basetype(member.type);
            if (columns > 1) {
                c.shape = D3D9ShaderConstant::Shape::Matrix;
                c.matrixColumns = columns;
                c.columns = size;
                // Set for matrices the source holds as column_major: their registers carry the
                // source's columns, while the GLSL declares the other order.
                c.transposed = !member.rowMajor;
            } else {
                c.columns = size;
                // An integer global is marked whatever its size, because its value arrives in
                // float registers and has to be converted. Only floats are told apart by having
                // four components or fewer.
                c.shape = base == SPVC_BASETYPE_INT32 ? D3D9ShaderConstant::Shape::IntFromFloat
                          : size == 4                  ? D3D9ShaderConstant::Shape::Vec4
                                                       : D3D9ShaderConstant::Shape::Vector;
                // One global of another type, such as an unsigned integer, refuses the whole
                // shader, but only if the shader reads it; unread globals were passed over above.
                if (base != SPVC_BASETYPE_FP32 && base != SPVC_BASETYPE_INT32) {
                    error = "the global " + member.name + " has a type the device's registers do not hold";
                    return false;
                }
            }
            out.constants.push_back(c);
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        // The binding is recorded as the sampler's number next to its name, so the two can be
        // matched without reading the GLSL.
        unsigned binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        const char* name = spvc_compiler_get_name(compiler, list[i].id);
        out.samplers.emplace_back(name ? name : "", (int)binding);
    }

    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl) {
        error = "the GLSL translator refuses the code: " + cross.error;
        return false;
    }
    // The text belongs to the context, which goes away when this function returns, so it is copied
    // before anything else is done to it.
    out.glsl = glsl;
    for (const std::string& name : unvaried)
        Unvary(out.glsl, name);
    size_t main = out.glsl.find("void main()");
    if (main == std::string::npos) {
        error = "the translated code has no main";
        return false;
    }
    // The 11 is the length of "void main()". The shader's code becomes an ordinary function that a
    // new main calls between the copies in and the copies out. An early return in the shader then
    // leaves that function alone, and the copies out still run.
    out.glsl.replace(main, 11, "void vey_hlsl_main()");
    out.glsl += "\nvoid main()\n{\n" + prologue + "    vey_hlsl_main();\n" + epilogue + "}\n";
    return true;
}

} // namespace

// Compiles source that D3DXScanSource has already gone through: its hlsl is the text compiled, and
// its globals carry the fixed registers for ToGlsl. The profile decides the stage and
// versionToken. On failure messages is filled; on success it is left as it was.
bool D3DXCompileScanned(const D3DXSource& source, const std::string& name, const char* entry, const char* profile,
                        DWORD flags, const D3DXMACRO* defines, D3D9TranslatedShader& out, DWORD& versionToken,
                        std::string& messages)
{
    bool pixel = false;
    if (!D3DXParseProfile(profile, pixel, versionToken)) {
        messages = name + ": " + (profile ? "\"" + std::string(profile) + "\" is not a shader profile"
                                          : std::string("no shader profile")) +
                   "\n";
        return false;
    }
    if (!entry || !*entry) {
        messages = name + ": no entry point\n";
        return false;
    }
    // If the start throws, call_once does not count it as done, and the next compile tries again.
    std::call_once(glslangStarted, [] {
        glslang::InitializeProcess();
        // glslang builds its tables of built-ins at the first parse of each stage and does
        // not survive an exception in the middle of that; build them here, once, so that
        // memory running out in a later compile leaves them whole.
        for (EShLanguage warm : {EShLangVertex, EShLangFragment}) {
            glslang::TShader shader(warm);
            const char* text = warm == EShLangVertex ? "float4 main() : POSITION { return 0; }"
                                                     : "float4 main() : COLOR { return 0; }";
            shader.setStrings(&text, 1);
            shader.setEntryPoint("main");
            shader.setEnvInput(glslang::EShSourceHlsl, warm, glslang::EShClientVulkan, 100);
            shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
            shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
            shader.parse(GetDefaultResources(), 100, false, kHlslRules);
        }
    });
    std::string text;
    // The list ends at the first entry with a null Name, and a null list means no macros. A null
    // Definition defines the name as empty.
    for (const D3DXMACRO* d = defines; d && d->Name; ++d)
        text += std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "") + "\n";
    if (flags & D3DXSHADER_PACKMATRIX_ROWMAJOR)
        text += "#pragma pack_matrix(row_major)\n";
    if (!text.empty())
        text += "#line 1\n";
    text += source.hlsl;

    EShLanguage stage = pixel ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(stage);
    // glslang keeps the pointers and makes no copy, so text and these three arrays must stay alive
    // and unchanged until the parse is over.
    const char* strings[] = {text.c_str()};
    const int lengths[] = {(int)text.size()};
    const char* names[] = {name.c_str()};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setEntryPoint(entry);
    shader.setSourceEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write the HLSL semantics into the SPIR-V. ToGlsl reads them back as
    // UserSemantic decorations; without them each input and output would look as if it had no
    // semantic.
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const EShMessages rules = kHlslRules;
    if (!shader.parse(GetDefaultResources(), 100, false, rules)) {
        messages = shader.getInfoLog();
        return false;
    }
    // Declared after shader, so that it is destroyed first: the program refers to the shader and
    // does not own it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(rules) || !program.getIntermediate(stage)) {
        messages = program.getInfoLog();
        return false;
    }
    // A misspelt entry name can pass both the parse and the link, so the count is what catches it,
    // before any code is generated.
    if (program.getIntermediate(stage)->getNumEntryPoints() == 0) {
        messages = name + ": the entry point " + entry + " is not a function of the source\n";
        return false;
    }
    std::vector<unsigned> spirv;
    glslang::SpvOptions options;
    options.disableOptimizer = false; // HLSL needs its legalisation passes
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
    std::string error;
    // ToGlsl's own reason comes first. It is empty when no SPIR-V was made, and then the
    // generator's log is reported.
    if (spirv.empty() || !ToGlsl(spirv, source, pixel, out, error)) {
        messages = name + ": " + (error.empty() ? logger.getAllMessages() : error) + "\n";
        return false;
    }
    return true;
}

namespace {

// An empty text leaves the caller with a null buffer, not an empty one, so callers can take a
// non-null buffer to mean that there are messages. The size includes the closing zero, so the
// buffer can be read as a C string.
void SetText(ID3DXBuffer** buffer, const std::string& text)
{
    if (!buffer)
        return;
    *buffer = nullptr;
    if (text.empty())
        return;
    if (SUCCEEDED(D3DXCreateBuffer((DWORD)text.size() + 1, buffer)))
        std::memcpy((*buffer)->GetBufferPointer(), text.c_str(), text.size() + 1);
}

// A failure: every message in the caller's error buffer, the first on stderr.
HRESULT Fail(const std::string& what, const std::string& messages, ID3DXBuffer** shader, ID3DXBuffer** errors,
             ID3DXConstantTable** constants)
{
    if (shader)
        *shader = nullptr;
    if (constants)
        *constants = nullptr;
    // Without a line break, find gives npos and the whole text counts as the first line.
    std::string first = messages.substr(0, messages.find('\n'));
    std::fprintf(stderr, "d3dx: %s failed: %s\n", what.c_str(), first.c_str());
    SetText(errors, messages);
    return E_FAIL;
}

// A caller that passes no shader pointer still gets D3D_OK: the code was made and checked, and is
// then dropped. The size is in bytes, not in DWORDs.
HRESULT Deliver(const void* code, size_t bytes, ID3DXBuffer** shader)
{
    if (!shader)
        return D3D_OK;
    *shader = nullptr;
    if (FAILED(D3DXCreateBuffer((DWORD)bytes, shader)))
        return E_OUTOFMEMORY;
    std::memcpy((*shader)->GetBufferPointer(), code, bytes);
    return D3D_OK;
}

// Larger than any shader source a program ships.
constexpr size_t kMaxSourceBytes = 1 << 20;

// Appends to text, which callers pass in empty. A null path fails like a file that cannot be
// opened, so code after a successful read can rely on file not being null.
bool ReadSource(LPCSTR file, std::string& text, std::string& error)
{
    FILE* in = file ? OpenFile(file, "rb") : nullptr;
    if (!in) {
        error = std::string(file ? file : "") + ": the file cannot be opened";
        return false;
    }
    char buffer[4096];
    size_t n;
    // The file is closed whatever the reading meets.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(in, &std::fclose);
    // The size is checked before each append, so text can pass the limit by at most one block of
    // 4096 bytes before the loop stops. That is enough to tell a file that is too large from one
    // of exactly 1048576 bytes, which is accepted.
    while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0 && text.size() <= kMaxSourceBytes)
        text.append(buffer, n);
    closer.reset();
    if (text.size() > kMaxSourceBytes) {
        error = std::string(file) + ": larger than a shader source";
        return false;
    }
    return true;
}

// The entries point at the caller's strings without copying them, so the macro list must outlive
// the assembly that uses the result.
std::vector<MOJOSHADER_preprocessorDefine> Defines(const D3DXMACRO* defines)
{
    std::vector<MOJOSHADER_preprocessorDefine> out;
    for (const D3DXMACRO* d = defines; d && d->Name; ++d)
        out.push_back(MOJOSHADER_preprocessorDefine{d->Name, d->Definition ? d->Definition : ""});
    return out;
}

HRESULT Assemble(const std::string& source, const char* name, const D3DXMACRO* defines, ID3DXBuffer** shader,
                 ID3DXBuffer** errors)
{
    std::vector<DWORD> code;
    std::string messages;
    if (!D3DXAssembleText(source, name, defines, code, messages))
        return Fail("shader assembly", messages, shader, errors, nullptr);
    // Success clears the error buffer to null, so that nothing is left in it from before.
    SetText(errors, "");
    return Deliver(code.data(), code.size() * sizeof(DWORD), shader);
}

HRESULT Compile(const std::string& text, const std::string& name, const D3DXMACRO* defines, LPCSTR function,
                LPCSTR profile, DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                ID3DXConstantTable** constants)
{
    if (constants)
        *constants = nullptr;
    // The three steps run in order and stop at the first that fails: the scan fills source, the
    // compile makes translated and version from it, and the wrap packs these into the DWORDs the
    // caller receives. All three write to the same messages, so a failure is reported the same way
    // whichever step it comes from.
    D3DXSource source;
    std::string messages;
    D3D9TranslatedShader translated;
    DWORD version = 0;
    std::vector<DWORD> code;
    if (!D3DXScanSource(text, name, source, messages) ||
        !D3DXCompileScanned(source, name, function, profile, flags, defines, translated, version, messages) ||
        !D3D9WrapTranslatedShader(translated, version, code, messages))
        return Fail("HLSL compilation", messages.empty() ? name + ": the shader does not compile\n" : messages,
                    shader, errors, constants);
    SetText(errors, "");
    return Deliver(code.data(), code.size() * sizeof(DWORD), shader);
}

// Layer calls give results: memory running out inside, or a library's exception, is one
// line on stderr and a code.
template <typename Body>
HRESULT Guarded(const char* what, ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants,
                Body&& body)
{
    HRESULT result = E_FAIL;
    const char* why = nullptr;
    // Cleared before the body runs, so that the cleanup below releases only buffers the body made
    // and never a stale pointer the caller left there.
    for (ID3DXBuffer** buffer : {shader, errors})
        if (buffer)
            *buffer = nullptr;
    try {
        // A result the body returns, good or bad, leaves here directly with its buffers intact.
        // The code after the handlers runs only after an exception.
        return body();
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        result = E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        // Printed inside the handler because the text belongs to the exception. The variable why
        // stays null, so no second line follows. This handler must come after the one for
        // bad_alloc, which derives from std::exception.
        std::fprintf(stderr, "d3dx: %s failed: %s\n", what, e.what());
    } catch (...) {
        why = "unexpected failure";
    }
    if (why)
        std::fprintf(stderr, "d3dx: %s failed: %s\n", what, why);
    // The error buffer is dropped along with the shader, so after an exception the caller has the
    // result code and the line on stderr.
    for (ID3DXBuffer** buffer : {shader, errors})
        if (buffer) {
            if (*buffer)
                (*buffer)->Release();
            *buffer = nullptr;
        }
    if (constants)
        *constants = nullptr;
    return result;
}

// This platform's programs carry no resources.
HRESULT NoResource(const char* what, ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    return Fail(what, "the module has no resources on this platform\n", shader, errors, constants);
}

} // namespace

// The include handler and the flags are accepted and ignored.
HRESULT D3DXAssembleShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude*, DWORD,
                           ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    return Guarded("shader assembly", shader, errors, nullptr, [&]() -> HRESULT {
        // Must come before the string is built, since a std::string cannot be made from a null
        // pointer. The length is given, so the source needs no closing zero.
        if (!source)
            return Fail("shader assembly", "no source\n", shader, errors, nullptr);
        return Assemble(std::string(source, length), "memory", defines, shader, errors);
    });
}

// The file's path also serves as the name in the assembler's messages.
HRESULT D3DXAssembleShaderFromFileA(LPCSTR file, const D3DXMACRO* defines, ID3DXInclude*, DWORD,
                                    ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    return Guarded("shader assembly", shader, errors, nullptr, [&]() -> HRESULT {
        std::string text, error;
        if (!ReadSource(file, text, error))
            return Fail("shader assembly", error + "\n", shader, errors, nullptr);
        return Assemble(text, file, defines, shader, errors);
    });
}

// Gives E_FAIL for any arguments, with the reason in the error buffer.
HRESULT D3DXAssembleShaderFromResourceA(HMODULE, LPCSTR, const D3DXMACRO*, ID3DXInclude*, DWORD,
                                        ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    return Guarded("shader assembly", shader, errors, nullptr, [&]() -> HRESULT {
        return NoResource("shader assembly from a resource", shader, errors, nullptr);
    });
}

// The include handler is ignored. Messages name the source "memory", as it has no path.
HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude*, LPCSTR function,
                          LPCSTR profile, DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          ID3DXConstantTable** constants)
{
    return Guarded("HLSL compilation", shader, errors, constants, [&]() -> HRESULT {
        if (!source)
            return Fail("HLSL compilation", "no source\n", shader, errors, constants);
        return Compile(std::string(source, length), "memory", defines, function, profile, flags, shader, errors,
                       constants);
    });
}

// Differs from D3DXCompileShader in where the text comes from and in using the path as the name in
// messages.
HRESULT D3DXCompileShaderFromFileA(LPCSTR file, const D3DXMACRO* defines, ID3DXInclude*, LPCSTR function,
                                   LPCSTR profile, DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                                   ID3DXConstantTable** constants)
{
    return Guarded("HLSL compilation", shader, errors, constants, [&]() -> HRESULT {
        std::string text, error;
        if (!ReadSource(file, text, error))
            return Fail("HLSL compilation", error + "\n", shader, errors, constants);
        return Compile(text, file, defines, function, profile, flags, shader, errors, constants);
    });
}

HRESULT D3DXCompileShaderFromResourceA(HMODULE, LPCSTR, const D3DXMACRO*, ID3DXInclude*, LPCSTR, LPCSTR, DWORD,
                                       ID3DXBuffer** shader, ID3DXBuffer** errors, ID3DXConstantTable** constants)
{
    return Guarded("HLSL compilation", shader, errors, constants, [&]() -> HRESULT {
        return NoResource("HLSL from a resource", shader, errors, constants);
    });
}

// Assembles text into DWORDs. code is written only on success and messages only on failure, so the
// result must be checked before either is read.
bool D3DXAssembleText(const std::string& source, const std::string& name, const D3DXMACRO* defines,
                      std::vector<DWORD>& code, std::string& messages)
{
    std::vector<MOJOSHADER_preprocessorDefine> macros = Defines(defines);
    // Relative addressing (c4[a0.x]) needs a constant table naming the registers as an
    // array before the translator takes it: one symbol for the whole register file.
    MOJOSHADER_symbol registers{};
    // Any bracket in the text turns the table on, even one in a comment; text without brackets is
    // assembled with no symbols at all.
    bool relative = source.find('[') != std::string::npos;
    if (relative) {
        size_t first = source.find_first_not_of(" \t\r\n");
        bool pixel = first != std::string::npos && (source.compare(first, 2, "ps") == 0 || source.compare(first, 2, "PS") == 0);
        registers.name = "vey_registers";
        registers.register_set = MOJOSHADER_SYMREGSET_FLOAT4;
        registers.register_index = 0;
        // Covers the stage's float registers from c0 upwards as one array of four-component
        // vectors, so the count and the number of elements must agree.
        registers.register_count = pixel ? D3D9_PS_FLOAT_CONSTANTS : D3D9_VS_FLOAT_CONSTANTS;
        registers.info.parameter_class = MOJOSHADER_SYMCLASS_VECTOR;
        registers.info.parameter_type = MOJOSHADER_SYMTYPE_FLOAT;
        registers.info.rows = 1;
        registers.info.columns = 4;
        registers.info.elements = registers.register_count;
    }
    const MOJOSHADER_parseData* made =
        MOJOSHADER_assemble(name.c_str(), source.data(), (unsigned)source.size(), nullptr, 0,
                            relative ? &registers : nullptr, relative ? 1 : 0,
                            macros.empty() ? nullptr : macros.data(), (unsigned)macros.size(), nullptr, nullptr,
                            nullptr, nullptr, nullptr);
    // The output length is in bytes, and it must be a whole number of DWORDs for the copy below to
    // fill code exactly.
    bool ok = made->error_count == 0 && made->output && made->output_len > 0 && made->output_len % 4 == 0;
    if (ok) {
        code.resize((size_t)made->output_len / 4);
        std::memcpy(code.data(), made->output, (size_t)made->output_len);
    } else {
        messages.clear();
        for (int i = 0; i < made->error_count; ++i) {
            const MOJOSHADER_error& e = made->errors[i];
            messages += std::string(e.filename ? e.filename : name.c_str());
            // A position below zero is mojoshader's way of saying that the error belongs to no
            // line, so it is left out. Otherwise the message reads like "name(12): text".
            if (e.error_position >= 0)
                messages += "(" + std::to_string(e.error_position) + ")";
            messages += std::string(": ") + (e.error ? e.error : "error") + "\n";
        }
        if (messages.empty())
            messages = name + ": the shader does not assemble\n";
    }
    // Comes after the last use of made: the code and the error texts point into it, and both
    // branches above have copied what they need.
    MOJOSHADER_freeParseData(made);
    return ok;
}
