/*
 * Turns the text of a "vey-effect 1" file into an ID3DXEffect that sets device states and GLSL
 * programs pass by pass. The parser reads lines into techniques, passes and program sources,
 * translating state and value names to Direct3D numbers through the tables; the Effect then takes
 * that data over and compiles the programs on the device. A caller picks a technique, calls Begin,
 * then BeginPass and EndPass for each pass it draws, then End, which puts back what Begin saved. A
 * pass refers to its program by index, so parsed sources and compiled programs must keep the same
 * order.
 */
#include "platform/d3dx/d3dx9effect.h"

#include "platform/d3d9/d3d9Programs.h"
#include "platform/win32/winFiles.h"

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

// Decides how the value of a state may be written. Number and Float have no names in the value
// table and take only numerals; the other kinds take a numeral or one of their own names.
enum class Values { Number, Float, Bool, Blend, Cull, Compare, Fill, Shade, BlendOp, StencilOp, Fog, ZBuffer,
                    MaterialSource, TextureOp, TextureArg, Address, Filter };

struct StateName {
    const char* name;
    DWORD id;
    Values values;
};

// Searched without regard to case; a state missing here is refused by PassLine. The kind matters
// for plain numerals too: FOGSTART 1 must be stored as the bits of 1.0f, while ALPHAREF 1 stays
// the integer 1.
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

// Names are looked up within their kind because the same word has different numbers: ADD is 1 as a
// blend operation but 7 as a texture operation.
struct ValueName {
    Values values;
    const char* name;
    DWORD value;
};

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

enum class Target { Render, Stage, Sampler };

// One device write, fully translated; index stays 0 for a render state. The Effect also keeps old
// values in this struct, so restoring is the same kind of write.
struct StateSetting {
    Target target;
    DWORD index; // the stage or sampler
    DWORD state;
    DWORD value;
};

