/*
 * Starts programs and opens documents or addresses named the Windows way. ShellExecuteA first asks
 * ResolveProgramName for an executable and runs it with the arguments from SplitCommandLine;
 * failing that, a name without .exe goes to xdg-open if it is an address or an existing path. Both
 * routes end in SpawnDetached, whose errno result becomes the code the caller compares. The
 * remaining functions report the current folder and user and pass on debug text.
 */
#include "platform/win32/winShell.h"
#include "platform/win32/winFiles.h"

#include <dirent.h>
#include <pwd.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// ShellExecute tells success by a value above 32; the SE_ERR codes lie below it.
constexpr INT_PTR kStarted = 42;

bool EndsWithExe(const std::string& name)
{
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0;
}

// "http://...", "mailto:...": a scheme of two or more characters, so "C:\..." is not one.
bool IsAddress(const char* name)
{
    const char* p = name;
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        return false;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' ||
           *p == '-' || *p == '.')
        ++p;
    return *p == ':' && p - name >= 2;
}

std::string InFolder(const char* folder, const std::string& name)
{
    if (!folder || !*folder || name.empty() || name[0] == '/')
        return name;
    std::string joined(folder);
    if (joined.back() != '/' && joined.back() != '\\')
        joined += '/';
    return joined + name;
}

bool IsProgram(const std::string& path)
{
    struct stat st;
    // The regular-file test is needed because folders usually carry the execute permission too.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string AbsolutePath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

INT_PTR StartResult(int error)
{
    if (error == 0)
        return kStarted;
    if (error == ENOENT)
        return SE_ERR_FNF;
    if (error == EACCES || error == EPERM)
        return SE_ERR_ACCESSDENIED;
    if (error == ENOMEM)
        return SE_ERR_OOM;
    // Errors without a code of their own, such as E2BIG, end here.
    return SE_ERR_NOASSOC;
}

HINSTANCE AsInstance(INT_PTR result)
{
    return reinterpret_cast<HINSTANCE>(result);
}

} // namespace

