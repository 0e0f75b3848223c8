/*
 * Moves the game's settings between memory and the configuration file. Read brings numbers into
 * range as it loads them, and Write stores the keys the game owns. Both reach the key codes
 * through one slot table and pass the password through its protection.
 */
#include "chompa/GameOptions.h"

#include "chompa/PasswordProtection.h"
#include "chompa/PlayerName.h"

namespace Keys = VEY::ConfigKeys::Chompa;

namespace {

// The order must match KeySlot, since both loops index this table and keyCodes with the same slot.
const VEY::veyIntKey* const kKeySlots[KeySlotCount] = {&Keys::KeyLeft,  &Keys::KeyRight, &Keys::KeyFwd,
                                                       &Keys::KeyBack,  &Keys::KeyPause, &Keys::KeySpecial};

} // namespace

bool GameOptions::Read(const VEY::veyIniFile& ini, const char* userName, std::string& error)
{
    for (DWORD slot = 0; slot < KeySlotCount; ++slot)
        keyCodes[slot] = (DWORD)ini.GetInt(*kKeySlots[slot]);
    // Unsigned, so -1 in the file is the largest threshold and the most detail.
    autoUploadThreshold = (DWORD)ini.GetInt(Keys::AutoUploadThreshold);
    if (autoUploadThreshold < kMinAutoUploadThreshold)
        autoUploadThreshold = kMinAutoUploadThreshold;
    // The cast turns a negative number into a huge one, so -1 ends up as kMaxDetail.
    detail = (DWORD)ini.GetInt(Keys::Detail);
    if (detail > kMaxDetail)
        detail = kMaxDetail;
    disableColdet = ini.GetBool(Keys::DisableColdet);
    autoUpload = ini.GetBool(Keys::AutoUpload);
    fish = (DWORD)ini.GetInt(Keys::Fish);
    if (fish > 3)
        fish = 3;
    std::string fallback = DefaultPlayerName(userName);
    ini.GetString(name, Keys::Name.section, Keys::Name.name, fallback.c_str());
    std::string stored;
    ini.GetString(stored, Keys::Password);
    // The password comes last, so a failure here still leaves the other settings loaded.
    return UnprotectPassword(stored, password, error);
}

bool GameOptions::Write(const VEY::veyIniFile& ini, std::string& error) const
{
    bool ok = ini.WriteString(Keys::Name, name.c_str()) != 0;
    std::string stored;
    if (ProtectPassword(password, stored, error))
        ok = ini.WriteString(Keys::Password, stored.c_str()) != 0 && ok;
    else
        ok = false;
    ok = ini.WriteInt(Keys::Fish, (INT)fish) != 0 && ok;
    for (DWORD slot = 0; slot < KeySlotCount; ++slot)
        ok = ini.WriteInt(*kKeySlots[slot], (INT)keyCodes[slot]) != 0 && ok;
    ok = ini.WriteBool(Keys::AutoUpload, autoUpload) != 0 && ok;
    ok = ini.WriteBool(Keys::DisableColdet, disableColdet) != 0 && ok;
    ok = ini.WriteInt(Keys::AutoUploadThreshold, (INT)autoUploadThreshold) != 0 && ok;
    // An error already set by ProtectPassword is more exact and is kept.
    if (!ok && error.empty())
        error = "The game's settings could not all be written to the configuration file.";
    return ok;
}