// States are kept and applied in file order, so when a pass sets one state twice the later line
// wins.
struct Pass {
    std::string name;
    std::vector<StateSetting> states;
    // The name is stored as written while reading; program gets the index into the effect's
    // programs once the whole file is known. -1 means that the pass has no program or that its
    // name is not resolved yet.
    std::string programName;
    int program = -1;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

// The flags are kept apart from the texts because a shader block may be present and empty; a
// missing one is passed to the device as null, not as an empty string.
struct ProgramSource {
    std::string name;
    bool hasVertex = false;
    bool hasFragment = false;
    std::string vertex;
    std::string fragment;
    int line = 0;
};

struct ParsedEffect {
    std::vector<Technique> techniques;
    std::vector<ProgramSource> programs;
};

// Splits at white space, so indentation does not matter, a blank line gives an empty list and a
// value cannot contain spaces: TEXTURE|COMPLEMENT must be one word.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool Same(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

const StateName* FindState(const StateName* table, size_t count, const std::string& name)
{
    for (size_t i = 0; i < count; ++i)
        if (Same(name, table[i].name))
            return &table[i];
    return nullptr;
}

// Gives the 32 bits to hand to the device. A false return leaves out untouched, and ParseValue
// then tries names. The whole text must be a numeral: 12x is refused because end does not reach
// the terminator.
bool ParseNumber(const std::string& text, Values values, DWORD& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    // A dot makes it a float whatever the kind, and a Float state needs no dot: FOGEND 1 and
    // FOGEND 1.0 both give 0x3F800000.
    if (values == Values::Float || text.find('.') != std::string::npos) {
        float f = std::strtof(begin, &end);
        if (*end || !std::isfinite(f))
            return false;
        // Direct3D takes float states as the float's bit pattern in a DWORD; a cast would turn 0.5
        // into 0.
        std::memcpy(&out, &f, sizeof(out));
        return true;
    }
    // strtoull accepts a minus sign and negates as unsigned, so the sign is refused beforehand.
    if (text[0] == '-')
        return false;
    // Base 0 takes decimal, 0x for hex and a leading 0 for octal, so 010 is 8. On overflow
    // strtoull returns its largest value, which the range check refuses as well.
    unsigned long long v = std::strtoull(begin, &end, 0);
    if (*end || v > 0xFFFFFFFFull)
        return false;
    out = (DWORD)v;
    return true;
}

// Takes a numeral, or names joined by bars, each looked up in the state's own kind and combined
// with OR: TEXTURE|COMPLEMENT is 0x02 | 0x10, so 0x12. On false, out may hold part of a result and
// must not be used.
bool ParseValue(const std::string& text, Values values, DWORD& out)
{
    if (ParseNumber(text, values, out))
        return true;
    out = 0;
    size_t start = 0;
    // The test includes start equal to the size, so that a trailing bar yields an empty last part,
    // which matches no name and fails.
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

// Why a text that is not our format was given: for the error to say what to do.
std::string ForeignKind(const std::string& text)
{
    const char* hlsl[] = {"technique", "float4", "sampler_state", "compile ", "VertexShader", "PixelShader"};
    const char* assembly[] = {"vs_1_", "vs_2_", "vs_3_", "ps_1_", "ps_2_", "ps_3_", "vs.1.", "ps.1."};
    // Assembly is tested first, and only where "technique" is absent, since an HLSL effect can
    // contain the same marks in its profiles, as in compile vs_2_0.
    for (const char* word : assembly)
        if (text.find(word) != std::string::npos && text.find("technique") == std::string::npos)
            return "shader assembly";
    // HLSL's blocks are braced; our format has none outside its GLSL.
    for (const char* word : hlsl)
        if (text.find(word) != std::string::npos && text.find('{') != std::string::npos)
            return "an HLSL effect";
    return "";
}

// Meant for one text and one call: messages pile up in the object and are not cleared by Parse.
// After a good header it goes on past errors, so a single run can report several.
class Parser {
public:
    Parser(const std::string& text, const std::string& name) : source(name)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Files with CRLF ends would otherwise carry a carriage return into the shader text,
            // which is copied line by line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }

    // Runs in three steps: the header, the body, then the checks that need the whole file. It
    // returns true only when no message was written, and then the program index of each pass is
    // either -1 or valid for out.programs.
    bool Parse(ParsedEffect& out, std::string& errors)
    {
        size_t i = 0;
        for (; i < lines.size(); ++i) {
            std::vector<std::string> w = Words(lines[i]);
            // Blank lines and # comments may stand before the header. Any other line there ends
            // the parse at once, as the rest may be in another format altogether.
            if (w.empty() || w[0][0] == '#')
                continue;
            if (w.size() != 2 || w[0] != "vey-effect" || w[1] != "1") {
                std::string all;
                for (const std::string& l : lines)
                    all += l + "\n";
                std::string kind = ForeignKind(all);
                if (!kind.empty())
                    Error(i, "this is " + kind + ", which is not compiled here; write the effect as a \"vey-effect "
                             "1\" file of techniques, passes and GLSL programs");
                else
                    Error(i, "an effect file begins with the line \"vey-effect 1\"");
                errors = messages;
                return false;
            }
            break;
        }
        if (i == lines.size()) {
            Error(0, "the effect file is empty");
            errors = messages;
            return false;
        }
        for (++i; i < lines.size(); ++i) {
            std::vector<std::string> w = Words(lines[i]);
            if (w.empty() || w[0][0] == '#')
                continue;
            const std::string& key = w[0];
            if (key == "program" && w.size() == 2) {
                ProgramSource program;
                program.name = w[1];
                program.line = (int)i + 1;
                for (const ProgramSource& p : out.programs)
                    if (p.name == program.name)
                        Error(i, "program " + program.name + " is defined twice");
                // ReadShaders returns the first line that is not part of the program, or the line
                // count at the end of the file; the decrement below cancels the loop's increment
                // so that this line is still read.
                i = ReadShaders(i + 1, program);
                if (!program.hasVertex && !program.hasFragment)
                    Error(program.line - 1, "program " + program.name + " has neither a vertex nor a fragment shader");
                out.programs.push_back(std::move(program));
                --i;
            } else if (key == "technique" && w.size() == 2) {
                out.techniques.push_back(Technique{w[1], {}});
            } else if (key == "pass" && w.size() == 2) {
                if (out.techniques.empty())
                    Error(i, "a pass outside a technique");
                else
                    out.techniques.back().passes.push_back(Pass{w[1], {}, "", -1});
            } else if (key == "renderstate" || key == "stage" || key == "sampler" || key == "use") {
                // Settings go to the last pass of the last technique. A new technique has no pass
                // yet, so a setting right after it is an error and does not slip into the pass
                // before it.
                Pass* pass = out.techniques.empty() || out.techniques.back().passes.empty()
                                 ? nullptr
                                 : &out.techniques.back().passes.back();
                if (!pass)
                    Error(i, "\"" + key + "\" outside a pass");
                else
                    PassLine(i, w, *pass);
            } else if (key == "vertex" || key == "fragment" || key == "end") {
                Error(i, "\"" + key + "\" outside a program");
            } else {
                Error(i, "\"" + lines[i] + "\" is not a line of an effect");
            }
        }
        if (out.techniques.empty())
            Error(lines.size() - 1, "the effect has no technique");
        for (Technique& t : out.techniques) {
            if (t.passes.empty())
                Error(lines.size() - 1, "technique " + t.name + " has no pass");
            for (Pass& p : t.passes) {
                if (p.programName.empty())
                    continue;
                // Names are resolved only now, so a pass may use a program defined further down.
                // The index stays right because the Effect compiles the programs in this order.
                for (size_t k = 0; k < out.programs.size(); ++k)
                    if (out.programs[k].name == p.programName)
                        p.program = (int)k;
                if (p.program < 0)
                    Error(lines.size() - 1, "pass " + p.name + " uses program " + p.programName +
                                                ", which is not defined");
            }
        }
        errors = messages;
        return messages.empty();
    }

private:
    // Reads the vertex and fragment blocks after a program line, in either order. The program has
    // no closing line of its own: it ends at the first line that opens neither block.
    size_t ReadShaders(size_t i, ProgramSource& program)
    {
        while (i < lines.size()) {
            std::vector<std::string> w = Words(lines[i]);
            if (w.empty() || w[0][0] == '#') {
                ++i;
                continue;
            }
            bool vertex = w.size() == 1 && w[0] == "vertex";
            bool fragment = w.size() == 1 && w[0] == "fragment";
            if (!vertex && !fragment)
                return i;
            // A second block is still read, its text added to the first, so that parsing can go on
            // after its end; the message already makes the parse fail.
            if ((vertex && program.hasVertex) || (fragment && program.hasFragment))
                Error(i, "program " + program.name + " has two " + w[0] + " shaders");
            std::string& text = vertex ? program.vertex : program.fragment;
            (vertex ? program.hasVertex : program.hasFragment) = true;
            size_t start = i;
            // Lines are copied unchanged, blank ones and those beginning with # included, because
            // GLSL needs directives such as #version. Only a line holding the single word "end"
            // closes the block.
            for (++i; i < lines.size(); ++i) {
                std::vector<std::string> e = Words(lines[i]);
                if (e.size() == 1 && e[0] == "end")
                    break;
                text += lines[i] + "\n";
            }
            // The message points to the line that opened the block, because the search for "end"
            // has run through the rest of the file.
            if (i == lines.size()) {
                Error(start, "the " + w[0] + " shader of program " + program.name + " has no \"end\"");
                return i;
            }
            ++i;
        }
        return i;
    }

    void PassLine(size_t i, const std::vector<std::string>& w, Pass& pass)
    {
        const std::string& key = w[0];
        if (key == "use") {
            if (w.size() != 2)
                Error(i, "\"use\" names one program");
            else if (!pass.programName.empty())
                Error(i, "pass " + pass.name + " uses two programs");
            else
                pass.programName = w[1];
            return;
        }
        bool render = key == "renderstate";
        // A render state has no index word, so its state and value stand one place earlier than
        // those of a stage or sampler.
        if (w.size() != (render ? 3u : 4u)) {
            Error(i, render ? "renderstate STATE VALUE" : key + " N STATE VALUE");
            return;
        }
        StateSetting setting{render ? Target::Render : key == "stage" ? Target::Stage : Target::Sampler, 0, 0, 0};
        if (!render) {
            DWORD index = 0;
            DWORD limit = setting.target == Target::Stage ? 8 : 16;
            // A dot is refused separately: ParseNumber would read 0.0 as a float whose bits are 0,
            // and it would then pass as index 0.
            if (!ParseNumber(w[1], Values::Number, index) || w[1].find('.') != std::string::npos || index >= limit) {
                Error(i, key + " " + w[1] + " is not one of 0.." + std::to_string(limit - 1));
                return;
            }
            setting.index = index;
        }
        const std::string& stateName = w[render ? 1 : 2];
        const StateName* state =
            render ? FindState(kRenderStates, sizeof(kRenderStates) / sizeof(kRenderStates[0]), stateName)
            : setting.target == Target::Stage
                ? FindState(kStageStates, sizeof(kStageStates) / sizeof(kStageStates[0]), stateName)
                : FindState(kSamplerStates, sizeof(kSamplerStates) / sizeof(kSamplerStates[0]), stateName);
        if (!state) {
            Error(i, "no " + key + " state " + stateName);
            return;
        }
        setting.state = state->id;
        const std::string& value = w[render ? 2 : 3];
        // The kind in the table row picks the names that count here: CLAMP is a value of ADDRESSU
        // but not of MAGFILTER.
        if (!ParseValue(value, state->values, setting.value)) {
            Error(i, value + " is not a value of " + stateName);
            return;
        }
        pass.states.push_back(setting);
    }

    // Takes a line index from 0 and writes it counted from 1: index 11 in a.fx gives "a.fx(12): "
    // and the text. Every call makes Parse return false.
    void Error(size_t line, const std::string& text)
    {
        messages += source + "(" + std::to_string(line + 1) + "): " + text + "\n";
    }

    std::string source;
    std::vector<std::string> lines;
    std::string messages;
};

// Owns the parsed data, the compiled programs and a reference to the device. The flags begun and
// inPass guard the order Begin, BeginPass, EndPass, End; a call they refuse returns
// D3DERR_INVALIDCALL and changes nothing.
class Effect final : public ID3DXEffect {
public:
    Effect(IDirect3DDevice9* deviceValue, ParsedEffect parsed) : device(deviceValue), data(std::move(parsed))
    {
        device->AddRef();
        // The first technique is current until SetTechnique picks another.
        current = data.techniques.empty() ? -1 : 0;
    }

    ~Effect() override
    {
        // An effect destroyed between Begin and End still puts the saved state back; this needs
        // the device, so it comes before the releases.
        if (begun)
            End();
        for (IDirect3DProgram9* p : programs)
            if (p)
                p->Release();
        device->Release();
    }

    // The programs on the device; false with the messages when one cannot be made.
    bool MakePrograms(const std::string& source, std::string& errors)
    {
        // Makes one program for each source, in the same order, since Pass::program indexes both
        // lists. On failure those already made stay in programs, and the destructor releases them.
        for (const ProgramSource& p : data.programs) {
            IDirect3DProgram9* made = nullptr;
            if (FAILED(D3D9CreateProgram(device, p.hasVertex ? p.vertex.c_str() : nullptr,
                                         p.hasFragment ? p.fragment.c_str() : nullptr, &made))) {
                errors += source + "(" + std::to_string(p.line) + "): program " + p.name + " does not compile\n";
                return false;
            }
            programs.push_back(made);
        }
        return true;
    }

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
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
        *desc = D3DXEFFECT_DESC{"vey-effect 1", 0, (UINT)data.techniques.size(), 0};
        return D3D_OK;
    }

    HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override
    {
        int t = IndexOf(handle);
        if (t < 0 || !desc)
            return D3DERR_INVALIDCALL;
        *desc = D3DXTECHNIQUE_DESC{data.techniques[t].name.c_str(), (UINT)data.techniques[t].passes.size(), 0};
        return D3D_OK;
    }

    // A handle is the pointer to the technique's name inside data, which does not change after
    // construction, so it is valid for as long as the effect lives. It is not a copy and must not
    // be freed.
    D3DXHANDLE GetTechnique(UINT index) override
    {
        return index < data.techniques.size() ? data.techniques[index].name.c_str() : nullptr;
    }

    D3DXHANDLE GetTechniqueByName(LPCSTR name) override
    {
        if (!name)
            return nullptr;
        for (const Technique& t : data.techniques)
            if (t.name == name)
                return t.name.c_str();
        return nullptr;
    }

    // Refused between Begin and End, because BeginPass and the pass count given out by Begin
    // depend on current.
    HRESULT SetTechnique(D3DXHANDLE handle) override
    {
        int t = IndexOf(handle);
        if (t < 0 || begun)
            return D3DERR_INVALIDCALL;
        current = t;
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override { return current < 0 ? nullptr : data.techniques[current].name.c_str(); }

    // Changes no state on the device: it saves the old values, unless told not to, and reports the
    // pass count. passes may be null.
    HRESULT Begin(UINT* passes, DWORD flags) override
    {
        if (current < 0 || begun)
            return D3DERR_INVALIDCALL;
        begun = true;
        saved.clear();
        savedProgram = nullptr;
        restoring = !(flags & D3DXFX_DONOTSAVESTATE);
        if (restoring) {
            // Every pass of the technique is saved now, before any is applied, so what is stored
            // is the caller's state and not one left by an earlier pass.
            for (const Pass& pass : data.techniques[current].passes)
                for (const StateSetting& s : pass.states)
                    Save(s);
            savedProgram = D3D9GetProgram(device);
            // The extra reference keeps the caller's program alive until End sets it again, even
            // if its owner releases it meanwhile.
            if (savedProgram)
                savedProgram->AddRef();
        }
        if (passes)
            *passes = (UINT)data.techniques[current].passes.size();
        return D3D_OK;
    }

    // Writes the pass straight to the device: its states in file order, then its program. inPass
    // is set only after all calls succeeded, so a failed BeginPass takes no EndPass; states
    // written before the failure are not undone here.
    HRESULT BeginPass(UINT index) override
    {
        if (!begun || inPass || index >= data.techniques[current].passes.size())
            return D3DERR_INVALIDCALL;
        const Pass& pass = data.techniques[current].passes[index];
        for (const StateSetting& s : pass.states) {
            HRESULT result = Apply(s, s.value);
            if (FAILED(result))
                return result;
        }
        // A pass without a program sets null, so the program of an earlier pass does not carry
        // over.
        HRESULT result = D3D9SetProgram(device, pass.program >= 0 ? programs[pass.program] : nullptr);
        if (FAILED(result))
            return result;
        inPass = true;
        return D3D_OK;
    }

    // BeginPass has already written everything, so nothing is left to commit; only the order of
    // calls is checked.
    HRESULT CommitChanges() override { return inPass ? D3D_OK : D3DERR_INVALIDCALL; }

    // Leaves the device as it is: states set by this pass also hold in the next one, unless that
    // pass sets them itself.
    HRESULT EndPass() override
    {
        if (!inPass)
            return D3DERR_INVALIDCALL;
        inPass = false;
        return D3D_OK;
    }

    // Also accepted while a pass is open, which it closes. If Begin was given
    // D3DXFX_DONOTSAVESTATE, the states and program of the last pass stay on the device.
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
            D3D9SetProgram(device, savedProgram);
            if (savedProgram)
                savedProgram->Release();
            savedProgram = nullptr;
        }
        saved.clear();
        return D3D_OK;
    }

    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    // Gives -1 for null or an unknown handle. Pointers are compared first, so that of two
    // techniques with the same name each handle finds its own; a name given as text finds the
    // first one and must match in case.
    int IndexOf(D3DXHANDLE handle) const
    {
        if (!handle)
            return -1;
        for (size_t i = 0; i < data.techniques.size(); ++i)
            if (handle == data.techniques[i].name.c_str())
                return (int)i;
        // D3DX takes a technique's name where a handle goes.
        for (size_t i = 0; i < data.techniques.size(); ++i)
            if (data.techniques[i].name == handle)
                return (int)i;
        return -1;
    }