// An empty result means "not a program", and ShellExecuteA then tries the name as a document. The
// folder part is resolved first, then the base name is looked up without .exe: "Bin\Tool.EXE" with
// folder "/opt/g" looks for /opt/g/Bin/Tool, and after that for the same name in any letter case.
std::string ResolveProgramName(const char* name, const char* folder)
{
    if (!name || !*name || IsAddress(name))
        return std::string();
    std::string given(name);
    for (char& c : given)
        if (c == '\\')
            c = '/';
    std::string base = given;
    std::string where = folder && *folder ? ResolveFileName(folder) : std::string(".");
    size_t slash = given.rfind('/');
    if (slash != std::string::npos) {
        base = given.substr(slash + 1);
        // For "/tool" the text before the slash is empty, which must mean the root and not the
        // current folder.
        std::string part = given.substr(0, slash);
        where = ResolveFileName(InFolder(folder, part.empty() ? "/" : part).c_str());
    }
    if (EndsWithExe(base))
        base.resize(base.size() - 4);
    if (base.empty() || base == "." || base == "..")
        return std::string();

    std::string prefix = where.empty() || where.back() == '/' ? where : where + "/";
    if (IsProgram(prefix + base))
        return prefix + base;
    DIR* dir = opendir(where.empty() ? "." : where.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (dirent* entry = readdir(dir)) {
        // The scan goes on past a matching name that cannot be run, since a folder may hold
        // several names that differ only in case.
        if (strcasecmp(entry->d_name, base.c_str()) == 0 && IsProgram(prefix + entry->d_name)) {
            found = prefix + entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Splits by the Windows rules: blanks separate arguments outside quotes, and backslashes are
// special only directly before a quote, so C:\a\b needs no doubling. Null or blank text gives no
// arguments.
std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> arguments;
    if (!commandLine)
        return arguments;
    const char* p = commandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        // Pushed even when it stays empty, so a pair of quotes alone passes an empty argument.
        std::string argument;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == '"') {
                    // Each pair of backslashes before a quote gives one. Three and a quote give \"
                    // as text; two and a quote give one backslash and leave the quote to open or
                    // close quoting on the next pass.
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        argument += '"';
                        ++p;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
            } else if (*p == '"') {
                // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b"
                // gives a"b.
                if (quoted && p[1] == '"') {
                    argument += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                argument += *p++;
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// Starts the program and returns at once, with 0 or the errno value of the failed start. The
// process id is written only on success.
int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments, const char* directory,
                  int* processId)
{
    // The child changes folder before it starts the program, so a relative path is
    // made absolute here.
    std::string path = program;
    // ResolveProgramName gives "./tool" for a program in the current folder, so it has a slash and
    // is not searched for on PATH.
    if (path.find('/') != std::string::npos && path[0] != '/') {
        char* current = getcwd(nullptr, 0);
        if (current) {
            path = std::string(current) + "/" + path;
            std::free(current);
        }
    }
    std::vector<char*> argv;
    // The pointers borrow the strings of program and arguments, which must stay unchanged until
    // the spawn call returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only standard input, output and error; otherwise it could hold our open
    // files long after we close them.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (directory && *directory)
        posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t child = -1;
    // A bare name ("xdg-open") is looked up on PATH, a path is taken as it stands.
    int error = posix_spawnp(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;
    if (processId)
        *processId = child;
    try {
        // A detached thread does the waiting, so the caller need not. The id is captured by value
        // because this function returns first, and an interrupted wait is repeated or the child
        // would not be reaped.
        std::thread([child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a reaper thread the child stays a zombie until we end; it still runs.
        std::fprintf(stderr, "ShellExecuteA: cannot start the thread that reaps process %d\n", (int)child);
    }
    return 0;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT)
{
    if (verb && *verb && strcasecmp(verb, "open") != 0) {
        std::fprintf(stderr, "ShellExecuteA: the verb \"%s\" is not supported\n", verb);
        return AsInstance(SE_ERR_NOASSOC);
    }
    if (!file || !*file) {
        std::fprintf(stderr, "ShellExecuteA: no file given\n");
        return AsInstance(SE_ERR_FNF);
    }
    std::string program = ResolveProgramName(file, directory);
    if (!program.empty()) {
        int error = SpawnDetached(program, SplitCommandLine(parameters), directory);
        if (error != 0)
            std::fprintf(stderr, "ShellExecuteA: cannot start \"%s\": %s\n", program.c_str(), std::strerror(error));
        return AsInstance(StartResult(error));
    }
    // An existing Tool.exe stops here too, because the search above looked for Tool without the
    // suffix.
    if (EndsWithExe(file)) {
        std::fprintf(stderr, "ShellExecuteA: no program \"%s\" in the installation folder\n", file);
        return AsInstance(SE_ERR_FNF);
    }

    std::string target;
    if (IsAddress(file)) {
        target = file;
    } else {
        std::string path = ResolveFileName(InFolder(directory, file).c_str());
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            std::fprintf(stderr, "ShellExecuteA: \"%s\" does not exist\n", file);
            return AsInstance(SE_ERR_FNF);
        }
        // xdg-open starts in the given directory, where a relative path would be resolved a second
        // time.
        target = AbsolutePath(path);
    }
    int error = SpawnDetached("xdg-open", {target}, directory);
    if (error != 0) {
        std::fprintf(stderr, "ShellExecuteA: cannot start xdg-open for \"%s\": %s\n", target.c_str(),
                     std::strerror(error));
        // The target is an address or was found above, so ENOENT does not speak of it and must not
        // be reported as a missing file.
        return AsInstance(error == ENOENT ? SE_ERR_NOASSOC : StartResult(error));
    }
    return AsInstance(kStarted);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    char* current = getcwd(nullptr, 0);
    if (!current) {
        std::fprintf(stderr, "GetCurrentDirectoryA: %s\n", std::strerror(errno));
        return 0;
    }
    size_t length = std::strlen(current);
    DWORD result;
    // The result has two meanings. For "/home" a buffer of 6 is filled and gives 5, the length; a
    // buffer of 5 is left alone and gives 6, the size needed.
    if (!buffer || length + 1 > bufferLength) {
        result = (DWORD)(length + 1);
    } else {
        std::memcpy(buffer, current, length + 1);
        result = (DWORD)length;
    }
    std::free(current);
    return result;
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (!size)
        return FALSE;
    std::string name;
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size. The entry's strings live in this scratch
    // space, so the name is copied out of it.
    std::vector<char> scratch(bufferSize > 0 ? (size_t)bufferSize : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    if (name.empty()) {
        std::fprintf(stderr, "GetUserNameA: no user entry for uid %u\n", (unsigned)getuid());
        return FALSE;
    }
    // Unlike the folder call above, the count includes the terminator on success as well: "user"
    // gives 5 either way.
    DWORD needed = (DWORD)(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

void OutputDebugStringA(LPCSTR text)
{
    // No line break is added, so callers can build one line from several calls.
    if (text)
        std::fputs(text, stderr);
}
