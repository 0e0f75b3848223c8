/*
 * Applies the RC4 key stream to a string in place: the key first permutes a 256-byte state, which
 * then yields one key byte per data byte.
 */
#include "vey/core/veyRC4.h"

#include <utility>

namespace VEY {

bool RC4Crypt(std::string& data, const std::string& key)
{
    if (key.empty())
        return false;
    unsigned char state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = (unsigned char)i;
    unsigned j = 0;
    for (size_t i = 0; i < 256; ++i) {
        // The modulo repeats a short key across the 256 steps.
        j = (j + state[i] + (unsigned char)key[i % key.size()]) & 0xFF;
        std::swap(state[i], state[j]);
    }
    unsigned i = 0;
    j = 0;
    for (char& c : data) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        c = (char)((unsigned char)c ^ state[(state[i] + state[j]) & 0xFF]);
    }
    return true;
}

} // namespace VEY
