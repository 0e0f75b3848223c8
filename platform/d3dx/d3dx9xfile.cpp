// The .x reader: a tokenizer for the text and the binary form (either one inflated first when
// compressed), template declarations, a generic tree of data objects, then one reader per
// template that checks each count and index before it trusts it.
#include "platform/d3dx/d3dx9xfile.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Larger inflated files are refused: the same bound the loaders put on a file read whole.
constexpr size_t kMaxInflatedBytes = 512u * 1024 * 1024;
// MSZIP blocks hold at most this much, and each may refer back this far into the ones before.
constexpr size_t kMszipBlock = 32768;

enum TokenKind {
    TokenEnd,
    TokenOpen,
    TokenClose,
    TokenSeparator,
    TokenOpenBracket,
    TokenCloseBracket,
    TokenDot,
    TokenGuid,
    TokenName,
    TokenNumber,
    TokenString,
    // Binary lists: length values from text, 4-byte integers or floats of the file's size.
    TokenIntegers,
    TokenFloats,
    TokenBad,
};

// One token as either tokenizer returns it. It owns no text: the characters stay in the file
// buffer, the inflated buffer or a constant, so a token must not outlive the parse. A GUID's text
// is not in the token at all but in the parser's guid member.
struct Token {
    TokenKind kind = TokenEnd;
    // Not zero-terminated, so read it together with length. For the two binary list kinds it
    // points at the raw packed elements, which may be unaligned.
    const char* text = nullptr;
    // Counts characters for names and strings, but elements for TokenIntegers and TokenFloats: a
    // list of 10 eight-byte floats has length 10, not 80.
    size_t length = 0;
    double number = 0.0;
    // Tells how the number was written, not what its value is: "3" sets it and "3.0" does not.
    // Value::Number depends on this to tell a usable count from a plain float.
    bool integer = false;
};

// The binary form's token numbers.
enum BinaryToken : WORD {
    BinName = 1,
    BinString = 2,
    BinInteger = 3,
    BinGuid = 5,
    BinIntegerList = 6,
    BinFloatList = 7,
    BinOpenBrace = 10,
    BinCloseBrace = 11,
    BinOpenBracket = 14,
    BinCloseBracket = 15,
    BinDot = 18,
    BinComma = 19,
    BinSemicolon = 20,
    BinTemplate = 31,
    BinWord = 40,
    BinArray = 52,
};

// The binary form's type keywords as the text form spells them, from BinWord to BinArray.
const char* const kBinaryWords[] = {"WORD",  "DWORD",  "FLOAT", "DOUBLE", "CHAR",    "UCHAR",   "SWORD",
                                    "SDWORD", "void", "STRING", "unicode", "cstring", "array"};

// One value of a data object, kept small: a mesh holds millions of them.
struct Value {
    enum Kind : uint8_t {
        // bits is a whole number 0..4294967295: a count, an index or a number.
        Dword,
        // bits holds a float.
        Float,
        // A number beyond what a float holds (or not a number).
        Huge,
        // bits is an index into the parse's strings.
        Text,
    };
    // Raw storage read according to kind. Together with the one-byte kind this makes a Value 8
    // bytes after padding, where a double or a std::string in here would multiply the memory of a
    // large mesh.
    uint32_t bits;
    Kind kind;

    // Chooses the kind once, so that later reads need only test it. "7" becomes a Dword 7, "7.0" a
    // Float, "-7" a Float because a Dword has no sign, and "4294967296" a Float because it no
    // longer fits in 32 bits.
    static Value Number(double number, bool integer)
    {
        if (integer && number >= 0.0 && number <= 4294967295.0)
            return Value{(uint32_t)number, Dword};
        // Written as a negated range test so that a NaN, which fails both comparisons, lands in
        // Huge too. The narrowing below is then done on finite values in range. Nothing is
        // reported here; Cursor::Float refuses a Huge value if some reader asks for it.
        if (!(number <= 3.4e38 && number >= -3.4e38))
            return Value{0, Huge};
        const float narrow = (float)number;
        uint32_t bits;
        std::memcpy(&bits, &narrow, 4);
        return Value{bits, Float};
    }
};

