#pragma once
// The values chosen for each deployment, from section Deployment of the configuration
// file: the service addresses, the upload secret and the checksum mask. An empty
// address means the service is not deployed.
#include "platform/win32/winTypes.h"

#include <array>
#include <string>

namespace VEY {

class veyIniFile;

constexpr size_t kUploadSecretSize = 240;

class veyDeploymentSettings {
public:
    veyDeploymentSettings();
    ~veyDeploymentSettings();
    veyDeploymentSettings(const veyDeploymentSettings&) = default;
    veyDeploymentSettings& operator=(const veyDeploymentSettings&) = default;

    // Reads every setting; what is missing stays empty. False when a value is present
    // but malformed; GetError then says which (never quoting the secret).
    bool Load(const veyIniFile& ini);

    const std::string& GetUpdateServer() const { return updateServer; }
    const std::string& GetScoreServer() const { return scoreServer; }
    const std::string& GetScoreSite() const { return scoreSite; }
    const std::string& GetMakerSite() const { return makerSite; }
    const std::string& GetHomePage() const { return homePage; }
    // Only meaningful when HasUploadSecret.
    const std::array<BYTE, kUploadSecretSize>& GetUploadSecret() const { return uploadSecret; }
    bool HasUploadSecret() const { return hasUploadSecret; }
    DWORD GetChecksumMask() const { return checksumMask; }
    const std::string& GetError() const { return error; }

private:
    std::string updateServer;
    std::string scoreServer;
    std::string scoreSite;
    std::string makerSite;
    std::string homePage;
    std::array<BYTE, kUploadSecretSize> uploadSecret;
    bool hasUploadSecret;
    DWORD checksumMask;
    std::string error;
};

// The address of a script under a base address, joined by exactly one '/'; empty when
// the base is empty (the service is not deployed).
std::string JoinAddress(const std::string& base, const std::string& script);

} // namespace VEY
