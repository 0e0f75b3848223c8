/*
 * Holds the updater's decisions on names and numbers: which servers and paths are acceptable, how
 * sizes and counts are read, and how request addresses are put together. The functions keep no
 * state between calls. The checks answer with a plain yes or no and report nothing, so messages
 * are up to the caller.
 */
#include "vey/Updater/UpdateRules.h"
#include "vey/core/veyDeploymentSettings.h"
#include "platform/win32/winShell.h"

#include <strings.h>

namespace VEY {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// Expects the host without its port, and an IPv6 address still in its brackets.
bool IsLoopbackHost(const std::string& host)
{
    if (strcasecmp(host.c_str(), "localhost") == 0 || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as four decimal parts.
    if (host.compare(0, 4, "127.") != 0)
        return false;
    int parts = 0;
    size_t i = 0;
    // Runs once more at the very end, so a trailing dot is seen as an empty part: "127.0.0." is
    // refused.
    while (i <= host.size()) {
        size_t start = i;
        while (i < host.size() && IsDigit(host[i]))
            ++i;
        // The digit count is tested before std::stoi, so it gets one to three digits and cannot
        // throw.
        if (i == start || i - start > 3 || std::stoi(host.substr(start, i - start)) > 255)
            return false;
        ++parts;
        if (i == host.size())
            break;
        if (host[i] != '.')
            return false;
        ++i;
    }
    return parts == 4;
}

} // namespace

std::string ProductFromExecutable(const std::string& executable)
{
    return executable.substr(0, executable.find('.'));
}

bool IsInstallationPath(const std::string& path)
{
    if (path.empty() || IsSeparator(path[0]) || path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        // Only a component of exactly two dots is refused: "a/../b" fails, while "..a/b" passes.
        if (end - start == 2 && path[start] == '.' && path[start + 1] == '.')
            return false;
        // The last component must name a file, so "bin/" (nothing after the separator) and "bin/."
        // both fail.
        if (end == path.size())
            return end > start && !(end - start == 1 && path[start] == '.');
        start = end + 1;
    }
}

std::string LocalFileName(const std::string& path)
{
    if (path != kUpdaterCopyName)
        return path;
    std::string program = ResolveProgramName(kUpdaterProgramName);
    // The fixed name stands in when the program's name cannot be resolved.
    return program.empty() ? std::string(kUpdaterProgramName) : program;
}

bool ParseFileSize(const char* text, uint32_t& size)
{
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (!IsDigit(*p))
            return false;
        value = value * 10 + (uint64_t)(*p - '0');
        // Tested after every digit, so value never grows past ten times the limit plus 9 and
        // cannot overflow, however long the text. size is written only on success.
        if (value > kMaxUpdateFileSize)
            return false;
    }
    size = (uint32_t)value;
    return true;
}

unsigned ParseListedFiles(const char* text)
{
    uint64_t value = 0;
    // Stops at the first character that is no digit, so "12 files" reads as 12; a null text skips
    // the loop and gives the default.
    for (const char* p = text; p && IsDigit(*p); ++p) {
        value = value * 10 + (uint64_t)(*p - '0');
        if (value > 0xFFFFFFFFull)
            return kDefaultListedFiles;
    }
    return value == 0 ? kDefaultListedFiles : (unsigned)value;
}

int UpdateProgress(unsigned count, unsigned files)
{
    if (files == 0 || count >= files)
        return 100;
    // Widened first, because count * 100 could overflow 32 bits. 3 of 7 files gives 300 / 7 = 42.
    return (int)((uint64_t)count * 100 / files);
}

bool IsAllowedUpdateServer(const std::string& address)
{
    if (StartsWithNoCase(address, "https://"))
        return address.size() > 8;
    if (!StartsWithNoCase(address, "http://"))
        return false;
    std::string authority = address.substr(7, address.find_first_of("/?#", 7) - 7);
    // "http://127.0.0.1@elsewhere/" names elsewhere.
    if (authority.find('@') != std::string::npos)
        return false;
    std::string host = authority;
    // An IPv6 address contains colons itself, so the port is looked for after the bracket:
    // "[::1]:8080" splits into "[::1]" and ":8080".
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        std::string rest = host.substr(close + 1);
        host.resize(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
    } else {
        host = host.substr(0, host.find(':'));
    }
    return IsLoopbackHost(host);
}

std::string PercentEncode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 128 up shift to a digit index of 8 to 15 and not to a negative
    // one. "a b/c" becomes "a%20b%2Fc".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit((char)c) || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string UpdateListUrl(const std::string& server, const std::string& product)
{
    return JoinAddress(server, "getxml.php") + "?p=" + PercentEncode(product);
}

std::string UpdateFileUrl(const std::string& server, const std::string& product, const std::string& path)
{
    return JoinAddress(server, "getfile.php") + "?game=" + PercentEncode(product) + "&file=" + PercentEncode(path);
}

} // namespace VEY