// One data object, or one reference, in the generic tree built by ParseObject. The template
// readers work from this tree alone and never go back to the tokens, so objects may refer to
// others that stand later in the file.
struct Node {
    std::string type;
    std::string name;
    // A line number in a text file but a byte offset in a binary one, as given by Where(). Fail
    // picks the matching word for the message.
    int line = 0;
    // A reference "{ name }" to an object defined elsewhere.
    bool reference = false;
    // The object's scalars flattened in file order: separators are dropped and nested arrays leave
    // no trace, so a reader must know the template's layout to walk them. Child objects go to
    // children, and where they stood among the values is not recorded.
    std::vector<Value> values;
    std::vector<Node> children;
};

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    // '-' and '.' may continue a name but not begin one, which keeps "-1" and ".5" numbers while
    // "Bip01-L.Hand" stays one name.
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// Compares template names without regard to ASCII case, and without the C locale, so "MESH" and
// "Mesh" select the same reader. Object names are matched exactly instead, through the maps.
bool SameName(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (char)(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// An exact, case-sensitive match, used for the keywords "template" and "array". The length is
// compared first because token text has no terminator.
bool TokenIs(const Token& token, const char* word)
{
    return token.kind == TokenName && token.length == std::strlen(word) &&
           std::memcmp(token.text, word, token.length) == 0;
}

// Copies through memcpy because values in the binary form sit at any offset, and reading through a
// cast pointer could be a misaligned access. The bytes are taken in the host's order, so this
// relies on a little-endian machine. The caller must have checked that sizeof(T) bytes remain.
template <typename T> T ReadLittle(const char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Holds the state of one parse and is meant for one ParseFile call: the read position moves
// forward and the maps, counters and error are not reset. It borrows the caller's buffer, which
// has to stay alive until ParseFile returns.
class Parser {
public:
    Parser(const char* begin, const char* end) : at(begin), end(end), start(begin) {}

    bool ParseFile(XFileDocument& document);
    std::string error;

private:
    // Tokens.
    void SkipSpace();
    Token Next();
    Token NextText();
    Token NextBinary();
    // Binary offsets count from start, which ParseFile sets just past the 16-byte header, or to
    // the first inflated byte when the file was compressed.
    int Where() const { return binary ? (int)(at - start) : line; }
    bool Fail(int where, const char* format, ...);
    bool Inflate(const char* data, size_t size);

    // The tree.
    void ReadTextNumbers(Node& node);
    bool ParseObject(const Token& type, Node& node, int depth);
    bool ReadTemplate(XFileTemplate& out);
    bool ReadMember(Token type, XFileTemplate& out);
    bool ReadRestrictions(XFileTemplate& out);

    // Templates.
    bool ReadMaterial(const Node& node, XFileMaterial& out);
    bool ReadMesh(const Node& node, XFileMesh& out);
    bool ReadFrame(const Node& node, XFileFrame& out);
    bool ReadAnimationSet(const Node& node, XFileAnimationSet& out);
    bool ReadAnimation(const Node& node, XFileAnimation& out);

    // Values of one object, read in order.
    struct Cursor {
        Parser& parser;
        const Node& node;
        size_t next = 0;

        // Cannot wrap below zero, since next is advanced only after it was checked against the
        // size.
        size_t Left() const { return node.values.size() - next; }
        bool Count(const char* what, DWORD& out, size_t valuesEach);
        bool Dword(const char* what, DWORD& out);
        bool Float(const char* what, float& out);
        bool Floats(const char* what, float* out, int count);
        bool String(const char* what, std::string& out);
    };

    const char* at;
    const char* end;
    const char* start;
    bool binary = false;
    size_t floatSize = 4;
    int line = 1;
    // Text of the last GUID token. The next GUID overwrites it, so whoever wants it must copy it
    // before calling Next() again. The text form keeps the file's spelling between the angle
    // brackets; the binary form is written in upper-case hex.
    std::string guid;
    // Owns the bytes that at, end and start point into after a compressed file was inflated, so it
    // must not be resized once tokenizing has begun.
    std::vector<char> inflated;
    // Strings of all objects. A Text value stores an index here rather than a pointer, because the
    // vector moves its elements as it grows.
    std::vector<std::string> strings;
    // Points at the caller's list, so that ParseObject can add a template declared inside an
    // object to the same place as the ones at the top.
    std::vector<XFileTemplate>* templates = nullptr;
    std::map<std::string, XFileMaterial> namedMaterials;
    // Top-level meshes by name, for frames that place them by reference.
    std::unordered_map<std::string, const Node*> namedMeshes;
    // Keyed by node address rather than by name, so that a second mesh with an already used name
    // is still seen as unplaced.
    std::unordered_set<const Node*> placedMeshes;
    // Values read so far and values copied through references: a file cannot make the reader
    // build far more than it holds.
    size_t valuesRead = 0;
    size_t valuesPlaced = 0;
};

// Returns false so that callers can write "return Fail(...)". Only the first message is kept: when
// a tokenizer has already reported a bad token, the "expected ..." of the caller above it is
// dropped and the more precise cause survives. Long messages are cut at 255 characters.
bool Parser::Fail(int where, const char* format, ...)
{
    if (!error.empty())
        return false;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, binary ? "byte %d: " : "line %d: ", where);
    error = std::string(prefix) + text;
    return false;
}

// Skips blanks and both comment styles, "#" and "//". A comment stops before its newline, so the
// next round of the loop counts that line and line numbers stay right.
void Parser::SkipSpace()
{
    while (at < end) {
        char c = *at;
        if (c == '\n') {
            ++line;
            ++at;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
        } else if (c == '#' || (c == '/' && at + 1 < end && at[1] == '/')) {
            while (at < end && *at != '\n')
                ++at;
        } else {
            break;
        }
    }
}

Token Parser::Next()
{
    return binary ? NextBinary() : NextText();
}

// Tokens are tried in an order that matters: punctuation, then a lone dot, GUID, string, name, and
// number last. The name test has to come before the number test because some names begin with
// digits. At the end of the input the token keeps its default kind, TokenEnd.
Token Parser::NextText()
{
    SkipSpace();
    Token token;
    if (at >= end)
        return token;
    token.text = at;
    char c = *at;
    if (c == '{' || c == '}' || c == ';' || c == ',' || c == '[' || c == ']') {
        token.kind = c == '{'   ? TokenOpen
                     : c == '}' ? TokenClose
                     : c == '[' ? TokenOpenBracket
                     : c == ']' ? TokenCloseBracket
                                : TokenSeparator;
        token.length = 1;
        ++at;
        return token;
    }
    // The dots of an open template "[...]"; a dot before a digit starts a number.
    if (c == '.' && !(at + 1 < end && at[1] >= '0' && at[1] <= '9')) {
        token.kind = TokenDot;
        token.length = 1;
        ++at;
        return token;
    }
    if (c == '<') {
        // The search stops at a newline too, so a missing '>' is reported on its own line instead
        // of swallowing the text up to some later bracket.
        const char* close = at;
        while (close < end && *close != '>' && *close != '\n')
            ++close;
        if (close >= end || *close != '>') {
            token.kind = TokenBad;
            Fail(line, "unterminated GUID");
            return token;
        }
        token.kind = TokenGuid;
        guid.assign(at + 1, close);
        at = close + 1;
        return token;
    }
    if (c == '"') {
        // There are no escape sequences: a backslash is an ordinary character, which lets Windows
        // paths through unchanged, and the first quote ends the string.
        const char* close = at + 1;
        while (close < end && *close != '"' && *close != '\n')
            ++close;
        if (close >= end || *close != '"') {
            token.kind = TokenBad;
            Fail(line, "unterminated string");
            return token;
        }
        token.kind = TokenString;
        token.text = at + 1;
        token.length = (size_t)(close - at - 1);
        at = close + 1;
        return token;
    }
    // Exporters also write names that start with a digit ("01_Spine"): a run that is not
    // a number throughout is a name.
    const char* nameStop = at;
    bool name = IsNameStart(c);
    if (!name && c >= '0' && c <= '9') {
        // "01_Spine" turns into a name at the '_', while "10", "1.5" and "1e5" consist of number
        // characters throughout and stay numbers. The run is only inspected here; the name branch
        // below measures it again from the start.
        while (nameStop < end && IsNameChar(*nameStop)) {
            if (!IsNumberChar(*nameStop))
                name = true;
            ++nameStop;
        }
    }
    if (name) {
        const char* stop = at;
        while (stop < end && IsNameChar(*stop))
            ++stop;
        token.kind = TokenName;
        token.length = (size_t)(stop - at);
        at = stop;
        return token;
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        const char* stop = at;
        bool integer = true;
        while (stop < end && IsNumberChar(*stop)) {
            if (*stop == '.' || *stop == 'e' || *stop == 'E')
                integer = false;
            ++stop;
        }
        const char* first = at;
        // std::from_chars accepts a leading '-' but not a leading '+', so the plus is stepped over
        // first.
        if (*first == '+')
            ++first;
        double value = 0.0;
        auto result = std::from_chars(first, stop, value);
        // The whole run has to be consumed: for "1-2" the conversion stops at the second sign and
        // the token is refused rather than read as 1. A value beyond a double, such as "1e999",
        // comes back with an error code and is refused as well.
        if (result.ec != std::errc() || result.ptr != stop || value != value) {
            token.kind = TokenBad;
            Fail(line, "bad number \"%.*s\"", (int)std::min<size_t>(32, (size_t)(stop - at)), at);
            return token;
        }
        token.kind = TokenNumber;
        token.number = value;
        token.integer = integer;
        token.length = (size_t)(stop - at);
        at = stop;
        return token;
    }
    token.kind = TokenBad;
    Fail(line, "unexpected character 0x%02x", (unsigned)(unsigned char)c);
    return token;
}

// Each token starts with a 2-byte code; names, strings, numbers, GUIDs and lists carry a body
// after it. Sizes are compared with the bytes left before the position moves, so at never passes
// end. Results use the same token kinds as the text form, so the tree builder hardly differs
// between the two.
Token Parser::NextBinary()
{
    Token token;
    if (at >= end)
        return token;
    const size_t left = (size_t)(end - at);
    if (left < 2) {
        token.kind = TokenBad;
        Fail(Where(), "half a token at the end");
        return token;
    }
    // Codes are two bytes wide even when the data behind them is not aligned to two, hence the
    // copying read.
    const WORD code = ReadLittle<WORD>(at);
    const char* body = at + 2;
    const size_t bodyLeft = left - 2;
    // A token's fixed part, then its counted part; both must be in the file.
    auto take = [&](size_t bytes) {
        if (bytes > bodyLeft) {
            token.kind = TokenBad;
            Fail(Where(), "token %u cut off by the end of the file", (unsigned)code);
            return false;
        }
        at = body + bytes;
        return true;
    };
    switch (code) {
    case BinName:
    case BinString: {
        if (!take(4))
            return token;
        const DWORD count = ReadLittle<DWORD>(body);
        // The subtraction cannot wrap, because take(4) has just proved that at least four bytes
        // are left. Comparing this way round also avoids adding an untrusted count to a pointer.
        if (count > bodyLeft - 4) {
            token.kind = TokenBad;
            Fail(Where(), "a name or string of %u bytes runs past the end of the file", count);
            return token;
        }
        token.kind = code == BinName ? TokenName : TokenString;
        token.text = body + 4;
        token.length = count;
        at = body + 4 + count;
        if (code == BinString && end - at >= 2) {
            // The string's own terminator, a separator token, sometimes written as four bytes.
            const WORD terminator = ReadLittle<WORD>(at);
            if (terminator == BinComma || terminator == BinSemicolon) {
                at += 2;
                // Zero is not a token code, so two zero bytes here can only be the upper half of a
                // four-byte terminator. Leaving them would make the next read fail as an unknown
                // token.
                if (end - at >= 2 && ReadLittle<WORD>(at) == 0)
                    at += 2;
            }
        }
        return token;
    }
    case BinInteger:
        if (!take(4))
            return token;
        token.kind = TokenNumber;
        token.number = ReadLittle<DWORD>(body);
        token.integer = true;
        return token;
    case BinGuid: {
        if (!take(16))
            return token;
        char text[40];
        // The 16 bytes are one DWORD, two WORDs and eight single bytes. The text comes to 36
        // characters plus the terminator, which fits the 40-byte buffer.
        std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", ReadLittle<DWORD>(body),
                      (unsigned)ReadLittle<WORD>(body + 4), (unsigned)ReadLittle<WORD>(body + 6),
                      (unsigned char)body[8], (unsigned char)body[9], (unsigned char)body[10],
                      (unsigned char)body[11], (unsigned char)body[12], (unsigned char)body[13],
                      (unsigned char)body[14], (unsigned char)body[15]);
        guid = text;
        token.kind = TokenGuid;
        return token;
    }
    case BinIntegerList:
    case BinFloatList: {
        if (!take(4))
            return token;
        const DWORD count = ReadLittle<DWORD>(body);
        // Integer lists have four-byte elements in both variants; the header's float size applies
        // to float lists alone.
        const size_t each = code == BinIntegerList ? 4 : floatSize;
        // The product is formed in 64 bits: a count of 1073741824 times 4 would be 0 in 32 bits
        // and pass the test.
        if ((uint64_t)count * each > bodyLeft - 4) {
            token.kind = TokenBad;
            Fail(Where(), "a list of %u values runs past the end of the file", count);
            return token;
        }
        // The list is handed out as a view of the raw bytes and unpacked by ParseObject, so no
        // temporary array is built here.
        token.kind = code == BinIntegerList ? TokenIntegers : TokenFloats;
        token.text = body + 4;
        token.length = count;
        at = body + 4 + (size_t)count * each;
        return token;
    }
    case BinOpenBrace:
        at = body;
        token.kind = TokenOpen;
        return token;
    case BinCloseBrace:
        at = body;
        token.kind = TokenClose;
        return token;
    case BinOpenBracket:
        at = body;
        token.kind = TokenOpenBracket;
        return token;
    case BinCloseBracket:
        at = body;
        token.kind = TokenCloseBracket;
        return token;
    case BinDot:
        at = body;
        token.kind = TokenDot;
        return token;
    case BinComma:
    case BinSemicolon:
        at = body;
        token.kind = TokenSeparator;
        return token;
    case BinTemplate:
        at = body;
        token.kind = TokenName;
        // Presented as the word the text form uses, so that TokenIs(token, "template") works for
        // both forms.
        token.text = "template";
        token.length = 8;
        return token;
    default:
        if (code >= BinWord && code <= BinArray) {
            at = body;
            token.kind = TokenName;
            // The table is indexed from BinWord: code 41 gives entry 1, "DWORD", and code 52 gives
            // entry 12, "array". The table and the enum range have to stay the same length.
            token.text = kBinaryWords[code - BinWord];
            token.length = std::strlen(token.text);
            return token;
        }
        token.kind = TokenBad;
        Fail(Where(), "unknown token %u", (unsigned)code);
        return token;
    }
}

// Turns a compressed body into one contiguous buffer. After the 4-byte size come blocks, each made
// of a 2-byte plain size, a 2-byte packed size, the letters "CK" and a raw deflate stream. The
// packed size includes the two letters. Messages add 16 to the position so that they count from
// the start of the file, header included.
bool Parser::Inflate(const char* data, size_t size)
{
    // The inflated size of the whole file comes first; it is not trusted for anything.
    if (size < 4)
        return Fail(1, "compressed file without its size");
    size_t pos = 4;
    z_stream stream{};
    // A negative window size asks zlib for raw deflate, since the blocks carry no zlib header or
    // checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Fail(1, "cannot start inflating");
    bool ok = true;
    while (ok && pos < size) {
        if (size - pos < 6) {
            ok = Fail(1, "compressed block header cut off at byte %zu", pos + 16);
            break;
        }
        const size_t plain = ReadLittle<WORD>(data + pos);
        const size_t packed = ReadLittle<WORD>(data + pos + 2);
        // packed must cover at least the "CK" and must not reach beyond the data. The last test is
        // what makes the avail_in given to zlib below trustworthy, and packed - 2 cannot wrap.
        if (packed < 2 || packed > size - pos - 4 || data[pos + 4] != 'C' || data[pos + 5] != 'K') {
            ok = Fail(1, "damaged compressed block at byte %zu", pos + 16);
            break;
        }
        // Checked before the buffer grows, so a file of many small blocks that expand strongly is
        // stopped at the limit instead of exhausting memory.
        if (plain > kMszipBlock || inflated.size() + plain > kMaxInflatedBytes) {
            ok = Fail(1, "compressed block at byte %zu inflates past the limits", pos + 16);
            break;
        }
        const size_t before = inflated.size();
        // Every block is a complete deflate stream of its own, so the decoder is reset, but its
        // back references may reach into earlier output. That is why the last 32768 bytes, or
        // fewer near the start, are given back as the dictionary after the reset.
        inflateReset(&stream);
        if (before > 0) {
            const size_t history = std::min(before, kMszipBlock);
            inflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(inflated.data() + before - history),
                                 (uInt)history);
        }
        // May move the buffer. That does no harm to the dictionary, which zlib has copied into its
        // own window, but next_out has to be taken after this line.
        inflated.resize(before + plain);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + pos + 6));
        stream.avail_in = (uInt)(packed - 2);
        stream.next_out = reinterpret_cast<Bytef*>(inflated.data() + before);
        stream.avail_out = (uInt)plain;
        // An empty block is not passed to zlib, as there is no room to write to. For the others
        // the deciding test is that the output was filled exactly; Z_OK and Z_BUF_ERROR are
        // tolerated because zlib can report them when the output is full before it has seen the
        // end marker.
        const int result = plain > 0 ? inflate(&stream, Z_FINISH) : Z_STREAM_END;
        if (stream.avail_out != 0 || (result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR))
            ok = Fail(1, "compressed block at byte %zu does not inflate to its %zu bytes", pos + 16, plain);
        // Four bytes of sizes plus the packed bytes, "CK" included: a block with packed 100 at
        // position 4 is followed by one at 108.
        pos += 4 + packed;
    }
    // Errors leave the loop by clearing ok or by break rather than by return, so that this call
    // frees the zlib state on those paths too.
    inflateEnd(&stream);
    return ok;
}

