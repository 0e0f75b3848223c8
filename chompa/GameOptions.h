#pragma once
// The game's settings in section Chompa of the configuration file.
#include "platform/win32/winTypes.h"
#include "vey/core/veyIniFile.h"

#include <string>

constexpr DWORD kMinAutoUploadThreshold = 15000;
constexpr DWORD kMaxDetail = 3;

// Indices into GameOptions::keyCodes.
enum KeySlot : DWORD {
    KeySlotLeft = 0,
    KeySlotRight = 1,
    KeySlotUp = 2,
    KeySlotDown = 3,
    KeySlotPause = 4,
    KeySlotSpecial = 5,
    KeySlotCount = 6,
};

struct GameOptions {
    DWORD keyCodes[KeySlotCount] = {30, 32, 17, 31, 57, 18};
    DWORD autoUploadThreshold = kMinAutoUploadThreshold;
    DWORD detail = kMaxDetail;
    bool disableColdet = false;
    bool autoUpload = false;
    DWORD fish = 0;
    std::string name;
    // In memory in plain; the file holds its protected form.
    std::string password;

    // Every key, with their limits. userName is the account's name, which stands for a
    // missing Name when it is 1 to 14 characters long. False when the stored password could
    // not be read back (the password is then empty and error says why).
    bool Read(const VEY::veyIniFile& ini, const char* userName, std::string& error);
    // The keys the game writes: Name, Password, Fish, the six keys, AutoUpload,
    // DisableColdet and AutoUploadThreshold; Detail and CheckForUpdate stay as the player
    // left them. False when a key could not be written or the password not protected (the
    // stored password is then left as it was and error says why).
    bool Write(const VEY::veyIniFile& ini, std::string& error) const;
};
