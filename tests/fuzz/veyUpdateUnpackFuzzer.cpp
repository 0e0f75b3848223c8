// Unpacking a downloaded file on arbitrary replies: never more than the listed size comes
// out, and a packed file of the listed size unpacks to exactly its bytes.
#include "vey/Updater/UpdateUnpack.h"
#include "vey/core/veyBase64.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace VEY;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// What the server sends for these bytes.
std::string Packed(const uint8_t* data, size_t size)
{
    uLongf length = compressBound((uLong)size);
    std::vector<Bytef> packed(length);
    Check(compress(packed.data(), &length, data, (uLong)size) == Z_OK);
    return Base64Encode(packed.data(), length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes give the listed size (kept small so that a run stays fast).
    uint32_t listed = size >= 2 ? (uint32_t)(data[0] | data[1] << 8) : 0;
    const std::string reply(reinterpret_cast<const char*>(data) + (size >= 2 ? 2 : 0), size >= 2 ? size - 2 : 0);
    std::vector<unsigned char> bytes;
    int code = 0;
    UnpackResult result = UnpackFile(reply, listed, bytes, code);
    Check(result != UnpackResult::NoMemory);
    if (result == UnpackResult::Unpacked)
        Check(bytes.size() <= listed && code == Z_OK);
    else
        Check(bytes.empty());
    ZlibErrorName(code);

    // The whole input as a file: unpacks to itself, and not at all under a smaller size.
    const std::string packed = Packed(data, size);
    Check(UnpackFile(packed, (uint32_t)size, bytes, code) == UnpackResult::Unpacked);
    Check(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));
    if (size > 0)
        Check(UnpackFile(packed, (uint32_t)size - 1, bytes, code) == UnpackResult::ZlibError && bytes.empty());
    return 0;
}
