/*
 * Cuts effect or shader text into tokens, then walks them once from start to end to list its
 * globals and techniques and to make the text the HLSL compiler gets. The walk keeps one cursor
 * into the token array; each parsing method starts on the first token of its construct and, when
 * it succeeds, leaves the cursor just behind it. Tokens carry byte offsets into the original text,
 * so edits to the compiler's copy overwrite bytes and keep its length. The first error is kept and
 * ends the walk. A separate table lookup turns profile names into version tokens.
 */
#include "platform/d3dx/d3dx9shaderLocal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// "a = 1.5f;" gives the identifier a, the symbol =, the number 1.5f, the symbol ; and an End
// token. begin and end are byte offsets into text, end being one past the last byte.
std::vector<D3DXToken> D3DXTokenize(const std::string& text)
{
    std::vector<D3DXToken> tokens;
    size_t i = 0;
    int line = 1;
    const size_t n = text.size();
    // Reads the shared line counter at the moment of the push, so newlines passed over have to be
    // counted before the next token is made.
    auto push = [&](D3DXToken::Kind kind, size_t begin, size_t end) {
        tokens.push_back(D3DXToken{kind, text.substr(begin, end - begin), begin, end, line});
    };
    // True until a token is made on the current line. Blanks and comments leave it alone, so an
    // indented '#' still starts a directive.
    bool lineStart = true;
    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace((unsigned char)c)) {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // Stops on the newline without eating it, so the branch above counts the line and sets
            // lineStart again.
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i += 2;
            // Newlines inside the comment are counted here because the main loop does not see
            // them. A comment that is never closed ends the text; the min below keeps i from
            // passing n.
            while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    ++line;
                ++i;
            }
            i = std::min(n, i + 2);
            continue;
        }
        // Preprocessor lines are the compiler's; the scanner steps over them.
        if (c == '#' && lineStart) {
            while (i < n && text[i] != '\n') {
                // A backslash before the newline carries the directive on: one step lands on the
                // newline, the next goes past it, so the loop does not stop there. Braces in a
                // macro's body thus stay out of the token list.
                if (text[i] == '\\' && i + 1 < n && text[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        size_t begin = i;
        if (std::isalpha((unsigned char)c) || c == '_') {
            while (i < n && (std::isalnum((unsigned char)text[i]) || text[i] == '_'))
                ++i;
            push(D3DXToken::Kind::Identifier, begin, i);
        } else if (std::isdigit((unsigned char)c) || (c == '.' && i + 1 < n && std::isdigit((unsigned char)text[i + 1]))) {
            // Letters are taken along, so "1.0f", "0x1F" and "1e-3" are one token each. A sign
            // belongs to the number only right after e or E; a leading minus is a symbol of its
            // own, which Initializer applies.
            while (i < n && (std::isalnum((unsigned char)text[i]) || text[i] == '.' ||
                             ((text[i] == '-' || text[i] == '+') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
                ++i;
            push(D3DXToken::Kind::Number, begin, i);
        } else if (c == '"') {
            ++i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. That step can overshoot the text by one, hence the min. The token's text
            // keeps its quotes.
            while (i < n && text[i] != '"' && text[i] != '\n')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(n, i + 1);
            push(D3DXToken::Kind::String, begin, i);
        } else {
            ++i;
            // Symbols are single characters: "<=" gives '<' and then '='. The bracket counting
            // below relies on this.
            push(D3DXToken::Kind::Symbol, begin, i);
        }
    }
    // The closing End token means the list is not empty even for empty text, which Peek needs.
    tokens.push_back(D3DXToken{D3DXToken::Kind::End, "", n, n, line});
    return tokens;
}

namespace {

bool Is(const D3DXToken& t, const char* text)
{
    // The case must match. A string token still has its quotes, so a string holding a brace is not
    // mistaken for the brace.
    return t.kind != D3DXToken::Kind::End && t.text == text;
}

bool IsNoCase(const D3DXToken& t, const char* text)
{
    return t.kind == D3DXToken::Kind::Identifier && strcasecmp(t.text.c_str(), text) == 0;
}

bool IsTextureType(const std::string& type)
{
    static const char* const kinds[] = {"texture", "texture1D", "texture2D", "texture3D", "textureCUBE"};
    for (const char* k : kinds)
        if (strcasecmp(type.c_str(), k) == 0)
            return true;
    return false;
}

bool IsSamplerType(const std::string& type)
{
    static const char* const kinds[] = {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"};
    for (const char* k : kinds)
        if (strcasecmp(type.c_str(), k) == 0)
            return true;
    return false;
}

// Keeps references to the text, the name and the result, so these must outlive it; it is made for
// a single Run.
class Scanner {
public:
    Scanner(const std::string& textValue, const std::string& nameValue, D3DXSource& outValue)
        : text(textValue), name(nameValue), out(outValue), tokens(D3DXTokenize(textValue))
    {
        // Starts as an exact copy, so the tokens' offsets fit this string as well as the original.
        out.hlsl = text;
    }

    bool Run(std::string& messagesOut)
    {
        // The first token picks the method. Each branch either moves the cursor on or records an
        // error, so the loop ends. Bodies of structs and buffers are stepped over, and the names
        // in them do not become globals.
        while (!AtEnd() && errors.empty()) {
            const D3DXToken& t = Peek();
            if (IsNoCase(t, "technique") || IsNoCase(t, "technique9") || IsNoCase(t, "technique10") ||
                IsNoCase(t, "technique11")) {
                Technique();
            } else if (Is(t, "struct") || Is(t, "cbuffer") || Is(t, "tbuffer")) {
                SkipStruct();
            } else if (Is(t, "typedef")) {
                SkipPast(";");
            } else if (Is(t, ";")) {
                ++at;
            } else {
                Declaration();
            }
        }
        messagesOut = errors;
        return errors.empty();
    }

private:
    // Looking beyond the end gives the End token again, so callers can peek ahead without checking
    // how many tokens are left.
    const D3DXToken& Peek(size_t ahead = 0) const { return tokens[std::min(at + ahead, tokens.size() - 1)]; }
    bool AtEnd() const { return Peek().kind == D3DXToken::Kind::End; }

    void Error(const D3DXToken& t, const std::string& message)
    {
        // Later messages are dropped, as they may only follow from the first. The result reads
        // like "name(12): message".
        if (errors.empty())
            errors = name + "(" + std::to_string(t.line) + "): " + message + "\n";
    }

    bool Expect(const char* what)
    {
        // On a mismatch the cursor stays where it is and the error names the token found there;
        // the cursor moves only on success.
        if (!Is(Peek(), what)) {
            Error(Peek(), std::string("'") + what + "' expected" +
                              (AtEnd() ? " before the end" : " before '" + Peek().text + "'"));
            return false;
        }
        ++at;
        return true;
    }

    // Blanks source from token `first` through token `last` for the compiler, lines kept.
    void Blank(size_t first, size_t last)
    {
        // Comments and directives lying between the two tokens are blanked too. Spaces take the
        // place of the text rather than the text being cut out, because the offsets of later
        // tokens must still hold.
        size_t begin = tokens[first].begin, end = tokens[last].end;
        for (size_t i = begin; i < end && i < out.hlsl.size(); ++i)
            if (out.hlsl[i] != '\n')
                out.hlsl[i] = ' ';
    }

    // At an opening bracket: steps past its match.
    bool SkipGroup(const char* open, const char* close)
    {
        int depth = 0;
        const D3DXToken& start = Peek();
        // The opening bracket is counted in the first round, which is why the test comes last:
        // "(a, (b))" runs through depths 1, 2, 1, 0. Only the given pair is counted. An error is
        // reported at the opening bracket's line, not at the end of the text.
        do {
            if (AtEnd()) {
                Error(start, std::string("'") + open + "' without '" + close + "'");
                return false;
            }
            if (Is(Peek(), open))
                ++depth;
            else if (Is(Peek(), close))
                --depth;
            ++at;
        } while (depth > 0);
        return true;
    }

    void SkipPast(const char* symbol)
    {
        while (!AtEnd() && !Is(Peek(), symbol))
            ++at;
        if (!AtEnd())
            ++at;
    }

    void SkipStruct()
    {
        // The body is skipped as a group first, so the ';' after each member does not count as the
        // end of the struct.
        while (!AtEnd() && !Is(Peek(), "{") && !Is(Peek(), ";"))
            ++at;
        if (Is(Peek(), "{"))
            SkipGroup("{", "}");
        SkipPast(";");
    }

    // < ... > after a declaration: blanked, the compiler does not need it.
    void Annotations()
    {
        // Annotations are optional, so their absence is no error. The range ends at the first '>',
        // and the Blank below covers both angle brackets.
        if (!Is(Peek(), "<"))
            return;
        size_t first = at;
        while (!AtEnd() && !Is(Peek(), ">"))
            ++at;
        if (AtEnd()) {
            Error(tokens[first], "annotations without '>'");
            return;
        }
        Blank(first, at);
        ++at;
    }

    // NAME [INDEX] = value ; inside a block, until its '}'.
    bool Assignments(std::vector<D3DXAssignment>& list)
    {
        // Serves both passes and sampler_state blocks, taking both braces. "Texture[0] = <tex>;"
        // gives the name Texture, the index 0 and the three tokens <, tex and >; without brackets
        // the index stays -1.
        if (!Expect("{"))
            return false;
        while (!AtEnd() && !Is(Peek(), "}")) {
            D3DXAssignment a;
            const D3DXToken& key = Peek();
            if (key.kind != D3DXToken::Kind::Identifier) {
                Error(key, "a state name expected, not '" + key.text + "'");
                return false;
            }
            a.name = key.text;
            a.line = key.line;
            ++at;
            if (Is(Peek(), "[")) {
                ++at;
                if (Peek().kind != D3DXToken::Kind::Number) {
                    Error(Peek(), "the index of " + a.name + " is not a number");
                    return false;
                }
                a.index = std::atoi(Peek().text.c_str());
                ++at;
                if (!Expect("]"))
                    return false;
            }
            if (!Expect("="))
                return false;
            // The value ends at a ';' outside brackets, so code in braces may hold semicolons of
            // its own. A closing bracket at depth 0 means the ';' was left out; stopping there
            // lets Expect report it instead of running on into the next block.
            int depth = 0;
            while (!AtEnd() && (depth > 0 || !Is(Peek(), ";"))) {
                if (Is(Peek(), "{") || Is(Peek(), "("))
                    ++depth;
                if (Is(Peek(), "}") || Is(Peek(), ")")) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                a.value.push_back(Peek());
                ++at;
            }
            if (!Expect(";"))
                return false;
            if (a.value.empty()) {
                Error(key, a.name + " has no value");
                return false;
            }
            list.push_back(std::move(a));
        }
        return Expect("}");
    }

    void Technique()
    {
        size_t first = at;
        D3DXTechnique technique;
        technique.line = Peek().line;
        ++at;
        // The name may be left out, for a technique as for a pass; it is then empty.
        if (Peek().kind == D3DXToken::Kind::Identifier) {
            technique.name = Peek().text;
            ++at;
        }
        Annotations();
        if (!Expect("{"))
            return;
        while (!AtEnd() && !Is(Peek(), "}") && errors.empty()) {
            if (!Is(Peek(), "pass")) {
                Error(Peek(), "a technique holds passes, not '" + Peek().text + "'");
                return;
            }
            D3DXPass pass;
            pass.line = Peek().line;
            ++at;
            if (Peek().kind == D3DXToken::Kind::Identifier) {
                pass.name = Peek().text;
                ++at;
            }
            Annotations();
            if (!Assignments(pass.assignments))
                return;
            technique.passes.push_back(std::move(pass));
        }
        if (!Expect("}"))
            return;
        // Done only once the whole block has been read: the cursor is now past the closing brace,
        // so at - 1 is that brace.
        Blank(first, at - 1);
        out.techniques.push_back(std::move(technique));
    }

    void Declaration()
    {
        // Reads one function, or a statement of one or more variables. "float4 a, b[2] :
        // register(c4);" gives a with elements 0 and reg -1, and b with elements 2 and reg 4.
        size_t first = at;
        bool isStatic = false;
        static const char* const modifiers[] = {"static",    "uniform", "extern",       "shared", "const",
                                                "volatile",  "inline",  "row_major",    "column_major",
                                                "precise",   "groupshared"};
        // Modifiers may come in any order and number, so the list is gone through again until a
        // round finds none: "const static" takes const in the first round and static in the
        // second.
        for (bool more = true; more;) {
            more = false;
            for (const char* m : modifiers)
                if (Is(Peek(), m)) {
                    isStatic = isStatic || Is(Peek(), "static");
                    ++at;
                    more = true;
                }
        }
        const D3DXToken& typeToken = Peek();
        if (typeToken.kind != D3DXToken::Kind::Identifier) {
            Error(typeToken, "a declaration expected, not '" + typeToken.text + "'");
            return;
        }
        size_t typeAt = at;
        ++at;
        if (Is(Peek(), "<")) // vector<float, 4> and the like
            SkipGroup("<", ">");
        std::string type = typeToken.text;
        bool texture = IsTextureType(type);
        bool sampler = IsSamplerType(type);
        // Objects the compiler does not take. Textures are still listed as globals further down,
        // while strings and shader objects are only blanked.
        bool dropped = texture || Is(typeToken, "string") || IsNoCase(typeToken, "VertexShader") ||
                       IsNoCase(typeToken, "PixelShader");
        bool wholeDropped = dropped;
        while (!AtEnd() && errors.empty()) {
            const D3DXToken& nameToken = Peek();
            if (nameToken.kind != D3DXToken::Kind::Identifier) {
                Error(nameToken, "a name expected after " + type);
                return;
            }
            ++at;
            // A function leaves the method within this branch, before the blanking and the bool
            // replacement below, so its text reaches the compiler unchanged.
            if (Is(Peek(), "(")) {
                // A function: its parameters, a semantic, then its body or ';'.
                if (!SkipGroup("(", ")"))
                    return;
                while (!AtEnd() && !Is(Peek(), "{") && !Is(Peek(), ";"))
                    ++at;
                if (Is(Peek(), "{"))
                    SkipGroup("{", "}");
                else
                    ++at;
                return;
            }
            D3DXGlobal global;
            global.type = type;
            global.name = nameToken.text;
            global.line = nameToken.line;
            global.isTexture = texture;
            global.isSampler = sampler;
            if (Is(Peek(), "[")) {
                ++at;
                if (Peek().kind == D3DXToken::Kind::Number)
                    global.elements = (UINT)std::strtoul(Peek().text.c_str(), nullptr, 10);
                while (!AtEnd() && !Is(Peek(), "]"))
                    ++at;
                if (!Expect("]"))
                    return;
            }
            // A semantic and a register may both follow, as in ": WORLD : register(c4)". For the
            // register, the digits behind its letter are read, so both c12 and s12 give 12.
            while (Is(Peek(), ":")) {
                ++at;
                if (Is(Peek(), "register") && Is(Peek(1), "(")) {
                    const D3DXToken& r = Peek(2);
                    if (r.kind == D3DXToken::Kind::Identifier && r.text.size() > 1 &&
                        std::isdigit((unsigned char)r.text[1]))
                        global.reg = std::atoi(r.text.c_str() + 1);
                    at += 1;
                    if (!SkipGroup("(", ")"))
                        return;
                } else {
                    ++at;
                }
            }
            Annotations();
            if (Is(Peek(), "=")) {
                size_t equals = at;
                ++at;
                global.hasInitial = true;
                if (IsNoCase(Peek(), "sampler_state")) {
                    ++at;
                    if (!Assignments(global.samplerStates))
                        return;
                    // Blanks from the '=' to the closing brace, so "sampler2D s = sampler_state
                    // {...};" reaches the compiler as "sampler2D s" and a ';'. Other initializers
                    // stay in the text.
                    Blank(equals, at - 1);
                } else {
                    Initializer(global);
                }
            }
            if (!isStatic && !dropped)
                out.globals.push_back(global);
            else if (!isStatic && texture)
                out.globals.push_back(global);
            // The next name shares the type and the modifiers, so the loop goes on with a fresh
            // global.
            if (Is(Peek(), ",")) {
                ++at;
                continue;
            }
            if (!Expect(";"))
                return;
            break;
        }
        if (wholeDropped) {
            // Covers the statement from its first modifier through the ';'.
            Blank(first, at - 1);
        } else if (!isStatic && Is(typeToken, "bool")) {
            // Direct3D 9 keeps bool constants in float registers; the GLSL side takes them
            // as floats too (a bool uniform block member is a uint there, which GLSL 1.20
            // lacks). half is a float here and as long as bool, so positions stay.
            out.hlsl.replace(tokens[typeAt].begin, 4, "half");
        }
    }

    void Initializer(D3DXGlobal& global)
    {
        int depth = 0;
        bool negative = false;
        // Collects literals in order, however they are nested: "{1, {-2, 3}}" gives 1, -2, 3. A
        // ',' or ';' outside brackets ends the value and is left for Declaration to read.
        while (!AtEnd() && (depth > 0 || (!Is(Peek(), ";") && !Is(Peek(), ",")))) {
            const D3DXToken& t = Peek();
            if (Is(t, "{") || Is(t, "("))
                ++depth;
            else if (Is(t, "}") || Is(t, ")"))
                --depth;
            else if (Is(t, "-"))
                negative = true;
            else if (t.kind == D3DXToken::Kind::Number) {
                // strtof stops at the suffix, so "1.5f" gives 1.5.
                float v = std::strtof(t.text.c_str(), nullptr);
                global.initial.push_back(negative ? -v : v);
                negative = false;
            } else if (Is(t, "true") || Is(t, "false")) {
                global.initial.push_back(Is(t, "true") ? 1.0f : 0.0f);
            } else if (t.kind == D3DXToken::Kind::String) {
                global.initialTexture = t.text;
            }
            ++at;
        }
    }

    const std::string& text;
    const std::string& name;
    D3DXSource& out;
    // Not changed after construction, so references from Peek stay valid while the cursor moves.
    std::vector<D3DXToken> tokens;
    size_t at = 0;
    // Empty as long as nothing has gone wrong; Run and the loops use it as their stop signal.
    std::string errors;
};

} // namespace

bool D3DXScanSource(const std::string& text, const std::string& name, D3DXSource& out, std::string& messages)
{
    // Clears what an earlier scan left. After a failure, out can hold what was read before the
    // error.
    out = D3DXSource{};
    return Scanner(text, name, out).Run(messages);
}

bool D3DXParseProfile(const char* profile, bool& pixel, DWORD& versionToken)
{
    static const struct {
        const char* name;
        DWORD token;
    } kProfiles[] = {
        {"vs_1_1", D3DVS_VERSION(1, 1)}, {"vs_2_0", D3DVS_VERSION(2, 0)}, {"vs_2_a", D3DVS_VERSION(2, 1)},
        {"vs_3_0", D3DVS_VERSION(3, 0)}, {"ps_1_1", D3DPS_VERSION(1, 1)}, {"ps_1_2", D3DPS_VERSION(1, 2)},
        {"ps_1_3", D3DPS_VERSION(1, 3)}, {"ps_1_4", D3DPS_VERSION(1, 4)}, {"ps_2_0", D3DPS_VERSION(2, 0)},
        {"ps_2_a", D3DPS_VERSION(2, 1)}, {"ps_2_b", D3DPS_VERSION(2, 1)}, {"ps_3_0", D3DPS_VERSION(3, 0)},
    };
    if (!profile)
        return false;
    for (const auto& p : kProfiles)
        if (strcasecmp(profile, p.name) == 0) {
            // Pixel shader tokens carry 0xFFFF in the upper half, vertex shader tokens 0xFFFE:
            // ps_2_0 is 0xFFFF0200. ps_2_a and ps_2_b share one token, so it does not tell them
            // apart. The outputs are left alone when no name matches.
            pixel = (p.token >> 16) == 0xFFFFu;
            versionToken = p.token;
            return true;
        }
    return false;
}
