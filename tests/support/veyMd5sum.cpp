/*
 * Runs md5sum with its standard output on a pipe, reads until that closes, then waits for the
 * child and keeps the first 32 characters it printed.
 */
#include "tests/support/veyMd5sum.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VEY {
namespace Test {

std::string Md5sumOfFile(const std::string& path)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const char* argv[] = {"md5sum", "--", path.c_str(), nullptr};
    pid_t child = -1;
    int rc = posix_spawnp(&child, "md5sum", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the reading starts, or read would never
    // see the end of the output.
    close(fds[1]);
    std::string output;
    if (rc == 0) {
        char chunk[256];
        ssize_t got;
        while ((got = read(fds[0], chunk, sizeof(chunk))) > 0)
            output.append(chunk, static_cast<size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    // The wait also reaps the child; its output counts only after an exit with 0.
    if (rc != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    return output.size() >= 32 ? output.substr(0, 32) : "";
}

} // namespace Test
} // namespace VEY
