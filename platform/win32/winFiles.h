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

// Replaces the file at `path` (a resolved name) with `length` bytes as one step: a new file
// beside it, created exclusively under a name of its own, written and synced, renamed over
// the old one, and the folder synced, so a power loss leaves the old file or the new one.
// The new file keeps the old one's permissions (new files get 0666 less the umask), plus
// `extraMode` bits. A file the user may not write (read-only) is not replaced, nor is
// anything that is not a regular file. False with `reason` set on failure; nothing of the
// attempt is left behind.
bool ReplaceFileWhole(const std::string& path, const void* data, size_t length, std::string& reason,
                      unsigned extraMode = 0);

// True when ReplaceFileWhole could replace `path` now: the file is absent or a regular file
// the user may write, and a file of its size can be created beside it and synced (a folder
// that cannot be written, or a full disk, gives false). Leaves nothing behind.
bool CanReplaceFile(const std::string& path, std::string& reason);

// For a program that must end at once (its display is gone): no replacement starts from now
// on, and those under way in other threads are waited for, at most `seconds`, so that ending
// leaves no temporary file beside a target. True when none was left under way.
bool FinishFileReplacements(double seconds);
