/*
 * Writes scripts for tests to run, waits for files to appear by polling, and changes environment
 * variables until the end of a scope. The environment belongs to the whole process, so objects
 * that change the same variable must be destroyed in reverse order to bring back the first value.
 */
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace VEY {
namespace Test {

void WriteScript(const std::string& name, const std::string& body)
{
    WriteFileText(name, "#!/bin/sh\n" + body);
    chmod(name.c_str(), 0755);
}

bool WaitForFile(const std::string& name, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    struct stat st;
    while (stat(name.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

ScopedEnv::ScopedEnv(const char* variable, const char* value) : name(variable)
{
    const char* old = std::getenv(variable);
    hadValue = old != nullptr;
    // Copied, because the setenv or unsetenv below may invalidate the pointer from getenv.
    if (old)
        previous = old;
    if (value)
        setenv(variable, value, 1);
    else
        unsetenv(variable);
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue)
        setenv(name.c_str(), previous.c_str(), 1);
    else
        unsetenv(name.c_str());
}

// Folder "/a" before a PATH of "/bin" gives "/a:/bin"; with PATH unset the folder stands alone.
static std::string PrefixedPath(const std::string& folder)
{
    const char* old = std::getenv("PATH");
    return old ? folder + ":" + old : folder;
}

ScopedPathPrefix::ScopedPathPrefix(const std::string& folder) : path("PATH", PrefixedPath(folder).c_str()) {}

} // namespace Test
} // namespace VEY
