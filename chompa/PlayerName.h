#pragma once
// The rules of the player's name.
#include <string>

constexpr const char* kDefaultPlayerName = "Chompa";

// Keeps 'A'..'Z', 'a'..'z', '0'..'9' and the blank, in order, and drops every other byte.
// True when a byte was dropped.
bool SanitizeName(std::string& name);

// SanitizeName, and a name left empty by it (or given empty) becomes the default name,
// so no round is recorded under an empty name. True when the name changed.
bool CleanPlayerName(std::string& name);

// The user's name when it is 1 to 14 characters long, else the default name.
std::string DefaultPlayerName(const char* userName);
