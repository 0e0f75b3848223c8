#include "vey/Updater/UpdateUnpack.h"
#include "vey/core/veyBase64.h"

#include <zlib.h>

#include <new>
#include <stdexcept>

namespace VEY {

bool ReserveUnpackBuffer(std::vector<unsigned char>& buffer, size_t size)
{
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        return false;
    } catch (const std::length_error&) {
        buffer.clear();
        return false;
    }
}

UnpackResult UnpackFile(const std::string& reply, uint32_t size, std::vector<unsigned char>& bytes, int& zlibCode,
                        UnpackReserve reserve)
{
    bytes.clear();
    zlibCode = Z_OK;
    std::string packed = Base64Decode(reply);
    if (!reserve(bytes, size) || bytes.size() < size) {
        bytes.clear();
        return UnpackResult::NoMemory;
    }
    // zlib wants somewhere to write even when nothing is expected; given no room at all it
    // takes a one-byte stream as complete, so the byte of room shows a stream that has one.
    unsigned char none = 0;
    uLongf length = size > 0 ? size : 1;
    zlibCode = uncompress(size > 0 ? bytes.data() : &none, &length,
                          reinterpret_cast<const Bytef*>(packed.data()), (uLong)packed.size());
    if (zlibCode == Z_OK && length > size)
        zlibCode = Z_BUF_ERROR;
    if (zlibCode != Z_OK) {
        bytes.clear();
        return UnpackResult::ZlibError;
    }
    bytes.resize(length);
    return UnpackResult::Unpacked;
}

size_t PackedReplyLimit(uint32_t size)
{
    size_t base64 = ((size_t)compressBound(size) + 2) / 3 * 4;
    return base64 + base64 / 16 + 4096;
}

const char* ZlibErrorName(int code)
{
    switch (code) {
    case Z_BUF_ERROR: return "Z_BUF_ERROR";
    case Z_MEM_ERROR: return "Z_MEM_ERROR";
    case Z_DATA_ERROR: return "Z_DATA_ERROR";
    default: return "";
    }
}

} // namespace VEY
