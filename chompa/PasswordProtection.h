#pragma once
// The stored form of the score-server password: the bytes protected for the current user
// (CryptProtectData), written as Base64, short enough for the configuration reader.
#include <string>

// The longest value the configuration reader returns whole.
constexpr size_t kMaxStoredPasswordLength = 253;

// False, stored untouched and a reason in error, when the password cannot be protected or
// its protected form would be too long to read back.
bool ProtectPassword(const std::string& plain, std::string& stored, std::string& error);

// The password from its stored form. A value that does not unprotect but is the Base64 of a
// printable password (as older files hold it) is taken as that; anything else (protected for
// another user, damaged, not Base64) gives false, an empty password and a reason.
bool UnprotectPassword(const std::string& stored, std::string& plain, std::string& error);