// Reads one member after its first token, up to and including the closing separator. "array float
// m[4][n];" gives type "float", name "m" and two dimensions, one fixed and one named. The member
// is appended to out only when it is complete.
bool Parser::ReadMember(Token type, XFileTemplate& out)
{
    XFileTemplateMember member;
    if (TokenIs(type, "array")) {
        member.isArray = true;
        type = Next();
    }
    if (type.kind != TokenName)
        return Fail(Where(), "template %s: expected a member type", out.name.c_str());
    member.type.assign(type.text, type.length);
    Token name = Next();
    if (name.kind != TokenName)
        return Fail(Where(), "template %s: member of type %s without a name", out.name.c_str(),
                    member.type.c_str());
    member.name.assign(name.text, name.length);
    Token token = Next();
    while (token.kind == TokenOpenBracket) {
        if (!member.isArray)
            return Fail(Where(), "template %s: %s has a dimension but is no array", out.name.c_str(),
                        member.name.c_str());
        Token size = Next();
        XFileTemplateMember::Dimension dimension;
        if (size.kind == TokenNumber && size.integer && size.number >= 0.0 && size.number <= 4294967295.0) {
            dimension.count = (DWORD)size.number;
        } else if (size.kind == TokenName) {
            dimension.member.assign(size.text, size.length);
            // A named dimension must be a member declared before the array, because whoever reads
            // data by this template needs the size before the elements. The member itself is not
            // in out.members yet, so an array cannot be sized by itself.
            bool earlier = false;
            for (const XFileTemplateMember& m : out.members)
                earlier = earlier || m.name == dimension.member;
            if (!earlier)
                return Fail(Where(), "template %s: array %s sized by %s, which is no earlier member",
                            out.name.c_str(), member.name.c_str(), dimension.member.c_str());
        } else {
            return Fail(Where(), "template %s: array %s has a bad dimension", out.name.c_str(), member.name.c_str());
        }
        member.dimensions.push_back(std::move(dimension));
        if (Next().kind != TokenCloseBracket)
            return Fail(Where(), "template %s: expected ']' after a dimension", out.name.c_str());
        token = Next();
    }
    if (member.isArray && member.dimensions.empty())
        return Fail(Where(), "template %s: array %s without a dimension", out.name.c_str(), member.name.c_str());
    if (token.kind != TokenSeparator)
        return Fail(Where(), "template %s: expected ';' after member %s", out.name.c_str(), member.name.c_str());
    out.members.push_back(std::move(member));
    return true;
}

