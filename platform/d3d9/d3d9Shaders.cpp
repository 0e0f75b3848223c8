// Turns Direct3D 9 shader code into GLSL and feeds the resulting GL programs their constants.
// Translation takes GLSL that D3D9WrapTranslatedShader packed into a shader comment, or else runs
// mojoshader on the code; both routes fill the same D3D9TranslatedShader. Each half is then
// compiled with an epilogue that takes over main, attributes are bound before the link, and
// uniforms are looked up after it. At a draw, register serials decide which constants are uploaded
// again. The define has to precede the GL headers, which declare the newer entry points only when
// it is set.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/d3d9/d3d9Shaders.h"

#include "platform/d3d9/d3d9FixedFunction.h"
#include "platform/d3d9/d3d9Local.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <mojoshader/mojoshader.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>

namespace {

// The token that ends shader code. Its high word is zero, so it cannot be mistaken for a version
// token, whose high word is 0xFFFE or 0xFFFF.
constexpr DWORD kEndToken = 0x0000FFFFu;
constexpr DWORD kCommentOpcode = 0xFFFEu;
// 'VEYG': the first DWORD of the comment that carries compiled GLSL.
constexpr DWORD kGlslTag = 0x47594556u;
// First line of the packed text. D3D9WrapTranslatedShader writes it and ReadWrapped refuses text
// that does not begin with it, so a change to the line layout needs a new value here.
constexpr const char* kGlslHeader = "vey-glsl 1";

// The high word tells the two kinds apart and the low word holds the version: 0xFFFE0300 is vertex
// shader 3.0 and 0xFFFF0200 is pixel shader 2.0.
bool IsVersionToken(DWORD token, bool pixel)
{
    return (token >> 16) == (pixel ? 0xFFFFu : 0xFFFEu);
}

// The comment carrying compiled GLSL, when the code is one; null otherwise.
const DWORD* WrappedComment(const DWORD* code, size_t length, size_t& dwords)
{
    // Only a comment directly after the version token is considered. Three DWORDs are the least
    // that make code[2] readable.
    if (length < 3 || (code[1] & 0xFFFFu) != kCommentOpcode)
        return nullptr;
    // A comment token keeps its length in bits 16 to 30, counted in DWORDs without the token
    // itself. The tag is part of that count.
    dwords = (code[1] >> 16) & 0x7FFFu;
    // At least one token must follow the comment. Code made by D3D9WrapTranslatedShader with a
    // count of 4 has 7 DWORDs, and 2 + 4 is below 7, so it passes; cut to 6 DWORDs it is refused.
    if (dwords < 1 || 2 + dwords >= length || code[2] != kGlslTag)
        return nullptr;
    return code + 2;
}

// Parses the text layout that D3D9WrapTranslatedShader writes: a header line, one line for each
// constant, attribute and sampler, a line "glsl", then the source to the end. Once the header has
// been accepted, out is reset and filled as lines are read, so a false return can leave it partly
// filled.
bool ReadWrapped(const char* text, size_t size, bool pixel, D3D9TranslatedShader& out, std::string& error)
{
    // The text is padded with zeros to a whole DWORD, so it ends at the first NUL, or at size when
    // there is none.
    std::string all(text, strnlen(text, size));
    // The first match ends the maps. With no map lines at all, the newline that ends the header
    // serves as the leading one here.
    size_t glslAt = all.find("\nglsl\n");
    if (all.compare(0, std::strlen(kGlslHeader), kGlslHeader) != 0 || glslAt == std::string::npos) {
        error = "the compiled shader's GLSL block is damaged";
        return false;
    }
    out = D3D9TranslatedShader{};
    out.pixel = pixel;
    // Six is the length of the marker with both its newlines, so the source starts right behind
    // it.
    out.glsl = all.substr(glslAt + 6);
    std::istringstream lines(all.substr(0, glslAt));
    std::string line;
    // Drops the header line, which has been checked above.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "constant") {
            D3D9ShaderConstant c;
            // The enums and the flag are read as plain ints so that their ranges can be checked as
            // numbers.
            int set = 0, shape = 0, transposed = 0;
            in >> set >> shape >> c.reg >> c.count >> c.columns >> c.matrixColumns >> transposed >> c.elements >>
                c.name >> c.variable;
            c.transposed = transposed != 0;
            // A dash stands for an empty variable name, because the stream splits on white space
            // and an empty field would vanish.
            if (c.variable == "-")
                c.variable.clear();
            c.set = (D3D9ShaderConstant::Set)set;
            c.shape = (D3D9ShaderConstant::Shape)shape;
            // A missing or unreadable field leaves the stream failed, which rejects the line along
            // with values out of range. The limits matter later: Send indexes four-wide registers
            // by columns and matrixColumns and divides the registers of a constant among its
            // elements.
            if (!in || set < 0 || set > 2 || shape < 0 || shape > 4 || c.count == 0 || c.count > 256 ||
                c.columns == 0 || c.columns > 4 || c.matrixColumns > 4 || c.elements == 0 || c.elements > c.count) {
                error = "the compiled shader's constant map is damaged";
                return false;
            }
            out.constants.push_back(c);
        } else if (kind == "attribute" || kind == "sampler") {
            std::string name;
            // Attribute lines put the location before the name, and sampler lines do the same with
            // the unit. An attribute location may be -1, which D3D9BindShaderAttributes skips.
            int where = -1;
            in >> where >> name;
            if (!in) {
                error = "the compiled shader's " + kind + " map is damaged";
                return false;
            }
            (kind == "attribute" ? out.attributes : out.samplers).emplace_back(name, where);
        } else if (!kind.empty()) {
            // An unknown keyword fails the whole shader, while blank lines are passed over.
            error = "the compiled shader's GLSL block is damaged";
            return false;
        }
    }
    return true;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since that would match at every
