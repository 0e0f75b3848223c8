/*
 * Turns messages into little-endian bytes and back. The Put functions append to a buffer, and
 * Parser reads the same layout, with one failed read making the later ones fail too. Frame puts a
 * length and a kind before a body, and Reader cuts the frames out of a stream that arrives in
 * pieces of any size. On top sit the messages for joining and a keyed hash that shows knowledge of
 * the password without sending it.
 */
#include "platform/dplay/dplayWire.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace DplayWire {

void PutU16(Bytes& out, WORD value)
{
    out.push_back((BYTE)value);
    out.push_back((BYTE)(value >> 8));
}

void PutU32(Bytes& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((BYTE)(value >> (8 * i)));
}

void PutGuid(Bytes& out, const GUID& guid)
{
    PutU32(out, guid.Data1);
    PutU16(out, guid.Data2);
    PutU16(out, guid.Data3);
    out.insert(out.end(), guid.Data4, guid.Data4 + 8);
}

void PutText(Bytes& out, const std::u16string& text)
{
    // The count is in UTF-16 units, not bytes, and is capped like the loop below: of 70000 units,
    // 65535 are announced and written.
    PutU16(out, (WORD)std::min<size_t>(text.size(), 0xFFFF));
    for (size_t i = 0; i < text.size() && i < 0xFFFF; ++i)
        PutU16(out, (WORD)text[i]);
}

void PutBytes(Bytes& out, const void* data, size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (size)
        out.insert(out.end(), bytes, bytes + size);
}

bool Parser::Take(void* out, size_t size)
{
    // Clearing ok makes the failure stick, so a caller may chain reads and test only the last. The
    // output stays untouched.
    if (!ok || left < size)
        return ok = false;
    memcpy(out, at, size);
    at += size;
    left -= size;
    return true;
}

bool Parser::U16(WORD& value)
{
    BYTE b[2];
    if (!Take(b, 2))
        return false;
    value = (WORD)(b[0] | (b[1] << 8));
    return true;
}