// Called after '[' has been read and consumes everything up to ']'. Either the brackets hold three
// dots and the template is open, or they hold a comma-separated list of template names.
bool Parser::ReadRestrictions(XFileTemplate& out)
{
    Token token = Next();
    if (token.kind == TokenDot) {
        // The first dot is already in token. The || chain reads strictly left to right and stops
        // at the first mismatch, so it takes exactly two more dots and the bracket.
        if (Next().kind != TokenDot || Next().kind != TokenDot || Next().kind != TokenCloseBracket)
            return Fail(Where(), "template %s: expected [...]", out.name.c_str());
        out.open = true;
        return true;
    }
    for (;;) {
        if (token.kind != TokenName)
            return Fail(Where(), "template %s: expected a template name in its restrictions", out.name.c_str());
        out.restrictions.emplace_back(token.text, token.length);
        token = Next();
        // A GUID after a restriction's name is optional and is read past without being stored.
        if (token.kind == TokenGuid)
            token = Next();
        if (token.kind == TokenCloseBracket)
            return true;
        if (token.kind != TokenSeparator)
            return Fail(Where(), "template %s: expected ',' or ']' in its restrictions", out.name.c_str());
        token = Next();
    }
}

// Starts after the word "template" and ends with the closing brace consumed. A bad token returns
// plain false because the tokenizer has already set the message.
bool Parser::ReadTemplate(XFileTemplate& out)
{
    Token name = Next();
    if (name.kind != TokenName)
        return Fail(Where(), "template without a name");
    out.name.assign(name.text, name.length);
    if (Next().kind != TokenOpen)
        return Fail(Where(), "template %s without a body", out.name.c_str());
    Token token = Next();
    if (token.kind == TokenGuid) {
        // Copied before the next token is read, since GUIDs in the restrictions would replace the
        // shared text.
        out.guid = guid;
        token = Next();
    }
    for (;;) {
        switch (token.kind) {
        case TokenClose:
            return true;
        case TokenBad:
            return false;
        case TokenEnd:
            return Fail(Where(), "unexpected end of file in template %s", out.name.c_str());
        case TokenSeparator:
            break;
        case TokenName:
            if (!ReadMember(token, out))
                return false;
            break;
        case TokenOpenBracket:
            if (!ReadRestrictions(out))
                return false;
            // Restrictions end the template: after ']' nothing but '}' is accepted.
            token = Next();
            if (token.kind == TokenBad)
                return false;
            if (token.kind != TokenClose)
                return Fail(Where(), "template %s: its restrictions must come last", out.name.c_str());
            return true;
        default:
            return Fail(Where(), "template %s: unexpected token", out.name.c_str());
        }
        token = Next();
    }
}

// The bulk of a text file: numbers and separators, read here without making tokens. Stops
// before anything else, and before a number the tokenizer would refuse, so that it names it.
void Parser::ReadTextNumbers(Node& node)
{
    const char* p = at;
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++p;
            continue;
        }
        if (c == '\n') {
            ++line;
            ++p;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != '-' && c != '+' && !(c == '.' && p + 1 < end && p[1] >= '0' && p[1] <= '9'))
            break;
        const char* stop = p;
        bool integer = true;
        uint32_t whole = 0;
        int digits = 0;
        while (stop < end && IsNumberChar(*stop)) {
            const char d = *stop;
            if (d >= '0' && d <= '9') {
                // May wrap on long digit runs, which is harmless: the result is used for at most 9
                // digits, and 999999999 fits in 32 bits.
                whole = whole * 10 + (uint32_t)(d - '0');
                ++digits;
            } else if (d == '.' || d == 'e' || d == 'E') {
                integer = false;
            } else if (stop != p) {
                // A sign inside the number: the tokenizer's reading decides.
                digits = 10;
            }
            ++stop;
        }
        // A name that starts with digits is the tokenizer's.
        if (stop < end && IsNameChar(*stop))
            break;
        double value;
        if (integer && digits > 0 && digits <= 9) {
            // Exact in a double, as from_chars would give it.
            value = c == '-' ? -(double)whole : (double)whole;
        } else {
            const char* first = c == '+' ? p + 1 : p;
            auto result = std::from_chars(first, stop, value);
            if (result.ec != std::errc() || result.ptr != stop || value != value)
                break;
        }
        node.values.push_back(Value::Number(value, integer));
        // Moved only after the value was stored. A break above leaves p at the start of the
        // number, so nothing is read twice or lost.
        p = stop;
    }
    at = p;
}

