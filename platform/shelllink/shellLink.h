#pragma once
// Shortcuts to a program or a web address, written as desktop link entries so that a file
// manager opens their target.
#include "platform/win32/winTypes.h"

// Writes the link file at linkPath (replacing one there) pointing at target. Every text must
// be given (empty where unused); target and linkPath must not be empty and showCommand and
// iconIndex not negative, else E_INVALIDARG. The arguments and the show command have no
// place in a link to an address and are not kept. E_FAIL, with one line on stderr, when the
// file cannot be written; a failed write leaves no part of a file behind.
HRESULT CreateShortcut(const char* target, const char* arguments, const char* linkPath, const char* description,
                       int showCommand, const char* workingDirectory, const char* iconPath, int iconIndex);
