/*
 * Packs and unpacks byte runs in memory and in files. Scan splits plain data into literals and
 * runs, and Walk splits packed data the same way; both hand each item to callbacks, so the size
 * functions count exactly what the coders would write. The file functions read everything into
 * memory, run a coder over it and write the result back.
 */
#include "vey/core/veyRunLength.h"

#include "vey/core/veyFiles.h"

namespace VEY {

namespace {

constexpr BYTE kRunMark = 0xFF;
constexpr size_t kMinimumRun = 3;
// The count is stored in one byte, so 300 equal bytes become a run of 255 and one of 45.
constexpr size_t kMaximumRun = 255;

// Needs at < length; the result is at least 1, which keeps Scan moving forward.
size_t RunAt(const BYTE* data, size_t length, size_t at)
{
    size_t run = 1;
    while (run < kMaximumRun && at + run < length && data[at + run] == data[at])
        ++run;
    return run;
}

// Calls emitLiteral(byte) or emitRun(value, count) for each item of the packed form.
template <typename Literal, typename Run>
void Scan(const BYTE* data, size_t length, Literal emitLiteral, Run emitRun)
{
    size_t at = 0;
    while (at < length) {
        size_t run = RunAt(data, length, at);
        // The mark byte is emitted as a run however short, so a literal can never be taken for a
        // mark. The bytes 41 41 41 41 42 FF pack to FF 41 04 42 FF FF 01.
        if (run >= kMinimumRun || data[at] == kRunMark) {
            emitRun(data[at], run);
            at += run;
        } else {
            // A pair of equal bytes goes out as two literals, one per pass, since a run would take
            // three bytes.
            emitLiteral(data[at]);
            ++at;
        }
    }
}

std::vector<BYTE> Pack(const BYTE* data, size_t length)
{
    std::vector<BYTE> out;
    Scan(data, length, [&](BYTE literal) { out.push_back(literal); },
         [&](BYTE value, size_t count) {
             out.push_back(kRunMark);
             out.push_back(value);
             out.push_back(static_cast<BYTE>(count));
         });
    return out;
}

template <typename Literal, typename Run>
void Walk(const BYTE* packed, size_t length, Literal onLiteral, Run onRun)
{
    for (size_t at = 0; at < length;) {
        if (packed[at] != kRunMark) {
            onLiteral(packed[at]);
            ++at;
        } else if (at + 2 < length) {
            // A count of 0 is accepted and produces nothing.
            onRun(packed[at + 1], packed[at + 2]);
            at += 3;
        } else {
            break;
        }
    }
}

std::vector<BYTE> Unpack(const BYTE* packed, size_t length)
{
    std::vector<BYTE> out;
    Walk(packed, length, [&](BYTE literal) { out.push_back(literal); },
         [&](BYTE value, BYTE count) { out.insert(out.end(), count, value); });
    return out;
}

using Coder = std::vector<BYTE> (*)(const BYTE*, size_t);

bool CodeFileInPlace(const char* name, Coder coder)
{
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(name, bytes))
        return false;
    // Without this test RLEPack and RLEUnpack would return an empty vector for so short a file,
    // and its content would be replaced by nothing.
    if (bytes.size() < kMinimumRun)
        return true;
    std::vector<BYTE> coded = coder(bytes.data(), bytes.size());
    return WriteWholeFile(name, coded.data(), (DWORD)coded.size());
}

bool CodeFile(const char* source, const char* destination, Coder coder)
{
    std::vector<BYTE> bytes;
    if (!destination || !*destination || !ReadWholeFile(source, bytes))
        return false;
    std::vector<BYTE> coded = coder(bytes.data(), bytes.size());
    return WriteWholeFile(destination, coded.data(), (DWORD)coded.size());
}

} // namespace

size_t RLEPackedSize(const BYTE* data, size_t length)
{
    if (!data || length < kMinimumRun)
        return 0;
    size_t size = 0;
    Scan(data, length, [&](BYTE) { size += 1; }, [&](BYTE, size_t) { size += 3; });
    return size;
}

size_t RLEUnpackedSize(const BYTE* packed, size_t length)
{
    if (!packed || length < kMinimumRun)
        return 0;
    size_t size = 0;
    Walk(packed, length, [&](BYTE) { size += 1; }, [&](BYTE, BYTE count) { size += count; });
    return size;
}

std::vector<BYTE> RLEPack(const BYTE* data, size_t length)
{
    if (!data || length < kMinimumRun)
        return {};
    return Pack(data, length);
}

std::vector<BYTE> RLEUnpack(const BYTE* packed, size_t length)
{
    if (!packed || length < kMinimumRun)
        return {};
    return Unpack(packed, length);
}

bool RLEPackFile(const char* name)
{
    return CodeFileInPlace(name, RLEPack);
}

bool RLEUnpackFile(const char* name)
{
    return CodeFileInPlace(name, RLEUnpack);
}

bool RLEPackFile(const char* source, const char* destination)
{
    // Passes Pack itself, without RLEPack's length test, so a file holding a single FF becomes FF
    // FF 01.
    return CodeFile(source, destination, Pack);
}

bool RLEUnpackFile(const char* source, const char* destination)
{
    return CodeFile(source, destination, Unpack);
}

} // namespace VEY