// position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// mojoshader writes the vertex fog output as a varying of its own; the pipeline's other
// half reads it as gl_FogFragCoord.
void FogToBuiltIn(std::string& glsl)
{
    // The 11 is the fog usage number, as in UsageFog. The part "varying float " is 14 characters
    // long, which is the offset used below to cut out the name.
    const std::string declaration = "varying float io_11_";
    for (size_t at = glsl.find(declaration); at != std::string::npos; at = glsl.find(declaration)) {
        size_t end = glsl.find(';', at);
        if (end == std::string::npos)
            return;
        std::string name = glsl.substr(at + 14, end - at - 14);
        // The declaration goes first, since gl_FogFragCoord is built in and must not be declared
        // as a varying. Erasing it also lets the search start over from the beginning without
        // finding the same one again.
        glsl.erase(at, end + 1 - at);
        ReplaceAll(glsl, name, "gl_FogFragCoord");
    }
}

} // namespace

namespace {

// Declaration usages, by their documented numbers (D3DDECLUSAGE).
enum Usage : int {
    UsagePosition = 0,
    UsageBlendWeight = 1,
    UsageBlendIndices = 2,
    UsageNormal = 3,
    UsagePSize = 4,
    UsageTexCoord = 5,
    UsagePositionT = 9,
    UsageColor = 10,
    UsageFog = 11,
};

} // namespace

// The generated vertex half's locations, by declaration usage.
int D3D9ShaderAttributeLocation(int usage, UINT index)
{
    // Maps a usage and its index to a fixed GL attribute location, or to -1 when there is none.
    // Position and transformed position share one location. Texture coordinate 3 gives
    // D3D9_ATTR_TEXCOORD0 + 3, while index 8 gives -1, as does a usage not listed, so the base
    // values need consecutive locations behind them.
    switch (usage) {
    case UsagePosition:
    case UsagePositionT:
        return index == 0 ? D3D9_ATTR_POSITION : -1;
    case UsageBlendWeight:
        return index == 0 ? D3D9_ATTR_BLENDWEIGHT : -1;
    case UsageNormal:
        return index == 0 ? D3D9_ATTR_NORMAL : -1;
    case UsageColor:
        return index < 2 ? D3D9_ATTR_COLOR0 + (int)index : -1;
    case UsagePSize:
        return index == 0 ? D3D9_ATTR_PSIZE : -1;
    case UsageBlendIndices:
        return index == 0 ? D3D9_ATTR_BLENDINDICES : -1;
    case UsageFog:
        return index == 0 ? D3D9_ATTR_FOG : -1;
    case UsageTexCoord:
        return index < 8 ? D3D9_ATTR_TEXCOORD0 + (int)index : -1;
    default:
        return -1;
    }
}

// Returns the length in DWORDs with the end token included, or 0 when the code is null, of the
// other kind, or has no end token within limit. Code of four tokens whose last is the end token
// gives 4.
size_t D3D9ShaderCodeLength(const DWORD* code, bool pixel, size_t limit)
{
    if (!code || limit < 2 || !IsVersionToken(code[0], pixel))
        return 0;
    for (size_t i = 1; i < limit;) {
        DWORD token = code[i];
        if (token == kEndToken)
            return i + 1;
        if ((token & 0xFFFFu) == kCommentOpcode) {
            // Comments are skipped whole, since their contents can hold any value, the end token's
            // included. A length that leads past limit ends the loop and gives 0.
            i += 1 + ((token >> 16) & 0x7FFFu);
            continue;
        }
        // Shader model 2 and later give each instruction's length; older code is read
        // token by token (its parameter tokens have the top bit set, opcodes do not).
        DWORD major = (code[0] >> 8) & 0xFFu;
        // Skipping the operands keeps a literal among them from being read as an end or comment
        // token. An instruction whose bits 24 to 27 hold 3 moves the index by 4, one for itself
        // and three for its operands.
        if (major >= 2 && (token & 0x80000000u) == 0)
            i += 1 + ((token >> 24) & 0x0Fu);
        else
            ++i;
    }
    return 0;
}

