/*
 * Computes an MD5 digest piece by piece: update cuts its input into 64-byte blocks, transform
 * mixes each block into the four state words, and a remainder shorter than a block waits in
 * buffer. The calls go update as often as needed, then finalize, then hex_digest. finalize pads
 * the message through update itself, so the finalized flag may be set only at its end. After that,
 * init is what readies the object for another message.
 */
#include "vey/Updater/MD5.h"

#include <cstring>
#include <iostream>

namespace {

// Large reads: the digest is the same for any block size, and each read is a system call.
constexpr size_t kFileBlock = 64 * 1024;

uint32_t LoadLittleEndian(const unsigned char* bytes)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t word;
    // Copied rather than read through a cast pointer, because a block inside the caller's input
    // can start at any address.
    memcpy(&word, bytes, sizeof(word));
    return word;
#else
    return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
#endif
}

// Shifting puts the low byte first on any host: 0x67452301 is stored as 01 23 45 67.
void StoreLittleEndian(uint32_t word, unsigned char* bytes)
{
    bytes[0] = (unsigned char)word;
    bytes[1] = (unsigned char)(word >> 8);
    bytes[2] = (unsigned char)(word >> 16);
    bytes[3] = (unsigned char)(word >> 24);
}

// n must lie between 1 and 31, since a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Round functions in forms that need one operation fewer than the textbook ones; G is
// written out in its step below.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Expands to two statements without braces, so it cannot be the sole body of an if or a loop. The
// last semicolon comes from the place of use.
#define MD5_STEP(f, a, b, c, d, x, s, t) \
    a += f(b, c, d) + (x) + (uint32_t)(t); \
    a = RotateLeft(a, s) + b

// G's two terms share no bits, so they can be added one at a time: the term without b starts
// before the previous step has finished.
#define MD5_STEP_G(a, b, c, d, x, s, t) \
    a += (x) + (uint32_t)(t) + (c & ~d); \
    a += b & d; \
    a = RotateLeft(a, s) + b

} // namespace

MD5::MD5()
{
    init();
}

// The constructor's work is all here, so calling it again drops any message in progress and makes
// a finished object usable again.
void MD5::init()
{
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    count[0] = 0;
    count[1] = 0;
    memset(buffer, 0, sizeof(buffer));
    memset(digest, 0, sizeof(digest));
    finalized = false;
}

// buffer holds fewer than 64 bytes between calls, and their number is not stored but worked out
// from the bit count. Splitting the same input differently over several calls therefore gives the
// same digest.
void MD5::update(const unsigned char* input, uint32_t length)
{
    if (finalized) {
        std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
        return;
    }
    if (length == 0)
        return;
    // Bits to bytes, then the position within a block: after 70 bytes count[0] is 560, 560 >> 3 is
    // 70, and 70 & 0x3f is 6.
    uint32_t index = (count[0] >> 3) & 0x3f;
    uint32_t bits = length << 3;
    count[0] += bits;
    // An unsigned sum smaller than what was added has wrapped, which means a carry into the high
    // word.
    if (count[0] < bits)
        ++count[1];
    // These are the three bits that length << 3 pushed out. For a length of 0x20000000, bits is 0
    // and this adds 1, together 2^32 bits.
    count[1] += length >> 29;

    uint32_t room = 64 - index;
    uint32_t done = 0;
    // With 50 bytes waiting and 100 arriving, room is 14: those complete the first block, bytes 14
    // to 77 are transformed straight from the input, and the last 22 go to the start of buffer.
    if (length >= room) {
        memcpy(buffer + index, input, room);
        transform(buffer);
        for (done = room; done + 63 < length; done += 64)
            transform(input + done);
        index = 0;
    }
    memcpy(buffer + index, input + done, length - done);
}

void MD5::update(FILE* file)
{
    if (!file) {
        std::cerr << "MD5::update:  No file to read!" << std::endl;
        return;
    }
    if (finalized) {
        std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
    } else {
        std::unique_ptr<unsigned char[]> block(new unsigned char[kFileBlock]);
        size_t got;
        while ((got = fread(block.get(), 1, kFileBlock, file)) > 0)
            update(block.get(), (uint32_t)got);
    }
    // Reached for a finished digest too, so the file is closed even when nothing was read from it.
    fclose(file);
}

void MD5::finalize()
{
    if (finalized) {
        std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
        return;
    }
    unsigned char bitCount[8];
    // Saved before the padding goes in, because update counts the padding bytes as well and the
    // message length must not include them.
    StoreLittleEndian(count[0], bitCount);
    StoreLittleEndian(count[1], bitCount + 4);

    // One 0x80 byte, then zeros up to 56 bytes modulo 64, then the bit count.
    static const unsigned char padding[64] = {0x80};
    uint32_t index = (count[0] >> 3) & 0x3f;
    // The 0x80 byte is needed even when 56 bytes or more are waiting; the count then no longer
    // fits and the padding runs into another block. Index 3 gives 53 bytes, index 60 gives 60, and
    // both end at position 56.
    uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    // Fills the block to exactly 64 bytes, so update runs the last transform and state is final
    // before it is copied into digest.
    update(bitCount, 8);

    for (int i = 0; i < 4; ++i)
        StoreLittleEndian(state[i], digest + 4 * i);
    memset(buffer, 0, sizeof(buffer));
    finalized = true;
}

std::unique_ptr<char[]> MD5::hex_digest() const
{
    if (!finalized) {
        std::cerr << "MD5::hex_digest:  Can't get digest if you haven't "
                  << "finalized the digest!" << std::endl;
        std::unique_ptr<char[]> empty(new char[1]);
        empty[0] = '\0';
        return empty;
    }
    static const char digits[] = "0123456789abcdef";
    // Two characters for each of the 16 bytes and the terminating zero. The high half comes first,
    // so 0xd4 reads "d4".
    std::unique_ptr<char[]> text(new char[33]);
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    text[32] = '\0';
    return text;
}

// Works on state alone and leaves count and buffer to update. The block may be buffer or part of
// the caller's input, and is only read.
void MD5::transform(const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittleEndian(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Instead of moving values between the variables, each step names them rotated by one place,
    // so the order of a, b, c and d in the arguments is part of the algorithm. This round takes
    // the words in order.
    MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

    // The word index starts at 1 and grows by 5 modulo 16: 1, 6, 11, 0, and so on.
    MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Here the index starts at 5 and grows by 3 modulo 16: 5, 8, 11, 14, 1.
    MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

    // Here the index starts at 0 and grows by 7 modulo 16: 0, 7, 14, 5.
    MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

    // Added to the old values rather than replacing them, which chains each block to the ones
    // before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
