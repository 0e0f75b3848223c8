/*
 * Turns a password into text bound to the current Windows user and back, through DPAPI and Base64.
 * Both directions take an empty string as no password and succeed without calling DPAPI. Reading
 * checks the Base64 form first, then tries to unprotect, and only after that considers the bytes
 * as readable text.
 */
#include "chompa/PasswordProtection.h"

#include "platform/dpapi/dpapi.h"
#include "platform/win32/winError.h"
#include "vey/core/veyBase64.h"

namespace {

bool IsWholeBase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            ++padding;
            continue;
        }
        // Once a '=' has been seen any other character fails, so padding can stand only at the
        // end.
        if (padding != 0 || !VEY::IsBase64Char(text[i]))
            return false;
    }
    return padding <= 2;
}

bool IsPrintable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace

bool ProtectPassword(const std::string& plain, std::string& stored, std::string& error)
{
    if (plain.empty()) {
        stored.clear();
        return true;
    }
    DATA_BLOB in{(DWORD)plain.size(), (BYTE*)plain.data()};
    DATA_BLOB out{};
    // With the UI_FORBIDDEN flag the call fails instead of showing a prompt.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        error = "The password could not be protected for this user; it was not saved.";
        return false;
    }
    std::string text = VEY::Base64Encode(out.pbData, out.cbData);
    // DPAPI allocates the output and leaves it to the caller to free, which must happen before the
    // length check can return.
    LocalFree(out.pbData);
    // Base64 comes in groups of four, so at most 252 characters pass, which hold 189 protected
    // bytes.
    if (text.size() > kMaxStoredPasswordLength) {
        error = "The password is too long to be saved.";
        return false;
    }
    stored = text;
    return true;
}

bool UnprotectPassword(const std::string& stored, std::string& plain, std::string& error)
{
    plain.clear();
    if (stored.empty())
        return true;
    if (!IsWholeBase64(stored)) {
        error = "The saved password is damaged; please type it again.";
        return false;
    }
    std::string bytes = VEY::Base64Decode(stored);
    DATA_BLOB in{(DWORD)bytes.size(), (BYTE*)bytes.data()};
    DATA_BLOB out{};
    if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        plain.assign((const char*)out.pbData, out.cbData);
        LocalFree(out.pbData);
        return true;
    }
    // A protected value is binary; a readable one is a password saved before protection.
    if (!bytes.empty() && IsPrintable(bytes)) {
        plain = bytes;
        return true;
    }
    error = "The saved password was protected for another user or is damaged; please type it again.";
    return false;
}