// Builds one node from "type [name] [<guid>] { ... }" after the type token, calling itself for
// nested objects. No template is consulted: values are gathered as they come, and their meaning is
// checked later by the template readers. On failure the node is half filled and the whole parse is
// abandoned.
bool Parser::ParseObject(const Token& type, Node& node, int depth)
{
    node.type.assign(type.text, type.length);
    node.line = Where();
    Token token = Next();
    if (token.kind == TokenName) {
        node.name.assign(token.text, token.length);
        token = Next();
    }
    if (token.kind == TokenGuid)
        token = Next();
    if (token.kind == TokenBad)
        return false;
    if (token.kind != TokenOpen)
        return Fail(Where(), "%s: expected '{'", node.type.c_str());
    for (;;) {
        if (!binary)
            ReadTextNumbers(node);
        token = Next();
        switch (token.kind) {
        case TokenEnd:
            return Fail(Where(), "unexpected end of file in %s", node.type.c_str());
        case TokenBad:
            return false;
        case TokenClose:
            // Counted once per object when it closes; nested objects have added their own. The
            // total is complete before any frame is read, which ReadFrame's limit needs.
            valuesRead += node.values.size();
            return true;
        case TokenSeparator:
        // Separators are not checked against a template, and a GUID inside a body carries nothing
        // that the readers use.
        case TokenGuid:
            break;
        case TokenOpenBracket:
        case TokenCloseBracket:
        case TokenDot:
            return Fail(Where(), "%s: unexpected '%s'", node.type.c_str(),
                        token.kind == TokenDot ? "." : token.kind == TokenOpenBracket ? "[" : "]");
        case TokenNumber:
            node.values.push_back(Value::Number(token.number, token.integer));
            break;
        case TokenIntegers:
            for (size_t i = 0; i < token.length; ++i)
                node.values.push_back(Value{ReadLittle<DWORD>(token.text + 4 * i), Value::Dword});
            break;
        case TokenFloats:
            for (size_t i = 0; i < token.length; ++i) {
                // Eight-byte floats are narrowed by Value::Number. One too large for a float
                // becomes Huge instead of an infinity, and fails only if it is read.
                const double value = floatSize == 8 ? ReadLittle<double>(token.text + 8 * i)
                                                    : (double)ReadLittle<float>(token.text + 4 * i);
                node.values.push_back(Value::Number(value, false));
            }
            break;
        case TokenString:
            if (strings.size() >= 0x7FFFFFFF)
                return Fail(Where(), "too many strings");
            strings.emplace_back(token.text, token.length);
            node.values.push_back(Value{(uint32_t)(strings.size() - 1), Value::Text});
            break;
        // A brace with no type before it opens a reference: "{ name }", "{ name <guid> }" or "{
        // <guid> }". Only the name is stored, so a reference by GUID alone ends up with an empty
        // name.
        case TokenOpen: {
            Node reference;
            reference.reference = true;
            reference.line = Where();
            Token name = Next();
            if (name.kind == TokenName) {
                reference.name.assign(name.text, name.length);
                name = Next();
            }
            if (name.kind == TokenGuid)
                name = Next();
            if (name.kind == TokenBad)
                return false;
            if (name.kind != TokenClose)
                return Fail(Where(), "%s: bad reference", node.type.c_str());
            node.children.push_back(std::move(reference));
            break;
        }
        case TokenName: {
            // A declaration may stand between the members of an object too.
            if (TokenIs(token, "template")) {
                templates->emplace_back();
                if (!ReadTemplate(templates->back()))
                    return false;
                break;
            }
            // Bounds the recursion before it happens. Otherwise a small file of nothing but
            // opening braces and names could use up the stack, here and later in ReadFrame, which
            // follows the same nesting.
            if (depth + 1 > kXFileMaxDepth)
                return Fail(Where(), "objects nested more than %d deep", kXFileMaxDepth);
            Node child;
            // Passing token is fine although it is this function's own variable: the inner call
            // copies the type name first and reads into a token of its own.
            if (!ParseObject(token, child, depth + 1))
                return false;
            node.children.push_back(std::move(child));
            break;
        }
        }
    }
}

bool Parser::Cursor::Dword(const char* what, DWORD& out)
{
    if (next >= node.values.size())
        return parser.Fail(node.line, "%s: %s missing", node.type.c_str(), what);
    const Value& v = node.values[next++];
    // Accepts only numbers written as whole and non-negative. A count given as "3.0" or "-1" was
    // stored as Float and is refused here rather than rounded.
    if (v.kind != Value::Dword)
        return parser.Fail(node.line, "%s: %s is not a count or an index", node.type.c_str(), what);
    out = v.bits;
    return true;
}

// Reads a count and checks it against what is left after it. With three values per vertex, a
// vertex count of 100 followed by 299 values is refused, as it needs 300. Callers pass the
// smallest size an element can have, or 0 when the elements are not stored as values of this node.
bool Parser::Cursor::Count(const char* what, DWORD& out, size_t valuesEach)
{
    if (!Dword(what, out))
        return false;
    // Each element takes at least valuesEach values: a larger count than the object holds
    // is a lie, refused before anything is sized by it.
    if (valuesEach > 0 && (uint64_t)out * valuesEach > Left())
        return parser.Fail(node.line, "%s: %s %u exceeds the %zu values given", node.type.c_str(), what, out,
                           Left());
    return true;
}

bool Parser::Cursor::Float(const char* what, float& out)
{
    if (next >= node.values.size())
        return parser.Fail(node.line, "%s: %s missing", node.type.c_str(), what);
    const Value& v = node.values[next++];
    switch (v.kind) {
    case Value::Dword:
        // Coordinates written without a decimal point are stored as Dword and accepted here. Whole
        // numbers above 16777216 may be rounded, as a float has 24 bits of precision.
        out = (float)v.bits;
        return true;
    case Value::Float:
        std::memcpy(&out, &v.bits, 4);
        return true;
    case Value::Huge:
        return parser.Fail(node.line, "%s: %s out of range", node.type.c_str(), what);
    case Value::Text:
        break;
    }
    return parser.Fail(node.line, "%s: %s is not a number", node.type.c_str(), what);
}

bool Parser::Cursor::Floats(const char* what, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!Float(what, out[i]))
            return false;
    return true;
}

bool Parser::Cursor::String(const char* what, std::string& out)
{
    if (next >= node.values.size())
        return parser.Fail(node.line, "%s: %s missing", node.type.c_str(), what);
    const Value& v = node.values[next++];
    if (v.kind != Value::Text)
        return parser.Fail(node.line, "%s: %s is not a string", node.type.c_str(), what);
    out = parser.strings[v.bits];
    return true;
}

// Expects 11 values in a fixed order: four of face colour, the power, three specular and three
// emissive. The texture name is optional and comes from a child object; if there are several, the
// last one stays.
bool Parser::ReadMaterial(const Node& node, XFileMaterial& out)
{
    Cursor values{*this, node};
    if (!values.Floats("face colour", out.diffuse, 4) || !values.Float("power", out.power) ||
        !values.Floats("specular colour", out.specular, 3) || !values.Floats("emissive colour", out.emissive, 3))
        return false;
    for (const Node& child : node.children) {
        if (child.reference || !SameName(child.type, "TextureFilename"))
            continue;
        Cursor name{*this, child};
        if (!name.String("file name", out.texture))
            return false;
    }
    return true;
}

