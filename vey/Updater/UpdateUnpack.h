#pragma once
// A downloaded file as the update server sends it: the Base64 text of a zlib stream.
#include <cstdint>
#include <string>
#include <vector>

namespace VEY {

enum class UnpackResult {
    Unpacked,
    NoMemory, // the buffer for the listed size could not be had
    ZlibError, // the stream is damaged, truncated or larger than the listed size
};

// Reserves `size` bytes in the buffer; false when they cannot be had.
typedef bool (*UnpackReserve)(std::vector<unsigned char>& buffer, size_t size);
bool ReserveUnpackBuffer(std::vector<unsigned char>& buffer, size_t size);

// Decodes the reply and inflates it into at most `size` bytes; `bytes` then holds what the
// stream gave, and zlibCode zlib's result.
UnpackResult UnpackFile(const std::string& reply, uint32_t size, std::vector<unsigned char>& bytes, int& zlibCode,
                        UnpackReserve reserve = ReserveUnpackBuffer);

// The longest reply that can carry a file of `size` bytes: Base64 of zlib's worst case, with
// room for line breaks.
size_t PackedReplyLimit(uint32_t size);

// "Z_BUF_ERROR", "Z_MEM_ERROR", "Z_DATA_ERROR", or "" for any other code.
const char* ZlibErrorName(int code);

} // namespace VEY