// Fills out from shader code of the given kind, length being in DWORDs. On false, error holds a
// message for the caller. When mojoshader fails, out keeps its former contents.
bool D3D9TranslateShader(const DWORD* code, size_t length, bool pixel, D3D9TranslatedShader& out,
                         std::string& error)
{
    if (!code || length < 2 || !IsVersionToken(code[0], pixel)) {
        error = pixel ? "the code is not pixel shader code" : "the code is not vertex shader code";
        return false;
    }
    size_t commentDwords = 0;
    // This has to come before mojoshader, because wrapped code holds just a comment and an end
    // token, with no instructions to translate. The tag is left out of the text's start and size.
    if (const DWORD* comment = WrappedComment(code, length, commentDwords))
        return ReadWrapped(reinterpret_cast<const char*>(comment + 1), (commentDwords - 1) * 4, pixel, out, error);

    const MOJOSHADER_parseData* parsed =
        MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL120, "main", reinterpret_cast<const unsigned char*>(code),
                         (unsigned)(length * 4), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
    if (parsed->error_count > 0 || !parsed->output) {
        error = "the shader code cannot be read";
        if (parsed->error_count > 0 && parsed->errors) {
            // Only the first error is reported. It is copied into the string before the parse
            // data, which owns its text, is freed.
            const MOJOSHADER_error& e = parsed->errors[0];
            if (e.error)
                error = e.error;
            // Negative positions are mojoshader's markers for errors that belong to no byte of the
            // code.
            if (e.error_position >= 0)
                error += " (at byte " + std::to_string(e.error_position) + ")";
        }
        MOJOSHADER_freeParseData(parsed);
        return false;
    }
    out = D3D9TranslatedShader{};
    out.pixel = pixel;
    out.glsl.assign(parsed->output, (size_t)parsed->output_len);
    if (!pixel)
        FogToBuiltIn(out.glsl);
    // The constants reach mojoshader's register arrays in its uniform order.
    const char* prefix = pixel ? "ps_uniforms_" : "vs_uniforms_";
    // Next free element in each of the GLSL arrays for float, int and bool. mojoshader packs the
    // used registers tightly, so the element differs from the register number. Float uniforms of
    // 1, 4 and 1 registers are named vs_uniforms_vec4[0], [1] and [5], whatever their values of
    // reg.
    UINT packed[3] = {0, 0, 0};
    for (int i = 0; i < parsed->uniform_count; ++i) {
        const MOJOSHADER_uniform& u = parsed->uniforms[i];
        // Uniforms flagged constant take no element in the arrays, so they must not advance the
        // counters either.
        if (u.constant)
            continue;
        D3D9ShaderConstant c;
        c.reg = (UINT)u.index;
        // An array_count of 0 marks a single register rather than an array.
        c.count = u.array_count > 0 ? (UINT)u.array_count : 1;
        const char* array = "vec4";
        int set = 0;
        switch (u.type) {
        case MOJOSHADER_UNIFORM_INT:
            c.set = D3D9ShaderConstant::Set::Int;
            array = "ivec4";
            set = 1;
            break;
        case MOJOSHADER_UNIFORM_BOOL:
            c.set = D3D9ShaderConstant::Set::Bool;
            array = "bool";
            set = 2;
            break;
        default:
            break;
        }
        c.name = std::string(prefix) + array + "[" + std::to_string(packed[set]) + "]";
        packed[set] += c.count;
        out.constants.push_back(c);
    }
    for (int i = 0; i < parsed->attribute_count; ++i) {
        // Only vertex shaders have attributes to bind. Those without a location are kept with -1.
        const MOJOSHADER_attribute& a = parsed->attributes[i];
        if (!pixel && a.name)
            out.attributes.emplace_back(a.name, D3D9ShaderAttributeLocation((int)a.usage, (UINT)a.index));
    }
    for (int i = 0; i < parsed->sampler_count; ++i)
        if (parsed->samplers[i].name)
            out.samplers.emplace_back(parsed->samplers[i].name, parsed->samplers[i].index);
    MOJOSHADER_freeParseData(parsed);
    return true;
}

