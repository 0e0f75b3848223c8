#pragma once
// Data protection for the current user: bytes sealed so that only the same user can open
// them again. Sealed under a random key of the user's own (kept in the user's configuration
// folder, readable by the user alone) with an authenticated cipher, so a blob made under
// another key, or changed, does not open.
#include "platform/win32/winTypes.h"

#include <string>

typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};

struct CRYPTPROTECT_PROMPTSTRUCT;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;

// Seals dataIn into dataOut, whose bytes the caller frees with LocalFree. The description
// is not kept; optionalEntropy, when given, must be given again to open the blob. FALSE,
// with GetLastError set and one line on stderr, when the user's key cannot be made or read.
BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* optionalEntropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);

// Opens a blob of CryptProtectData into dataOut (freed with LocalFree). description, when
// asked for, receives null. FALSE for a blob that is not one, was made under another key or
// entropy, or was changed.
BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* optionalEntropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);

// Where the user's key is kept: $XDG_CONFIG_HOME, else ~/.config, then "vey/userkey".
// Empty when no home folder is known.
std::string DpapiKeyFileName();
