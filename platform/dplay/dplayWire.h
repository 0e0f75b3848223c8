#pragma once
// The session layer's frames on TCP: a 32-bit little-endian length, then that many bytes,
// of which the first says what the frame is. Pure logic, for both ends and the tests.
#include "platform/dplay/dplay8.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace DplayWire {

// A client joins in four frames: Hello, Challenge, Answer, then Welcome or Reject. The
// password never crosses the wire: the answer is a keyed hash of the host's fresh challenge,
// so a recorded answer is no good for another connection.
enum Kind : BYTE {
    Hello = 1,     // client: magic, application
    Welcome = 2,   // host: the client's player id, the host's
    Reject = 3,    // host: the result that turned the client away
    Data = 4,      // sender id, the program's bytes
    Voice = 5,     // sender id, target id, a voice frame
    Terminate = 6, // host: the result, the program's bytes
    Challenge = 7, // host: kChallengeSize random bytes
    Answer = 8,    // client: the proof of the password, the connect data
};

constexpr DWORD kMagic = 0x38504456u;
// The longest frame either end takes; a peer that announces more is cut off.
constexpr DWORD kMaxFrame = 1u << 20;
// What one send of the program may carry, the frame's own header taken off.
constexpr DWORD kMaxPayload = kMaxFrame - 16;

typedef std::vector<BYTE> Bytes;

// Appending values to a frame's body.
void PutU16(Bytes& out, WORD value);
void PutU32(Bytes& out, DWORD value);
void PutGuid(Bytes& out, const GUID& guid);
void PutText(Bytes& out, const std::u16string& text);
void PutBytes(Bytes& out, const void* data, size_t size);

// Reading them back; every read checks what is left, and a failed read leaves the parser failed.
class Parser {
public:
    Parser(const BYTE* data, size_t size) : at(data), left(size) {}
    bool U16(WORD& value);
    bool U32(DWORD& value);
    bool Guid(GUID& guid);
    bool Text(std::u16string& text, size_t maxUnits);
    const BYTE* Rest(size_t& size) const;
    bool Ok() const { return ok; }

private:
    bool Take(void* out, size_t size);
    const BYTE* at;
    size_t left;
    bool ok = true;
};

// A whole frame: length, kind, body.
Bytes Frame(Kind kind, const Bytes& body);

class Reader {
public:
    // kind, body, body size; return false to stop.
    typedef std::function<bool(Kind, const BYTE*, size_t)> Deliver;
    // False once a frame is empty or longer than kMaxFrame: the stream cannot be trusted.
    bool Feed(const BYTE* bytes, size_t size, const Deliver& deliver);

private:
    BYTE header[4] = {};
    int headerBytes = 0;
    bool haveLength = false;
    DWORD expected = 0;
    Bytes body;
    bool broken = false;
};

struct HelloMessage {
    GUID application{};
};
Bytes EncodeHello(const HelloMessage& hello);
bool DecodeHello(const BYTE* body, size_t size, HelloMessage& hello);

constexpr size_t kChallengeSize = 32;
constexpr size_t kProofSize = 32;
typedef std::array<BYTE, kChallengeSize> ChallengeBytes;
typedef std::array<BYTE, kProofSize> Proof;

// Fresh random bytes for one connection; false when no randomness could be had.
bool NewChallenge(ChallengeBytes& challenge);
// What knows the password shows for this challenge of this application's session; a session
// without a password is proved with the empty one.
Proof ProvePassword(const std::u16string& password, const ChallengeBytes& challenge, const GUID& application);
// In time that does not depend on where they differ.
bool SameProof(const Proof& a, const Proof& b);

struct AnswerMessage {
    Proof proof{};
    Bytes userData;
};
Bytes EncodeAnswer(const AnswerMessage& answer);
bool DecodeAnswer(const BYTE* body, size_t size, AnswerMessage& answer);
bool DecodeChallenge(const BYTE* body, size_t size, ChallengeBytes& challenge);

} // namespace DplayWire
