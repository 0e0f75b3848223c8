#pragma once
// Fixtures for tests that start programs or change the environment.
#include <string>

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

} // namespace Test
} // namespace VEY