bool Parser::U32(DWORD& value)
{
    BYTE b[4];
    if (!Take(b, 4))
        return false;
    value = (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
    return true;
}

bool Parser::Guid(GUID& guid)
{
    return U32(guid.Data1) && U16(guid.Data2) && U16(guid.Data3) && Take(guid.Data4, 8);
}

bool Parser::Text(std::u16string& text, size_t maxUnits)
{
    WORD units = 0;
    if (!U16(units))
        return false;
    // Checked before the units are read, so an oversized count costs no memory.
    if (units > maxUnits)
        return ok = false;
    text.clear();
    for (WORD i = 0; i < units; ++i) {
        WORD unit = 0;
        if (!U16(unit))
            return false;
        text.push_back((char16_t)unit);
    }
    return true;
}

const BYTE* Parser::Rest(size_t& size) const
{
    size = ok ? left : 0;
    return at;
}

Bytes Frame(Kind kind, const Bytes& body)
{
    Bytes frame;
    frame.reserve(5 + body.size());
    // The length covers the kind byte and the body but not itself: a 20-byte body gives 21, and 25
    // bytes in all.
    PutU32(frame, (DWORD)(1 + body.size()));
    frame.push_back(kind);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

bool Reader::Feed(const BYTE* bytes, size_t size, const Deliver& deliver)
{
    size_t at = 0;
    while (!broken && at < size) {
        if (!haveLength) {
            header[headerBytes++] = bytes[at++];
            if (headerBytes < 4)
                continue;
            headerBytes = 0;
            expected = (DWORD)header[0] | ((DWORD)header[1] << 8) | ((DWORD)header[2] << 16) | ((DWORD)header[3] << 24);
            // A length of 0 would leave no kind byte for whole[0] below, and the upper limit
            // bounds what a peer can make body hold. Once broken, the reader takes nothing more.
            if (expected == 0 || expected > kMaxFrame) {
                broken = true;
                break;
            }
            haveLength = true;
            body.clear();
        }
        // With 21 expected, 10 collected and 50 bytes left in the input, this takes 11 and leaves
        // 39 for the next frame.
        size_t take = std::min(size - at, (size_t)expected - body.size());
        body.insert(body.end(), bytes + at, bytes + at + take);
        at += take;
        if (body.size() < expected)
            break;
        haveLength = false;
        Bytes whole;
        whole.swap(body);
        // A false from deliver drops the rest of this input but still returns true, which is why
        // ReadLink keeps its own flag.
        if (!deliver((Kind)whole[0], whole.data() + 1, whole.size() - 1))
            break;
    }
    return !broken;
}

Bytes EncodeHello(const HelloMessage& hello)
{
    Bytes body;
    PutU32(body, kMagic);
    PutGuid(body, hello.application);
    return body;
}

bool DecodeHello(const BYTE* body, size_t size, HelloMessage& hello)
{
    Parser parser(body, size);
    DWORD magic = 0;
    if (!parser.U32(magic) || magic != kMagic || !parser.Guid(hello.application))
        return false;
    size_t rest = 0;
    parser.Rest(rest);
    return rest == 0;
}

bool NewChallenge(ChallengeBytes& challenge)
{
    if (sodium_init() < 0)
        return false;
    randombytes_buf(challenge.data(), challenge.size());
    return true;
}

Proof ProvePassword(const std::u16string& password, const ChallengeBytes& challenge, const GUID& application)
{
    // The key is the password's hash, the message says what is proved, for which session and
    // against which challenge.
    Bytes text;
    PutText(text, password);
    BYTE key[crypto_generichash_KEYBYTES];
    crypto_generichash(key, sizeof(key), text.data(), text.size(), nullptr, 0);
    static const char purpose[] = "VEY session password";
    // sizeof counts the closing zero byte, so 21 bytes come before the GUID and the challenge.
    // Both sides must build exactly these bytes or the proofs differ.
    Bytes message(purpose, purpose + sizeof(purpose));
    PutGuid(message, application);
    message.insert(message.end(), challenge.begin(), challenge.end());
    Proof proof{};
    crypto_generichash(proof.data(), proof.size(), message.data(), message.size(), key, sizeof(key));
    // sodium_memzero is not optimised away, as a plain memset on a buffer about to die may be.
    sodium_memzero(key, sizeof(key));
    sodium_memzero(text.data(), text.size());
    return proof;
}

bool SameProof(const Proof& a, const Proof& b)
{
    // Compares in constant time, so the duration does not tell how many bytes matched.
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

Bytes EncodeAnswer(const AnswerMessage& answer)
{
    Bytes body;
    PutBytes(body, answer.proof.data(), answer.proof.size());
    PutU32(body, (DWORD)answer.userData.size());
    PutBytes(body, answer.userData.data(), answer.userData.size());
    return body;
}

bool DecodeAnswer(const BYTE* body, size_t size, AnswerMessage& answer)
{
    // Comes first because the copy reads kProofSize bytes and the subtraction below would wrap on
    // a shorter body.
    if (size < kProofSize)
        return false;
    memcpy(answer.proof.data(), body, kProofSize);
    Parser after(body + kProofSize, size - kProofSize);
    DWORD userSize = 0;
    if (!after.U32(userSize))
        return false;
    size_t rest = 0;
    const BYTE* data = after.Rest(rest);
    // Refuses both cut-off user data and extra bytes behind it.
    if (rest != userSize)
        return false;
    answer.userData.assign(data, data + rest);
    return true;
}

bool DecodeChallenge(const BYTE* body, size_t size, ChallengeBytes& challenge)
{
    if (size != kChallengeSize)
        return false;
    memcpy(challenge.data(), body, kChallengeSize);
    return true;
}

} // namespace DplayWire