// Packs a translated shader into code that D3D9TranslateShader and D3D9ShaderCodeLength can read
// back. versionToken must be of the shader's kind, since both check it first. Names are written
// bare between spaces, so they must contain no white space. When the text is too large, code is
// left as it was.
bool D3D9WrapTranslatedShader(const D3D9TranslatedShader& shader, DWORD versionToken, std::vector<DWORD>& code,
                              std::string& error)
{
    std::ostringstream text;
    text << kGlslHeader << "\n";
    for (const D3D9ShaderConstant& c : shader.constants)
        text << "constant " << (int)c.set << " " << (int)c.shape << " " << c.reg << " " << c.count << " "
             << c.columns << " " << c.matrixColumns << " " << (int)c.transposed << " " << c.elements << " " << c.name << " " << (c.variable.empty() ? "-" : c.variable) << "\n";
    for (const auto& a : shader.attributes)
        text << "attribute " << a.second << " " << a.first << "\n";
    for (const auto& s : shader.samplers)
        text << "sampler " << s.second << " " << s.first << "\n";
    text << "glsl\n" << shader.glsl;
    std::string bytes = text.str();
    // One DWORD for the tag, then the text with a closing NUL, rounded up. Ten bytes of text need
    // 11, so three DWORDs, and the count is 4.
    size_t dwords = 1 + (bytes.size() + 1 + 3) / 4;
    // The length field of a comment token has 15 bits; a larger count would spill into the top
    // bit.
    if (dwords > 0x7FFF) {
        error = "the compiled shader is larger than a shader comment holds";
        return false;
    }
    // Three more DWORDs hold the version, the comment token and the end token. Zero filling
    // supplies the NUL and padding at which ReadWrapped stops.
    code.assign(3 + dwords, 0);
    code[0] = versionToken;
    code[1] = kCommentOpcode | (DWORD)(dwords << 16);
    code[2] = kGlslTag;
    std::memcpy(&code[3], bytes.data(), bytes.size());
    code.back() = kEndToken;
    return true;
}

// Copies count registers of four floats each. Each accepted call raises serial, and registers that
// differ are stamped with it, which is what Send compares with the serial a program was last sent.
HRESULT D3D9ShaderRegisters::SetF(UINT start, const float* data, UINT count)
{
    // Checking start first keeps the subtraction from wrapping around, and start + count is not
    // formed because it could overflow. With 16 registers, start 14 and count 3 fail as 3 > 2.
    if (!data || start > floats.size() || count > floats.size() - start)
        return D3DERR_INVALIDCALL;
    // Only registers whose value changes count as changed, so that setting the same values
    // again (an effect does at every pass) sends nothing.
    ++serial;
    for (UINT i = 0; i < count; ++i) {
        // The comparison is by bits: 0.0 and -0.0 count as different, and a NaN with the same bits
        // counts as unchanged.
        if (std::memcmp(floats[start + i].data(), data + 4 * i, 4 * sizeof(float)) == 0)
            continue;
        std::memcpy(floats[start + i].data(), data + 4 * i, 4 * sizeof(float));
        floatChanged[start + i] = serial;
    }
    return D3D_OK;
}

// Works as SetF does, for registers of four ints, with stamps of their own but the same serial.
HRESULT D3D9ShaderRegisters::SetI(UINT start, const int* data, UINT count)
{
    if (!data || start > D3D9_INT_CONSTANTS || count > D3D9_INT_CONSTANTS - start)
        return D3DERR_INVALIDCALL;
    ++serial;
    for (UINT i = 0; i < count; ++i) {
        if (std::memcmp(ints[start + i].data(), data + 4 * i, 4 * sizeof(int)) == 0)
            continue;
        std::memcpy(ints[start + i].data(), data + 4 * i, 4 * sizeof(int));
        intChanged[start + i] = serial;
    }
    return D3D_OK;
}

// One BOOL to a register, not four. Values are compared and stored as given, so going from 1 to 2
// counts as a change.
HRESULT D3D9ShaderRegisters::SetB(UINT start, const BOOL* data, UINT count)
{
    if (!data || start > D3D9_BOOL_CONSTANTS || count > D3D9_BOOL_CONSTANTS - start)
        return D3DERR_INVALIDCALL;
    ++serial;
    for (UINT i = 0; i < count; ++i) {
        if (bools[start + i] == data[i])
            continue;
        bools[start + i] = data[i];
        boolChanged[start + i] = serial;
    }
    return D3D_OK;
}

// Reads back what SetF stored, under the same range check. The serial and the stamps stay
// untouched, so reading causes no upload.
HRESULT D3D9ShaderRegisters::GetF(UINT start, float* data, UINT count) const
{
    if (!data || start > floats.size() || count > floats.size() - start)
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i)
        std::memcpy(data + 4 * i, floats[start + i].data(), 4 * sizeof(float));
    return D3D_OK;
}

HRESULT D3D9ShaderRegisters::GetI(UINT start, int* data, UINT count) const
{
    if (!data || start > D3D9_INT_CONSTANTS || count > D3D9_INT_CONSTANTS - start)
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i)
        std::memcpy(data + 4 * i, ints[start + i].data(), 4 * sizeof(int));
    return D3D_OK;
}

