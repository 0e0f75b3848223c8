/*
 * Reduces a name to ASCII letters, digits and blanks, and supplies a default where nothing usable
 * is left. The ranges are compared directly, so the result does not depend on the locale.
 */
#include "chompa/PlayerName.h"

#include <cstring>

bool SanitizeName(std::string& name)
{
    std::string kept;
    kept.reserve(name.size());
    for (char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')
            kept += c;
    }
    bool dropped = kept.size() != name.size();
    name.swap(kept);
    return dropped;
}

bool CleanPlayerName(std::string& name)
{
    bool changed = SanitizeName(name);
    if (name.empty()) {
        name = kDefaultPlayerName;
        changed = true;
    }
    return changed;
}

std::string DefaultPlayerName(const char* userName)
{
    // A null user name counts as length 0 and so gives the default.
    size_t length = userName ? std::strlen(userName) : 0;
    if (length >= 1 && length <= 14)
        return userName;
    return kDefaultPlayerName;
}