// A face's slice of the flat corners array. MeshNormals has to match these sizes, so the same
// slice also addresses normalCorners.
struct MeshFace {
    DWORD first;
    DWORD count;
};

// Works in stages that depend on each other: positions and faces, then normals, coordinates and
// the material list from the children, then the final vertices, the triangles and at last the skin
// weights. Children may come in any order, because skins are read in a second pass, after the
// vertex split is known. Any failure leaves out partly filled, and the caller discards it.
bool Parser::ReadMesh(const Node& node, XFileMesh& out)
{
    out.name = node.name;
    Cursor values{*this, node};
    DWORD positionCount = 0;
    if (!values.Count("vertex count", positionCount, 3))
        return false;
    std::vector<float> positions((size_t)positionCount * 3);
    for (size_t i = 0; i < positions.size(); ++i)
        if (!values.Float("vertex", positions[i]))
            return false;
    DWORD faceCount = 0;
    // A face takes at least four values, its size and three indices, so this bounds the faces
    // array by the data that is really there.
    if (!values.Count("face count", faceCount, 4))
        return false;
    std::vector<MeshFace> faces(faceCount);
    std::vector<DWORD> corners;
    // Exact for a mesh of triangles and only a first guess otherwise. The minimum with the values
    // left keeps the reservation within the size of the node.
    corners.reserve(std::min<size_t>(values.Left(), (size_t)faceCount * 3));
    for (DWORD f = 0; f < faceCount; ++f) {
        DWORD n = 0;
        if (!values.Count("face size", n, 1))
            return false;
        // The triangle count further down subtracts two per face and depends on no face having
        // fewer than three corners.
        if (n < 3)
            return Fail(node.line, "Mesh: face %u has %u vertices", f, n);
        faces[f] = MeshFace{(DWORD)corners.size(), n};
        for (DWORD k = 0; k < n; ++k) {
            DWORD index = 0;
            if (!values.Dword("face vertex", index))
                return false;
            // Checked once here, so the later code can use corners as indices into positions,
            // coordinates and vertices without testing again.
            if (index >= positionCount)
                return Fail(node.line, "Mesh: face %u uses vertex %u of %u", f, index, positionCount);
            corners.push_back(index);
        }
    }

    // Per corner: the normal it uses, when the mesh has normals.
    std::vector<float> normals;
    std::vector<DWORD> normalCorners;
    std::vector<float> uvs;
    const Node* materialList = nullptr;
    for (const Node& child : node.children) {
        if (child.reference)
            continue;
        if (SameName(child.type, "MeshNormals")) {
            Cursor n{*this, child};
            DWORD normalCount = 0;
            if (!n.Count("normal count", normalCount, 3))
                return false;
            normals.resize((size_t)normalCount * 3);
            for (float& value : normals)
                if (!n.Float("normal", value))
                    return false;
            DWORD normalFaces = 0;
            if (!n.Count("face count", normalFaces, 4))
                return false;
            if (normalFaces != faceCount)
                return Fail(child.line, "MeshNormals: %u faces for a mesh of %u", normalFaces, faceCount);
            // Parallel to corners: entry i is the normal for corner i. It relies on the normal
            // faces having the same sizes and order as the mesh faces, which the checks around it
            // enforce.
            normalCorners.assign(corners.size(), 0);
            for (DWORD f = 0; f < faceCount; ++f) {
                DWORD size = 0;
                if (!n.Dword("face size", size))
                    return false;
                if (size != faces[f].count)
                    return Fail(child.line, "MeshNormals: face %u has %u normals for %u vertices", f, size,
                                faces[f].count);
                for (DWORD k = 0; k < size; ++k) {
                    DWORD index = 0;
                    if (!n.Dword("face normal", index))
                        return false;
                    if (index >= normalCount)
                        return Fail(child.line, "MeshNormals: face %u uses normal %u of %u", f, index, normalCount);
                    normalCorners[faces[f].first + k] = index;
                }
            }
            out.hasNormals = true;
        } else if (SameName(child.type, "MeshTextureCoords")) {
            Cursor t{*this, child};
            DWORD count = 0;
            if (!t.Count("coordinate count", count, 2))
                return false;
            // Coordinates belong to positions, not to corners, so the counts must agree. Vertices
            // split for their normals later share the coordinate of their position.
            if (count != positionCount)
                return Fail(child.line, "MeshTextureCoords: %u coordinates for %u vertices", count, positionCount);
            uvs.resize((size_t)count * 2);
            for (float& value : uvs)
                if (!t.Float("coordinate", value))
                    return false;
            out.hasTexCoords = true;
        } else if (SameName(child.type, "MeshMaterialList")) {
            // Only remembered here, because its faces are easier to handle after the loop. If a
            // mesh has several lists, the last one is used.
            materialList = &child;
        }
    }

    // Vertices: one per position, or one per (position, normal) pair in use.
    std::vector<DWORD> cornerVertex(corners.size());
    std::vector<DWORD> positionOf;
    if (!out.hasNormals) {
        for (size_t c = 0; c < corners.size(); ++c)
            cornerVertex[c] = corners[c];
        positionOf.resize(positionCount);
        for (DWORD p = 0; p < positionCount; ++p)
            positionOf[p] = p;
    } else {
        // Positions keep their numbers when each is used with one normal only.
        std::vector<DWORD> firstNormal(positionCount, UINT32_MAX);
        std::unordered_map<uint64_t, DWORD> extra;
        positionOf.resize(positionCount);
        for (DWORD p = 0; p < positionCount; ++p)
            positionOf[p] = p;
        for (size_t c = 0; c < corners.size(); ++c) {
            DWORD p = corners[c];
            DWORD n = normalCorners[c];
            // The first normal seen claims the position's own number, and other normals get new
            // vertices at the end. In a mesh of 8 positions, position 5 used with normal 2 and
            // then with normal 7 keeps vertex 5 for normal 2 and adds vertex 8, with positionOf[8]
            // = 5, for normal 7. Numbers below positionCount thus keep their file meaning, which
            // the skin weights rely on.
            if (firstNormal[p] == UINT32_MAX || firstNormal[p] == n) {
                firstNormal[p] = n;
                cornerVertex[c] = p;
                continue;
            }
            // Position in the upper half and normal in the lower, so that different pairs never
            // share a key and a pair met again reuses its vertex.
            uint64_t key = ((uint64_t)p << 32) | n;
            auto found = extra.find(key);
            if (found == extra.end()) {
                found = extra.emplace(key, (DWORD)positionOf.size()).first;
                positionOf.push_back(p);
            }
            cornerVertex[c] = found->second;
        }
        // Unused positions keep a zero normal.
        out.vertices.resize(positionOf.size());
        // Corners that share a vertex also share the normal index, so writing it more than once
        // stores the same three floats.
        for (size_t c = 0; c < corners.size(); ++c) {
            const float* normal = &normals[(size_t)normalCorners[c] * 3];
            std::memcpy(out.vertices[cornerVertex[c]].normal, normal, sizeof(float) * 3);
        }
    }
    // With normals the size is already right and this changes nothing; without them it creates the
    // vertices. In either case positionOf says which file position each vertex copies.
    out.vertices.resize(positionOf.size());
    for (size_t v = 0; v < positionOf.size(); ++v) {
        XFileVertex& vertex = out.vertices[v];
        DWORD p = positionOf[v];
        std::memcpy(vertex.position, &positions[(size_t)p * 3], sizeof(float) * 3);
        if (!out.hasNormals)
            vertex.normal[0] = vertex.normal[1] = vertex.normal[2] = 0.0f;
        if (out.hasTexCoords) {
            vertex.uv[0] = uvs[(size_t)p * 2];
            vertex.uv[1] = uvs[(size_t)p * 2 + 1];
        } else {
            vertex.uv[0] = vertex.uv[1] = 0.0f;
        }
    }

    // Triangle fans.
    std::vector<DWORD> faceMaterial(faceCount, 0);
    if (materialList) {
        Cursor m{*this, *materialList};
        DWORD materialCount = 0, indexCount = 0;
        // The material count is read with 0 values each because the materials are child objects,
        // not values. It is compared with the children found further down, and nothing is
        // allocated from it.
        if (!m.Count("material count", materialCount, 0) || !m.Count("face index count", indexCount, 1))
            return false;
        if (indexCount > faceCount)
            return Fail(materialList->line, "MeshMaterialList: %u face indices for %u faces", indexCount, faceCount);
        for (DWORD f = 0; f < indexCount; ++f) {
            if (!m.Dword("face material", faceMaterial[f]))
                return false;
            if (faceMaterial[f] >= materialCount)
                return Fail(materialList->line, "MeshMaterialList: face %u uses material %u of %u", f,
                            faceMaterial[f], materialCount);
        }
        // A short list repeats its last entry, as exporters that write one index expect.
        for (DWORD f = indexCount; f < faceCount; ++f)
            faceMaterial[f] = indexCount > 0 ? faceMaterial[indexCount - 1] : 0;
        for (const Node& child : materialList->children) {
            // Children beyond the announced count are ignored, so the array has exactly
            // materialCount entries on success.
            if (out.materials.size() >= materialCount)
                break;
            if (child.reference) {
                auto found = namedMaterials.find(child.name);
                // Unlike a mesh reference in a frame, an unknown material is an error, since
                // leaving it out would shift the numbers of the materials after it.
                if (found == namedMaterials.end())
                    return Fail(child.line, "MeshMaterialList: no material named \"%s\"", child.name.c_str());
                out.materials.push_back(found->second);
            } else if (SameName(child.type, "Material")) {
                XFileMaterial material;
                if (!ReadMaterial(child, material))
                    return false;
                out.materials.push_back(material);
            }
        }
        if (out.materials.size() < materialCount)
            return Fail(materialList->line, "MeshMaterialList: %zu of %u materials given", out.materials.size(),
                        materialCount);
        if (materialCount == 0 && faceCount > 0)
            return Fail(materialList->line, "MeshMaterialList: no materials for %u faces", faceCount);
    }
    // A face of n corners gives n - 2 triangles: a quad and a triangle have 7 corners, and 7 - 2 *
    // 2 = 3.
    size_t triangles = corners.size() - 2 * (size_t)faceCount;
    out.indices.reserve(triangles * 3);
    out.faceMaterials.reserve(triangles);
    for (DWORD f = 0; f < faceCount; ++f) {
        const MeshFace& face = faces[f];
        // Every triangle starts at the face's first corner and keeps the file's winding: a quad 0
        // 1 2 3 becomes 0 1 2 and 0 2 3. One material entry is added per triangle, not per face.
        for (DWORD k = 1; k + 1 < face.count; ++k) {
            out.indices.push_back(cornerVertex[face.first]);
            out.indices.push_back(cornerVertex[face.first + k]);
            out.indices.push_back(cornerVertex[face.first + k + 1]);
            out.faceMaterials.push_back(faceMaterial[f]);
        }
    }

    // Skin weights name file positions; a split position passes its weight to every copy.
    std::vector<DWORD> copyNext(positionOf.size(), UINT32_MAX);
    for (size_t v = positionCount; v < positionOf.size(); ++v) {
        DWORD p = positionOf[v];
        copyNext[v] = copyNext[p];
        copyNext[p] = (DWORD)v;
    }
    for (const Node& child : node.children) {
        if (child.reference)
            continue;
        if (SameName(child.type, "XSkinMeshHeader")) {
            Cursor h{*this, child};
            DWORD unused = 0;
            // Read only to refuse a malformed header. The skins are built from the SkinWeights
            // objects themselves, whatever numbers stand here.
            if (!h.Dword("influences per vertex", unused) || !h.Dword("influences per face", unused) ||
                !h.Dword("bone count", unused))
                return false;
            continue;
        }
        if (!SameName(child.type, "SkinWeights"))
            continue;
        Cursor s{*this, child};
        XFileSkinWeights skin;
        DWORD count = 0;
        // Each influence takes two values, but they are stored as all the indices, then all the
        // weights, then the 16 matrix values.
        if (!s.String("bone name", skin.boneName) || !s.Count("weight count", count, 2))
            return false;
        std::vector<DWORD> fileVertices(count);
        for (DWORD& index : fileVertices) {
            if (!s.Dword("weighted vertex", index))
                return false;
            if (index >= positionCount)
                return Fail(child.line, "SkinWeights: vertex %u of %u", index, positionCount);
        }
        std::vector<float> fileWeights(count);
        for (float& weight : fileWeights)
            if (!s.Float("weight", weight))
                return false;
        if (!s.Floats("offset matrix", skin.offset, 16))
            return false;
        for (DWORD i = 0; i < count; ++i) {
            // Gives the same weight to the position and its copies. Otherwise the vertices along a
            // hard edge would move apart when the bone moves.
            for (DWORD v = fileVertices[i]; v != UINT32_MAX; v = copyNext[v]) {
                skin.vertices.push_back(v);
                skin.weights.push_back(fileWeights[i]);
            }
        }
        out.skins.push_back(std::move(skin));
    }
    return true;
}