HRESULT D3D9ShaderRegisters::GetB(UINT start, BOOL* data, UINT count) const
{
    if (!data || start > D3D9_BOOL_CONSTANTS || count > D3D9_BOOL_CONSTANTS - start)
        return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i)
        data[i] = bools[start + i];
    return D3D_OK;
}

D3D9ShaderData::D3D9ShaderData(std::shared_ptr<D3D9DeviceLink> linkValue, bool pixelValue)
    : pixel(pixelValue), link(std::move(linkValue))
{
}

// The GL name is handed to the device link for its deadShaders rather than deleted here. A shader
// that was not compiled, or failed to, has no name to hand over.
D3D9ShaderData::~D3D9ShaderData()
{
    if (glName)
        link->Retire(&D3D9DeviceLink::deadShaders, glName);
}

// With a null code pointer this only reports the size in bytes. With a buffer, *size is its
// capacity going in and the bytes written coming out. When the buffer is too small, both are left
// unchanged.
HRESULT D3D9CopyShaderCode(const D3D9ShaderData& data, void* code, UINT* size)
{
    if (!size)
        return D3DERR_INVALIDCALL;
    UINT bytes = (UINT)(data.code.size() * sizeof(DWORD));
    if (code) {
        if (*size < bytes)
            return D3DERR_MOREDATA;
        std::memcpy(code, data.code.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

namespace {

// The translated main runs first; then the vertex position meets the render target's
// conventions as the fixed-function projection does, and moves by the depth bias (w), a
// fraction of the depth range.
const char* const kVertexEpilogue = R"(
uniform vec4 vey_clip;
void main()
{
    vey_shader_main();
    gl_Position = vec4(gl_Position.x + gl_Position.w * vey_clip.x, gl_Position.y * vey_clip.y + gl_Position.w * vey_clip.z,
                       2.0 * (gl_Position.z + vey_clip.w * gl_Position.w) - gl_Position.w, gl_Position.w);
}
)";

// After a pixel shader the fixed-function alpha test and, below shader model 3, fog, as
// Direct3D 9 applies them; the device gives the states in vey_post (x: the D3DCMP function,
// 0 for no test; y: 0 no fog, 1 the vertex's factor, 2..4 table fog linear, exp, exp2; z: 1
// when table fog reads w) and the generated halves' uAlphaRef, uFog and uFogColor.
const char* const kPixelEpilogue = R"(
uniform vec4 vey_post;
uniform float uAlphaRef;
uniform vec4 uFog;
uniform vec4 uFogColor;
void main()
{
    vey_shader_main();
    vec4 c = OUT;
    float test = vey_post.x;
    if (test > 0.5) {
        float a = floor(c.a * 255.0 + 0.5);
        bool pass = test < 1.5 ? false : test < 2.5 ? a < uAlphaRef : test < 3.5 ? a == uAlphaRef :
                    test < 4.5 ? a <= uAlphaRef : test < 5.5 ? a > uAlphaRef : test < 6.5 ? a != uAlphaRef :
                    test < 7.5 ? a >= uAlphaRef : true;
        if (!pass)
            discard;
    }
    if (vey_post.y > 0.5) {
        float f;
        if (vey_post.y < 1.5) {
            f = clamp(gl_FogFragCoord, 0.0, 1.0);
        } else {
            float depth = vey_post.z > 0.5 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
            f = vey_post.y < 2.5 ? clamp((uFog.x - depth) * uFog.y, 0.0, 1.0)
              : vey_post.y < 3.5 ? exp(-uFog.z * depth) : exp(-(uFog.z * depth) * (uFog.z * depth));
        }
        c.rgb = mix(uFogColor.rgb, c.rgb, f);
    }
    OUT = c;
}
)";

// Renames the translated main and appends an epilogue with a new one that calls it. In that
// epilogue alpha is scaled to 0..255 before the test: 0.5 becomes 128, which passes a "greater"
// function (5) against a reference of 127. Text without a main is returned as it is, without the
// epilogue's uniforms.
std::string PixelSource(const std::string& glsl)
{
    std::string text = glsl;
    size_t at = text.find("void main()");
    if (at == std::string::npos)
        return text;
    text.replace(at, 11, "void vey_shader_main()");
    std::string epilogue = kPixelEpilogue;
    // A shader writes either gl_FragColor or gl_FragData, never both.
    ReplaceAll(epilogue, "OUT", text.find("gl_FragData") != std::string::npos ? "gl_FragData[0]" : "gl_FragColor");
    return text + epilogue;
}

// Renames main in the same way. The epilogue's depth line turns Direct3D's 0..w range into GL's
// -w..w: with no bias and w of 1, a z of 0.25 becomes -0.5.
std::string VertexSource(const std::string& glsl)
{
    std::string text = glsl;
    size_t at = text.find("void main()");
    if (at == std::string::npos)
        return text;
    text.replace(at, 11, "void vey_shader_main()");
    return text + kVertexEpilogue;
}

// Driver logs span several lines; this keeps a failure to one line of output.
std::string OneLine(const char* log)
{
    std::string line = log;
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    return line;
}

} // namespace

// Returns the shader's GL name, which the caller then owns, or 0 with the reason in log. On
// success log is left alone. A GL context must be current.
unsigned D3D9CompileGLSL(unsigned kind, const std::string& text, std::string& log)
{
    GLuint name = glCreateShader(kind);
    const char* lines = text.c_str();
    glShaderSource(name, 1, &lines, nullptr);
    glCompileShader(name);
    GLint ok = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (ok)
        return name;
    char info[1024] = "";
    glGetShaderInfoLog(name, sizeof(info), nullptr, info);
    log = OneLine(info);
    glDeleteShader(name);
    return 0;
}

std::string D3D9LinkLog(unsigned program)
{
    char text[1024] = "";
    glGetProgramInfoLog(program, sizeof(text), nullptr, text);
    return OneLine(text);
}

// Compiles a half on first use and keeps the outcome, so it can be called repeatedly at little
// cost. True means glName is ready to attach.
bool D3D9CompileShaderHalf(D3D9ShaderData& shader)
{
    if (shader.glName || shader.failed)
        return !shader.failed;
    std::string text;
    try {
        text = shader.pixel ? PixelSource(shader.translated.glsl) : VertexSource(shader.translated.glsl);
    } catch (const std::bad_alloc&) {
        // Running out of memory does not set failed, so a later call tries again. A compile error
        // does set it, because the same text would fail again, and report again, at each call.
        D3D9Fail("the %s shader's GLSL cannot be made: out of memory", shader.pixel ? "pixel" : "vertex");
        return false;
    }
    std::string log;
    GLuint name = D3D9CompileGLSL(shader.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text, log);
    if (!name) {
        D3D9Fail("the %s shader's GLSL does not compile, so its draws draw nothing: %s",
                 shader.pixel ? "pixel" : "vertex", log.c_str());
        shader.failed = true;
        return false;
    }
    shader.glName = name;
    return true;
}

// GL applies these bindings at the next link, so this has to run before the program is linked.
void D3D9BindShaderAttributes(unsigned program, const D3D9ShaderData& vertex)
{
    for (const auto& a : vertex.translated.attributes)
        if (a.second >= 0)
            glBindAttribLocation(program, (GLuint)a.second, a.first.c_str());
}

// Looks up the uniforms of a linked program and sets its sampler units once. Either half may be
// null. The program is left in use, because glUniform calls act on the current one.
void D3D9AdoptShaderUniforms(unsigned program, D3D9ShaderUniforms& uniforms, const D3D9ShaderData* vertex,
                             const D3D9ShaderData* pixel)
{
    glUseProgram(program);
    // Clears the recorded serials and the cached clip and post values, which described another
    // program's state.
    uniforms = D3D9ShaderUniforms{};
    try {
        // Reserving here means the push_back calls below do not allocate. If it fails, the
        // location lists stay empty and Send has nothing to walk through.
        uniforms.vertexLocations.reserve(vertex ? vertex->translated.constants.size() : 0);
        uniforms.pixelLocations.reserve(pixel ? pixel->translated.constants.size() : 0);
    } catch (const std::bad_alloc&) {
        D3D9Fail("the shaders' constants cannot be looked up: out of memory");
        return;
    }
    for (const D3D9ShaderData* shader : {vertex, pixel}) {
        if (!shader)
            continue;
        for (const auto& s : shader->translated.samplers) {
            GLint location = glGetUniformLocation(program, s.first.c_str());
            if (location >= 0)
                glUniform1i(location, s.second);
        }
        std::vector<int>& locations = shader->pixel ? uniforms.pixelLocations : uniforms.vertexLocations;
        // Locations are stored even when they are -1, since Send pairs constants and locations by
        // index.
        for (const D3D9ShaderConstant& c : shader->translated.constants)
            locations.push_back(glGetUniformLocation(program, c.name.c_str()));
    }
    uniforms.clipLocation = vertex ? glGetUniformLocation(program, "vey_clip") : -1;
    uniforms.postLocation = pixel ? glGetUniformLocation(program, "vey_post") : -1;
}

namespace {

// Uploads the constants that have a register stamped later than since. One changed register sends
// its whole constant. With since at 5, a register stamped 7 is sent; once 7 has been recorded as
// sent, 7 > 7 is false and it is skipped.
void Send(const D3D9TranslatedShader& shader, const std::vector<int>& locations,
          const D3D9ShaderRegisters& registers, uint64_t since)
{
    // Room for a whole register file: the draw path allocates nothing.
    float packed[D3D9_VS_FLOAT_CONSTANTS * 4];
    // Holds ints and bools on their way to GL, and has the same limit as packed: the float
    // register file must not exceed D3D9_VS_FLOAT_CONSTANTS registers.
    GLint values[D3D9_VS_FLOAT_CONSTANTS * 4];
    for (size_t i = 0; i < shader.constants.size() && i < locations.size(); ++i) {
        const D3D9ShaderConstant& c = shader.constants[i];
        GLint location = locations[i];
        if (location < 0)
            continue;
        bool changed = false;
        switch (c.set) {
        case D3D9ShaderConstant::Set::Float: {
            if (c.reg >= registers.floats.size())
                continue;
            // A constant that runs past the register file is cut to the registers that exist.
            UINT count = std::min<UINT>(c.count, (UINT)registers.floats.size() - c.reg);
            for (UINT k = 0; k < count && !changed; ++k)
                changed = registers.floatChanged[c.reg + k] > since;
            if (!changed)
                continue;
            const float* data = registers.floats[c.reg].data();
            switch (c.shape) {
            case D3D9ShaderConstant::Shape::Vec4:
                // Registers lie back to back as four floats, which is already GL's layout, so no
                // repacking is needed.
                glUniform4fv(location, (GLsizei)count, data);
                break;
            case D3D9ShaderConstant::Shape::Vector: {
                // GL wants narrow vectors tightly packed, but each register is four floats wide.
                // Three registers with two columns take floats 0, 1, 4, 5, 8 and 9.
                size_t n = 0;
                for (UINT k = 0; k < count; ++k)
                    for (UINT j = 0; j < c.columns; ++j)
                        packed[n++] = data[4 * k + j];
                if (c.columns == 1)
                    glUniform1fv(location, (GLsizei)count, packed);
                else if (c.columns == 2)
                    glUniform2fv(location, (GLsizei)count, packed);
                else if (c.columns == 3)
                    glUniform3fv(location, (GLsizei)count, packed);
                else
                    glUniform4fv(location, (GLsizei)count, packed);
                break;
            }
            case D3D9ShaderConstant::Shape::Matrix: {
                const UINT across = c.matrixColumns, down = c.columns;
                // Registers taken by one matrix element. A transposed matrix keeps a row in each
                // register, any other a column.
                const UINT per = c.transposed ? down : across;
                // Skips a matrix whose registers were cut off above, which would otherwise be read
                // beyond count.
                if (across < 2 || down < 2 || per * c.elements > count)
                    break;
                size_t at = 0;
                // Writes column by column, the order GL expects with GL_FALSE. For 4 across, 3
                // down and element 1, column 2, row 1, the transposed form reads float 4 * (3 + 1)
                // + 2 = 18, and the other reads 4 * (4 + 2) + 1 = 25.
                for (UINT e = 0; e < c.elements; ++e)
                    for (UINT col = 0; col < across; ++col)
                        for (UINT row = 0; row < down; ++row)
                            packed[at++] = c.transposed ? data[4 * (e * per + row) + col]
                                                        : data[4 * (e * per + col) + row];
                GLsizei n = (GLsizei)c.elements;
                const float* m = packed;
                // The key is columns times ten plus rows, matching GL's names: 23 is two columns
                // of three rows.
                switch (across * 10 + down) {
                case 22: glUniformMatrix2fv(location, n, GL_FALSE, m); break;
                case 33: glUniformMatrix3fv(location, n, GL_FALSE, m); break;
                case 44: glUniformMatrix4fv(location, n, GL_FALSE, m); break;
                case 23: glUniformMatrix2x3fv(location, n, GL_FALSE, m); break;
                case 24: glUniformMatrix2x4fv(location, n, GL_FALSE, m); break;
                case 32: glUniformMatrix3x2fv(location, n, GL_FALSE, m); break;
                case 34: glUniformMatrix3x4fv(location, n, GL_FALSE, m); break;
                case 42: glUniformMatrix4x2fv(location, n, GL_FALSE, m); break;
                case 43: glUniformMatrix4x3fv(location, n, GL_FALSE, m); break;
                default: break;
                }
                break;
            }
            case D3D9ShaderConstant::Shape::IntFromFloat:
            case D3D9ShaderConstant::Shape::BoolFromFloat: {
                // These constants live in float registers though GLSL declares them int or bool.
                // Ints are truncated toward zero, so 2.9 becomes 2; for bools anything but zero
                // becomes 1.
                size_t n = 0;
                for (UINT k = 0; k < count; ++k)
                    for (UINT j = 0; j < c.columns; ++j)
                        values[n++] = c.shape == D3D9ShaderConstant::Shape::BoolFromFloat ? data[4 * k + j] != 0.0f
                                                                                         : (int)data[4 * k + j];
                if (c.columns == 1)
                    glUniform1iv(location, (GLsizei)count, values);
                else if (c.columns == 2)
                    glUniform2iv(location, (GLsizei)count, values);
                else if (c.columns == 3)
                    glUniform3iv(location, (GLsizei)count, values);
                else
                    glUniform4iv(location, (GLsizei)count, values);
                break;
            }
            }
            break;
        }
        case D3D9ShaderConstant::Set::Int: {
            if (c.reg >= D3D9_INT_CONSTANTS)
                continue;
            UINT count = std::min<UINT>(c.count, D3D9_INT_CONSTANTS - c.reg);
            for (UINT k = 0; k < count && !changed; ++k)
                changed = registers.intChanged[c.reg + k] > since;
            if (changed)
                glUniform4iv(location, (GLsizei)count, registers.ints[c.reg].data());
            break;
        }
        case D3D9ShaderConstant::Set::Bool: {
            if (c.reg >= D3D9_BOOL_CONSTANTS)
                continue;
            UINT count = std::min<UINT>(c.count, D3D9_BOOL_CONSTANTS - c.reg);
            for (UINT k = 0; k < count && !changed; ++k)
                changed = registers.boolChanged[c.reg + k] > since;
            if (!changed)
                continue;
            // Copied into GLint values because glUniform1iv takes GLint data.
            for (UINT k = 0; k < count; ++k)
                values[k] = registers.bools[c.reg + k];
            glUniform1iv(location, (GLsizei)count, values);
            break;
        }
        }
    }
}

} // namespace

// Brings the program's uniforms up to date for a draw. That program must be current and must be
// the one uniforms was adopted for, as the locations and serials belong to it.
void D3D9SendShaderUniforms(D3D9ShaderUniforms& uniforms, const D3D9ShaderData* vertex, const D3D9ShaderData* pixel,
                            const D3D9ShaderRegisters& vertexRegisters, const D3D9ShaderRegisters& pixelRegisters,
                            const float clip[4], const float post[4])
{
    if (vertex) {
        Send(vertex->translated, uniforms.vertexLocations, vertexRegisters, uniforms.vertexSent);
        // Recorded after the upload, so that the next call sends just what was set since. Each
        // program keeps its own serial, so one that has not been used for a while still catches
        // up.
        uniforms.vertexSent = vertexRegisters.serial;
        // Clip has no serial, so its last value is kept and compared. Until clipKnown is set there
        // is nothing valid to compare with.
        if (uniforms.clipLocation >= 0 &&
            (!uniforms.clipKnown || std::memcmp(uniforms.clip.data(), clip, sizeof(float) * 4) != 0)) {
            glUniform4fv(uniforms.clipLocation, 1, clip);
            std::memcpy(uniforms.clip.data(), clip, sizeof(float) * 4);
            uniforms.clipKnown = true;
        }
    }
    if (pixel) {
        Send(pixel->translated, uniforms.pixelLocations, pixelRegisters, uniforms.pixelSent);
        uniforms.pixelSent = pixelRegisters.serial;
        if (uniforms.postLocation >= 0 &&
            (!uniforms.postKnown || std::memcmp(uniforms.post.data(), post, sizeof(float) * 4) != 0)) {
            glUniform4fv(uniforms.postLocation, 1, post);
            std::memcpy(uniforms.post.data(), post, sizeof(float) * 4);
            uniforms.postKnown = true;
        }
    }
}

// Fills the vey_post values that the pixel epilogue reads; r is the render state array, indexed by
// D3DRS number.
void D3D9PixelShaderPost(const D3D9ShaderData& pixel, const DWORD* r, bool tableFogReadsW, float post[4])
{
    // Zero turns the alpha test off. Functions above D3DCMP_ALWAYS are held to it, and the
    // epilogue lets that one pass.
    post[0] = r[D3DRS_ALPHATESTENABLE] ? (float)std::min<DWORD>(r[D3DRS_ALPHAFUNC], D3DCMP_ALWAYS) : 0.0f;
    post[1] = 0.0f;
    post[2] = tableFogReadsW ? 1.0f : 0.0f;
    post[3] = 0.0f;
    // The major version is in bits 8 to 15 of the version token: 0xFFFF0200 gives 2 and gets fog
    // here, 0xFFFF0300 gives 3 and does not. Empty code counts as version 0.
    DWORD major = pixel.code.empty() ? 0 : (pixel.code[0] >> 8) & 0xFFu;
    if (!r[D3DRS_FOGENABLE] || major >= 3)
        return;
    // A table mode takes precedence over vertex fog. With any other value the epilogue uses the
    // factor that the vertex half wrote to gl_FogFragCoord.
    DWORD table = r[D3DRS_FOGTABLEMODE];
    if (table == D3DFOG_LINEAR)
        post[1] = 2.0f;
    else if (table == D3DFOG_EXP)
        post[1] = 3.0f;
    else if (table == D3DFOG_EXP2)
        post[1] = 4.0f;
    else
        post[1] = 1.0f;
}
