/*
 * Maps names with either separator and any letter case to paths on a case-sensitive file system.
 * ResolveFileName tries the exact forms first, and only when both miss does it rebuild the path
 * part by part, with MatchInFolder scanning one folder at a time. OpenFile and FileExists go
 * through it.
 */
#include "platform/win32/winFiles.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace {

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The entry of a folder whose name equals `part` without regard to case, or `part` itself.
std::string MatchInFolder(const std::string& folder, const std::string& part)
{
    if (PathExists(folder + part))
        return part;
    // The folder is still empty for the first part of a relative name, which means the current
    // folder.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return part;
    std::string found = part;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

std::string ResolveFileName(const char* name)
{
    if (!name)
        return std::string();
    std::string given(name);
    if (given.empty() || PathExists(given))
        return given;

    std::string slashed(given);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    if (PathExists(slashed))
        return slashed;

    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept: "/Data/a" splits into "", "Data" and "a", and the <= gives "Data/" a
    // last empty part, so its slash survives.
    while (start <= slashed.size()) {
        size_t end = slashed.find('/', start);
        if (end == std::string::npos)
            end = slashed.size();
        parts.push_back(slashed.substr(start, end - start));
        start = end + 1;
    }

    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = (i + 1 == parts.size());
        // An empty part adds nothing but the slash below, which is how the root of "/Data/a" comes
        // back.
        if (part.empty() || part == "." || part == "..")
            result += part;
        else
            result += MatchInFolder(result, part);
        if (!last)
            result += '/';
    }
    return result;
}

FILE* OpenFile(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    return std::fopen(ResolveFileName(name).c_str(), mode);
}

bool FileExists(const char* name)
{
    if (!name)
        return false;
    struct stat st;
    return stat(ResolveFileName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
