#pragma once
// Fixtures for tests that start programs or change the environment.
#include <string>
#include <vector>

#include <sys/types.h>

struct passwd;

namespace VEY {
namespace Test {

// Writes an executable shell script `name` (mode 0755) with `body` after its #! line.
void WriteScript(const std::string& name, const std::string& body);

// Waits until `name` exists, at most `seconds`; true when it appeared.
bool WaitForFile(const std::string& name, double seconds = 10.0);

// Sets (or with a null value removes) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::string previous;
    bool hadValue = false;
};

// PATH with `folder` in front, for stand-ins of system programs such as xdg-open.
class ScopedPathPrefix {
public:
    explicit ScopedPathPrefix(const std::string& folder);

private:
    ScopedEnv path;
};

// The user to run as where a check needs one that root's rights do not reach: "nobody" when
// the tests run as root, null when they do not (or when there is no such user).
const passwd* UnprivilegedUser();

// In a child process before it runs anything: becomes `user` (groups, group, then user).
// False when the system refused; the child must not go on as root then.
bool BecomeUser(const passwd* user);

// Runs `body` in a child process as `user`, bounded in time; true when it ended within the
// time and no check of it failed (its failures are printed by the child).
bool RunAsUser(const passwd* user, void (*body)(), double seconds = 30.0);

// A program started for a test. It is ended (SIGTERM, then SIGKILL) when the object goes, on
// every way out of the test, and killed with the test's thread when the test itself is
// killed (a timeout), so it never outlives the test.
class TestProcess {
public:
    TestProcess() = default;
    ~TestProcess() { Stop(); }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // Starts argv[0] (searched in PATH unless it has a '/'), standard output and error into
    // `output` (none: the test's own), as `user` when one is given. False when it did not start.
    bool Start(const std::vector<std::string>& argv, const std::string& output = "",
               const passwd* user = nullptr);

    pid_t Pid() const { return pid; }
    // Waits at most `seconds` for the program to end; true with its wait status when it did.
    bool Wait(double seconds, int* status = nullptr);
    // Ends the program: SIGTERM, and SIGKILL if it has not ended after `graceSeconds`.
    void Stop(double graceSeconds = 5.0);

private:
    pid_t pid = -1;
};

} // namespace Test
} // namespace VEY
