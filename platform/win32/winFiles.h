#pragma once
// File names as the system writes them: '\' or '/' as separators, any letter case.
#include <cstdio>
#include <string>

// The path on this file system for a name written the Windows way: the name as given
// when it exists, else with '/' for '\', else each folder and the file matched without
// regard to case. Parts that match nothing are kept (with '/'), so the result also
// names a file about to be created in an existing folder.
std::string ResolveFileName(const char* name);

// fopen of ResolveFileName(name); the mode as for fopen.
FILE* OpenFile(const char* name, const char* mode);

// True when the resolved name is an existing regular file.
bool FileExists(const char* name);
