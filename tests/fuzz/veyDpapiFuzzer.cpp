// The stored password's opening on arbitrary bytes: a blob that was not sealed under this
// user's key never opens, a sealed one opens to what went in, and any change to it is refused.
#include "tests/fuzz/veyFuzzFiles.h"
#include "platform/dpapi/dpapi.h"
#include "platform/win32/winError.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

DATA_BLOB Blob(const uint8_t* data, size_t size)
{
    return DATA_BLOB{(DWORD)size, const_cast<BYTE*>(data)};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The user's key lives in a folder of this run, never in the real user's.
    setenv("XDG_CONFIG_HOME", VEY::Fuzz::OwnFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As it is: only the bytes of a real blob open, and the search cannot forge one.
    DATA_BLOB in = Blob(data, size);
    DATA_BLOB out{};
    if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        std::abort();

    // The first byte picks the entropy's length, the rest is sealed and opened again.
    size_t entropyLength = size ? data[0] % 17 : 0;
    if (entropyLength + 1 > size)
        entropyLength = 0;
    DATA_BLOB entropy = Blob(data + 1, entropyLength);
    size_t skip = size ? 1 + entropyLength : 0;
    DATA_BLOB plain = Blob(data + skip, size - skip);
    DATA_BLOB sealed{};
    if (!CryptProtectData(&plain, u"fuzz", entropyLength ? &entropy : nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        std::abort();
    LPWSTR description = nullptr;
    if (!CryptUnprotectData(&sealed, &description, entropyLength ? &entropy : nullptr, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out) ||
        out.cbData != plain.cbData || (plain.cbData && std::memcmp(out.pbData, plain.pbData, plain.cbData) != 0))
        std::abort();
    LocalFree(out.pbData);

    // One changed byte, chosen by the input, or a cut: never opens.
    std::vector<BYTE> damaged(sealed.pbData, sealed.pbData + sealed.cbData);
    size_t at = size > 1 ? (data[size - 1] * 131u + data[size / 2]) % damaged.size() : 0;
    damaged[at] ^= (BYTE)(size ? data[size - 1] | 1 : 1);
    DATA_BLOB changed = Blob(damaged.data(), damaged.size());
    if (CryptUnprotectData(&changed, nullptr, entropyLength ? &entropy : nullptr, nullptr, nullptr,
                           CRYPTPROTECT_UI_FORBIDDEN, &out))
        std::abort();
    DATA_BLOB cut = Blob(sealed.pbData, sealed.cbData - 1);
    if (CryptUnprotectData(&cut, nullptr, entropyLength ? &entropy : nullptr, nullptr, nullptr,
                           CRYPTPROTECT_UI_FORBIDDEN, &out))
        std::abort();
    LocalFree(sealed.pbData);
    return 0;
}
