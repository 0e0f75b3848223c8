/*
 * Loads the per-deployment values from the configuration file and builds service addresses from
 * them. Load copies the address texts, decodes the upload secret from hexadecimal text to bytes
 * and range-checks the checksum mask. Problems are gathered in one error text rather than ending
 * the load, and the result is true only when that text stays empty.
 */
#include "vey/core/veyDeploymentSettings.h"

#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyIniFile.h"

#include <vector>

namespace VEY {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void Wipe(void* data, size_t size)
{
    // Writing through volatile keeps the compiler from dropping the loop as a store to memory that
    // is not read again.
    volatile BYTE* bytes = static_cast<volatile BYTE*>(data);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

void AddError(std::string& error, const std::string& text)
{
    if (!error.empty())
        error += "; ";
    error += text;
}

} // namespace

veyDeploymentSettings::veyDeploymentSettings()
    : uploadSecret{}, hasUploadSecret(false), checksumMask(0)
{
}

veyDeploymentSettings::~veyDeploymentSettings()
{
    Wipe(uploadSecret.data(), uploadSecret.size());
}

bool veyDeploymentSettings::Load(const veyIniFile& ini)
{
    namespace Keys = ConfigKeys::Deployment;
    error.clear();
    ini.GetString(updateServer, Keys::UpdateServer);
    ini.GetString(scoreServer, Keys::ScoreServer);
    ini.GetString(scoreSite, Keys::ScoreSite);
    ini.GetString(makerSite, Keys::MakerSite);
    ini.GetString(homePage, Keys::HomePage);

    // The old secret goes first, so a repeated Load cannot leave it behind when the new value is
    // absent or malformed.
    Wipe(uploadSecret.data(), uploadSecret.size());
    hasUploadSecret = false;
    std::vector<char> hex(Keys::UploadSecret.bufferSize, '\0');
    ini.GetString(hex.data(), static_cast<DWORD>(hex.size()), Keys::UploadSecret.section, Keys::UploadSecret.name,
                  Keys::UploadSecret.defaultValue);
    size_t digits = 0;
    // The count also stops at the buffer's end, in case no terminator is found.
    while (digits < hex.size() && hex[digits])
        ++digits;
    if (digits == 2 * kUploadSecretSize) {
        bool valid = true;
        for (size_t i = 0; i < kUploadSecretSize && valid; ++i) {
            int high = HexValue(hex[2 * i]);
            int low = HexValue(hex[2 * i + 1]);
            valid = high >= 0 && low >= 0;
            // Two digits make one byte, the high half first: "3F" gives (3 << 4) | 15 = 63.
            uploadSecret[i] = static_cast<BYTE>(valid ? (high << 4) | low : 0);
        }
        hasUploadSecret = valid;
        if (!valid) {
            // Bytes decoded before the bad digit are cleared too, so no partial secret remains.
            Wipe(uploadSecret.data(), uploadSecret.size());
            AddError(error, "UploadSecret holds a character that is not a hexadecimal digit");
        }
    } else if (digits != 0) {
        AddError(error, "UploadSecret must be 480 hexadecimal digits, found " + std::to_string(digits) + " characters");
    }
    Wipe(hex.data(), hex.size());

    INT mask = ini.GetInt(Keys::ChecksumMask);
    checksumMask = static_cast<DWORD>(mask);
    if (mask < 0 || mask > 0x7FFF)
        AddError(error, "ChecksumMask must be a 15-bit number (0 to 32767)");
    return error.empty();
}

std::string JoinAddress(const std::string& base, const std::string& script)
{
    if (base.empty())
        return std::string();
    size_t baseEnd = base.size();
    while (baseEnd > 0 && base[baseEnd - 1] == '/')
        --baseEnd;
    size_t scriptStart = 0;
    while (scriptStart < script.size() && script[scriptStart] == '/')
        ++scriptStart;
    // Slashes are cut from both sides of the joint before one is put back: "base//" and "/run"
    // give "base/run".
    return base.substr(0, baseEnd) + "/" + script.substr(scriptStart);
}

} // namespace VEY