    // A state the device cannot report is left out of saved, so End does not write an invented
    // value for it.
    void Save(const StateSetting& s)
    {
        StateSetting old = s;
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
        }
        if (SUCCEEDED(result))
            saved.push_back(old);
    }

    HRESULT Apply(const StateSetting& s, DWORD value)
    {
        switch (s.target) {
        case Target::Render:
            return device->SetRenderState((D3DRENDERSTATETYPE)s.state, value);
        case Target::Stage:
            return device->SetTextureStageState(s.index, (D3DTEXTURESTAGESTATETYPE)s.state, value);
        case Target::Sampler:
            return device->SetSamplerState(s.index, (D3DSAMPLERSTATETYPE)s.state, value);
        }
        return D3DERR_INVALIDCALL;
    }

    IDirect3DDevice9* device;
    ParsedEffect data;
    std::vector<IDirect3DProgram9*> programs;
    int current = -1;
    bool begun = false;
    bool inPass = false;
    bool restoring = false;
    // Filled by Begin in the order of the passes and emptied by End; stays empty when nothing is
    // to be restored.
    std::vector<StateSetting> saved;
    IDirect3DProgram9* savedProgram = nullptr;
    std::atomic<ULONG> refs{1};
};

// The first message goes to stderr, and all of them go to the caller's buffer when one is wanted.
void ReportErrors(const std::string& messages, ID3DXBuffer** errors)
{
    std::string firstLine = messages.substr(0, messages.find('\n'));
    std::fprintf(stderr, "d3dx: effect refused: %s\n", firstLine.c_str());
    if (!errors)
        return;
    *errors = nullptr;
    // One byte more for the terminating zero, so that the buffer can be read as a C string.
    if (SUCCEEDED(D3DXCreateBuffer((DWORD)messages.size() + 1, errors)))
        std::memcpy((*errors)->GetBufferPointer(), messages.c_str(), messages.size() + 1);
}