// Fills one frame and recurses into the nested ones. Child types it does not know are skipped, so
// extra data in a frame does no harm. The recursion is no deeper than ParseObject allowed.
bool Parser::ReadFrame(const Node& node, XFileFrame& out)
{
    out.name = node.name;
    for (const Node& child : node.children) {
        if (child.reference) {
            auto found = namedMeshes.find(child.name);
            // References to anything but a named mesh at the top level are passed over without an
            // error.
            if (found == namedMeshes.end())
                continue;
            const Node& mesh = *found->second;
            valuesPlaced += mesh.values.size();
            // A reference costs a few bytes but copies a whole mesh. In a file of 1000 values the
            // limit is 8 * 1000 + 65536 = 73536, so a mesh holding all of them can be placed 73
            // times, and the 74th is refused. It is tested before the mesh is built.
            if (valuesPlaced > 8 * valuesRead + (1u << 16))
                return Fail(child.line, "Frame: references place far more meshes than the file holds");
            placedMeshes.insert(&mesh);
            out.meshes.emplace_back();
            if (!ReadMesh(mesh, out.meshes.back()))
                return false;
            continue;
        }
        if (SameName(child.type, "FrameTransformMatrix")) {
            Cursor m{*this, child};
            if (!m.Floats("matrix", out.matrix, 16))
                return false;
        } else if (SameName(child.type, "Mesh")) {
            out.meshes.emplace_back();
            if (!ReadMesh(child, out.meshes.back()))
                return false;
        } else if (SameName(child.type, "Frame")) {
            out.children.emplace_back();
            if (!ReadFrame(child, out.children.back()))
                return false;
        }
    }
    return true;
}

