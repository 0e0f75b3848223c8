/*
 * Starts and stops helper programs for tests, and adjusts what they inherit: the environment, the
 * search path and the user. RunAsUser runs a function in a forked child and reports success
 * through its exit status, while TestProcess replaces the child with another program and keeps its
 * pid. Both wait through WaitForChild, which polls so that a hanging child cannot block the test
 * for good.
 */
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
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
    // Looks once before checking the time, so zero seconds still finds an existing file. Existence
    // is enough; its writer may not have finished.
    while (stat(name.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

ScopedEnv::ScopedEnv(const char* variable, const char* value) : name(variable)
{
    // Read before the change, as the destructor puts it back. An unset variable is remembered
    // apart from an empty one.
    const char* old = std::getenv(variable);
    hadValue = old != nullptr;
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

static std::string PrefixedPath(const std::string& folder)
{
    const char* old = std::getenv("PATH");
    // An unset PATH gets no trailing colon, since an empty entry would mean the current folder.
    return old ? folder + ":" + old : folder;
}

ScopedPathPrefix::ScopedPathPrefix(const std::string& folder) : path("PATH", PrefixedPath(folder).c_str()) {}

const passwd* UnprivilegedUser()
{
    return geteuid() == 0 ? getpwnam("nobody") : nullptr;
}

bool BecomeUser(const passwd* user)
{
    // The user id goes last: once it is given up, the process may no longer change its groups.
    return user && setgroups(0, nullptr) == 0 && setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
}

// Waits for `child` at most `seconds`; true with its status when it ended.
static bool WaitForChild(pid_t child, double seconds, int* status)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int got = 0;
        pid_t done = waitpid(child, &got, WNOHANG);
        // An error other than an interruption also ends the wait, as asking again would not help.
        if (done == child || (done < 0 && errno != EINTR)) {
            if (status)
                *status = got;
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool RunAsUser(const passwd* user, void (*body)(), double seconds)
{
    // Text still buffered at the fork would otherwise be printed by both processes.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!BecomeUser(user)) {
            std::fprintf(stderr, "RunAsUser: cannot become %s\n", user ? user->pw_name : "(none)");
            _exit(126);
        }
        body();
        std::fflush(nullptr);
        // The child holds a copy of the test's state, so its failed checks reach the parent as
        // exit status 1. _exit keeps it from running the parent's exit handlers.
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (!WaitForChild(child, seconds, &status)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool TestProcess::Start(const std::vector<std::string>& argv, const std::string& output, const passwd* user)
{
    Stop();
    if (argv.empty())
        return false;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before the prctl call triggers no signal; the changed parent id
        // reveals it.
        if (getppid() != parent)
            _exit(126);
        // Opened before the user changes, so the file is created with the starting user's rights.
        int fd = output.empty() ? -1 : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (user && !BecomeUser(user))
            _exit(126);
        execvp(args[0], args.data());
        // Reached when execvp failed. Start has already returned true by then, so a missing
        // program shows up as status 127 in Wait.
        _exit(127);
    }
    pid = child;
    return true;
}

bool TestProcess::Wait(double seconds, int* status)
{
    if (pid <= 0)
        return true;
    if (!WaitForChild(pid, seconds, status))
        return false;
    pid = -1;
    return true;
}

void TestProcess::Stop(double graceSeconds)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!WaitForChild(pid, graceSeconds, nullptr)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Forgotten once reaped, because the system may give the number to another process that a
    // later Stop would hit.
    pid = -1;
}

} // namespace Test
} // namespace VEY
