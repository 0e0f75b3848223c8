/*
 * Builds a desktop link entry in memory as key=value lines and hands the finished text to
 * ReplaceFileWhole in one call. CreateShortcut checks its arguments first, then passes each text
 * it writes through EntryValue, so that a line break inside one cannot start a new key. Nothing is
 * kept between calls.
 */
#include "platform/shelllink/shellLink.h"

#include "platform/win32/winFiles.h"

#include <cstdio>
#include <string>

namespace {

// A value of a desktop entry is one line; the escapes keep any text on it.
std::string EntryValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        // The backslash must be escaped too: C:\new written raw would be read back with a line
        // break at \n.
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The file's own name without its folder and its last extension.
std::string Stem(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // A leading dot starts no extension: ".game" stays whole, while "a.b.desktop" gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

HRESULT CreateShortcut(const char* target, const char* arguments, const char* linkPath, const char* description,
                       int showCommand, const char* workingDirectory, const char* iconPath, int iconIndex)
{
    if (!target || !*target || !arguments || !linkPath || !*linkPath || !description || showCommand < 0 ||
        !workingDirectory || !iconPath || iconIndex < 0)
        return E_INVALIDARG;

    std::string path = linkPath;
    std::string entry = "[Desktop Entry]\nVersion=1.0\nType=Link\n";
    entry += "Name=" + EntryValue(Stem(path)) + "\n";
    if (*description)
        entry += "Comment=" + EntryValue(description) + "\n";
    entry += "URL=" + EntryValue(target) + "\n";
    if (*iconPath)
        entry += "Icon=" + EntryValue(iconPath) + "\n";
    if (*workingDirectory)
        entry += "Path=" + EntryValue(workingDirectory) + "\n";

    std::string reason;
    // The path is used as given, without ResolveFileName; a symbolic link or read-only file
    // already there gives E_FAIL and stays as it was.
    if (!ReplaceFileWhole(path, entry.data(), entry.size(), reason)) {
        std::fprintf(stderr, "CreateShortcut: cannot write %s: %s\n", path.c_str(), reason.c_str());
        return E_FAIL;
    }
    return S_OK;
}