// Both create functions end here. Outputs are cleared first, so after a failure *effect is null
// and the messages are in *errors; only a missing effect pointer is refused without a message.
HRESULT CreateFromText(IDirect3DDevice9* device, const std::string& text, const std::string& source,
                       ID3DXEffect** effect, ID3DXBuffer** errors)
{
    if (errors)
        *errors = nullptr;
    if (!effect)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device) {
        ReportErrors(source + ": no device", errors);
        return D3DERR_INVALIDCALL;
    }
    ParsedEffect parsed;
    std::string messages;
    if (!Parser(text, source).Parse(parsed, messages)) {
        ReportErrors(messages, errors);
        return E_FAIL;
    }
    auto* made = new Effect(device, std::move(parsed));
    if (!made->MakePrograms(source, messages)) {
        // Drops the only reference: the destructor then releases the programs compiled so far and
        // the device.
        made->Release();
        ReportErrors(messages, errors);
        return E_FAIL;
    }
    *effect = made;
    return D3D_OK;
}

} // namespace

// Macros, include handler, flags and pool are part of the D3DX signature and are ignored. data
// need not end in a zero, as length says how much to read.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, LPCVOID data, UINT length, const D3DXMACRO*, ID3DXInclude*, DWORD,
                         ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    // Exactly 1048576 bytes still pass. Both outputs are dealt with here because CreateFromText,
    // which clears them otherwise, is not reached.
    if (!data || length > kMaxEffectBytes) {
        if (effect)
            *effect = nullptr;
        ReportErrors("memory: no effect text, or more than an effect holds", errors);
        return D3DERR_INVALIDCALL;
    }
    return CreateFromText(device, std::string(static_cast<const char*>(data), length), "memory", effect, errors);
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO*, ID3DXInclude*, DWORD,
                                  ID3DXEffectPool*, ID3DXEffect** effect, ID3DXBuffer** errors)
{
    if (effect)
        *effect = nullptr;
    std::string name = file ? file : "";
    FILE* in = file ? OpenFile(file, "rb") : nullptr;
    if (!in) {
        ReportErrors(name + ": the effect file cannot be opened", errors);
        return D3DERR_NOTFOUND;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    // Stops once the limit is passed, so a huge file makes text grow at most 4096 bytes beyond it;
    // the check below tells such a file from one that just fits.
    while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0 && text.size() <= kMaxEffectBytes)
        text.append(buffer, n);
    std::fclose(in);
    if (text.size() > kMaxEffectBytes) {
        ReportErrors(name + ": larger than an effect file", errors);
        return E_FAIL;
    }
    return CreateFromText(device, text, name, effect, errors);
}
