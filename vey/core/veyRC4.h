#pragma once
// The RC4 stream cipher; enciphering and deciphering are the same operation.
#include <string>

namespace VEY {

// Replaces `data` by data XOR the key stream of `key`. False, data untouched, for an empty key.
bool RC4Crypt(std::string& data, const std::string& key);

} // namespace VEY
