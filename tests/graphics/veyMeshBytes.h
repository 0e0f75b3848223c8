/*
 * Appends values to a byte vector through chained calls, each returning the same object, and
 * patches or reads values at an offset in a finished vector. The wider writers are built on the
 * narrower ones, so the low byte comes first whatever the host's byte order.
 */
#pragma once
// Little-endian bytes put together by hand, for the expected contents of mesh files and
// for inputs made in the tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VEY {
namespace Test {

struct Bytes {
    std::vector<unsigned char> data;

    Bytes& u8(unsigned value)
    {
        data.push_back((unsigned char)value);
        return *this;
    }
    Bytes& u16(unsigned value)
    {
        u8(value & 0xFF);
        return u8((value >> 8) & 0xFF);
    }
    Bytes& u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        return u16(value >> 16);
    }
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    Bytes& f32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    Bytes& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // Zero-terminated.
    Bytes& cstr(const std::string& s)
    {
        text(s);
        return u8(0);
    }
    Bytes& add(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    size_t size() const { return data.size(); }
};

// Overwrites in place and never grows the vector; an offset past the end makes at() throw.
inline void PutU32At(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = (unsigned char)(value >> (8 * i));
}

inline uint32_t U32At(const std::vector<unsigned char>& bytes, size_t at)
{
    uint32_t value = 0;
    // The cast comes before the shift so that a top byte of 0x80 or more does not run into the
    // sign bit of an int.
    for (int i = 0; i < 4; ++i)
        value |= (uint32_t)bytes.at(at + i) << (8 * i);
    return value;
}

inline float F32At(const std::vector<unsigned char>& bytes, size_t at)
{
    uint32_t bits = U32At(bytes, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

} // namespace Test
} // namespace VEY