// Collects the key lists of one animation. The frame it drives is given by a reference child,
// taken by name only and not looked up here, so it may name a frame that does not exist.
bool Parser::ReadAnimation(const Node& node, XFileAnimation& out)
{
    for (const Node& child : node.children) {
        if (child.reference) {
            out.frameName = child.name;
            continue;
        }
        if (!SameName(child.type, "AnimationKey"))
            continue;
        Cursor k{*this, child};
        XFileKeys keys;
        DWORD count = 0;
        // The key size is not known until the type has been examined, so the count is first tested
        // with the two values each key must have, its time and its value count.
        if (!k.Dword("key type", keys.type) || !k.Count("key count", count, 2))
            return false;
        DWORD each = 0;
        switch (keys.type) {
        case XFileKeyRotation:
            each = 4;
            break;
        case XFileKeyScale:
        case XFileKeyPosition:
            each = 3;
            break;
        case XFileKeyMatrix:
            each = 16;
            break;
        default:
            return Fail(child.line, "AnimationKey: unknown key type %u", keys.type);
        }
        // The full test, made before the arrays are sized: a rotation key takes 2 + 4 values, so
        // 10 keys need 60.
        if ((uint64_t)count * (2 + each) > k.Left())
            return Fail(child.line, "AnimationKey: %u keys exceed the values given", count);
        keys.times.resize(count);
        keys.values.resize((size_t)count * each);
        for (DWORD i = 0; i < count; ++i) {
            DWORD given = 0;
            if (!k.Dword("key time", keys.times[i]) || !k.Dword("value count", given))
                return false;
            // The file repeats the value count in each key. A differing one would put all the
            // reads after it out of step.
            if (given != each)
                return Fail(child.line, "AnimationKey: key %u has %u values, type %u takes %u", i, given,
                            keys.type, each);
            // Times may repeat but not decrease, so the finished list is sorted by time.
            if (i > 0 && keys.times[i] < keys.times[i - 1])
                return Fail(child.line, "AnimationKey: key %u goes back in time", i);
            if (!k.Floats("key value", &keys.values[(size_t)i * each], (int)each))
                return false;
        }
        out.keys.push_back(std::move(keys));
    }
    return true;
}

bool Parser::ReadAnimationSet(const Node& node, XFileAnimationSet& out)
{
    out.name = node.name;
    for (const Node& child : node.children) {
        if (child.reference || !SameName(child.type, "Animation"))
            continue;
        out.animations.emplace_back();
        if (!ReadAnimation(child, out.animations.back()))
            return false;
    }
    return true;
}

// Runs in two phases: first the whole file becomes a list of top-level nodes, then the nodes are
// interpreted. The header is four 4-byte fields: magic, version, format and float size. The
// version is not examined.
bool Parser::ParseFile(XFileDocument& document)
{
    if (end - at < 16 || std::memcmp(at, "xof ", 4) != 0)
        return Fail(1, "not an .x file");
    const bool text = std::memcmp(at + 8, "txt ", 4) == 0 || std::memcmp(at + 8, "tzip", 4) == 0;
    const bool compressed = std::memcmp(at + 8, "tzip", 4) == 0 || std::memcmp(at + 8, "bzip", 4) == 0;
    if (!text && !compressed && std::memcmp(at + 8, "bin ", 4) != 0)
        return Fail(1, "unknown .x format \"%.4s\"", at + 8);
    if (std::memcmp(at + 12, "0064", 4) == 0)
        floatSize = 8;
    else if (std::memcmp(at + 12, "0032", 4) != 0)
        return Fail(1, "unknown .x float size \"%.4s\"", at + 12);
    at += 16;
    if (compressed) {
        if (!Inflate(at, (size_t)(end - at)))
            return false;
        at = inflated.data();
        end = at + inflated.size();
    }
    start = at;
    binary = !text;
    templates = &document.templates;

    // Complete before any address into it is taken. namedMeshes and placedMeshes hold pointers to
    // its elements, and a later push_back could move them.
    std::vector<Node> top;
    for (;;) {
        Token token = Next();
        if (token.kind == TokenEnd)
            break;
        if (token.kind == TokenBad)
            return false;
        if (token.kind != TokenName)
            return Fail(Where(), "expected a template or a data object");
        if (TokenIs(token, "template")) {
            document.templates.emplace_back();
            if (!ReadTemplate(document.templates.back()))
                return false;
            continue;
        }
        Node node;
        if (!ParseObject(token, node, 1))
            return false;
        top.push_back(std::move(node));
    }

    // Names are gathered in a pass of their own, so a frame may refer to a mesh or material that
    // stands after it. When a name occurs twice, the last material wins but the first mesh does.
    for (const Node& node : top) {
        if (SameName(node.type, "Material") && !node.name.empty()) {
            XFileMaterial material;
            if (!ReadMaterial(node, material))
                return false;
            namedMaterials[node.name] = material;
        } else if (SameName(node.type, "Mesh") && !node.name.empty()) {
            namedMeshes.emplace(node.name, &node);
        }
    }
    // Animations outside any set are gathered into one extra set without a name, which is added
    // after the named ones and only if it holds something.
    XFileAnimationSet loose;
    for (const Node& node : top) {
        if (SameName(node.type, "Frame")) {
            document.frames.emplace_back();
            if (!ReadFrame(node, document.frames.back()))
                return false;
        } else if (SameName(node.type, "AnimationSet")) {
            document.animationSets.emplace_back();
            if (!ReadAnimationSet(node, document.animationSets.back()))
                return false;
        } else if (SameName(node.type, "Animation")) {
            loose.animations.emplace_back();
            if (!ReadAnimation(node, loose.animations.back()))
                return false;
        } else if (SameName(node.type, "AnimTicksPerSecond")) {
            Cursor t{*this, node};
            if (!t.Dword("ticks per second", document.ticksPerSecond))
                return false;
            // Zero is refused because ticks are turned into seconds by dividing by this number.
            if (document.ticksPerSecond == 0)
                return Fail(node.line, "AnimTicksPerSecond: zero");
        }
    }
    if (!loose.animations.empty())
        document.animationSets.push_back(std::move(loose));
    // Meshes that no frame placed stand at the top, untransformed.
    for (const Node& node : top) {
        if (!SameName(node.type, "Mesh") || placedMeshes.count(&node))
            continue;
        document.meshes.emplace_back();
        if (!ReadMesh(node, document.meshes.back()))
            return false;
    }
    return true;
}

} // namespace

// Parses into a local document and moves it out only on success, so after a failure the caller
// holds an empty document and a reason, never a partial one. The input need only live for this
// call, as names and numbers are copied into the result.
bool XFileParse(const void* data, size_t size, XFileDocument& document, std::string& error)
{
    document = XFileDocument{};
    error.clear();
    if (!data) {
        error = "no data";
        return false;
    }
    const char* begin = static_cast<const char*>(data);
    Parser parser(begin, begin + size);
    XFileDocument made;
    if (!parser.ParseFile(made)) {
        // The fallback covers a failure that left no message, so that error is never empty when
        // false is returned.
        error = parser.error.empty() ? "malformed .x file" : parser.error;
        return false;
    }
    document = std::move(made);
    return true;
}
