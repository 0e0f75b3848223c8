// The update list reader on arbitrary text: every entry it gives is checked as the worker
// checks it, and a path it lets through stays inside the installation folder.
#include "vey/Updater/UpdateList.h"
#include "vey/Updater/UpdateRules.h"

#include <cstdlib>
#include <string>
#include <strings.h>

using namespace VEY;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// An accepted path is relative, has no ".." component, no ':' and ends in a name.
void CheckInstallationPath(const std::string& path)
{
    Check(!path.empty() && !IsSeparator(path[0]) && path.find(':') == std::string::npos);
    Check(!IsSeparator(path.back()));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        Check(path.compare(start, end - start, "..") != 0 || end - start != 2);
        start = end + 1;
    }
}

void CheckQuery(const std::string& url)
{
    size_t query = url.find('?');
    Check(query != std::string::npos);
    for (size_t i = query + 1; i < url.size(); ++i) {
        unsigned char c = (unsigned char)url[i];
        Check(c > 32 && c < 127 && c != '#' && c != '?' && c != '/' && c != '\\');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UpdateList list;
    if (!ParseUpdateList(text, list))
        return 0;
    unsigned listed = ParseListedFiles(std::to_string(list.files).c_str());
    Check(listed > 0);
    for (const UpdateListEntry& entry : list.entries) {
        if (IsInstallationPath(entry.path)) {
            CheckInstallationPath(entry.path);
            Check(!LocalFileName(entry.path).empty());
        }
        uint32_t fileSize = 0;
        if (ParseFileSize(entry.size.c_str(), fileSize))
            Check(fileSize <= kMaxUpdateFileSize && !entry.size.empty() &&
                  entry.size.find_first_not_of("0123456789") == std::string::npos);
        CheckQuery(UpdateFileUrl("https://example.invalid", list.game, entry.path));
        if (IsAllowedUpdateServer(entry.hash))
            Check(strncasecmp(entry.hash.c_str(), "https://", 8) == 0 ||
                  strncasecmp(entry.hash.c_str(), "http://", 7) == 0);
        Check(UpdateProgress((unsigned)list.entries.size(), listed) <= 100);
    }
    return 0;
}
