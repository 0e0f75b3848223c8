/*
 * Gives tests a temporary working folder, whole-file reads and writes, one-colour bitmaps and a
 * headless X server. The folder and the server are scoped objects that change process-wide state,
 * the current folder and DISPLAY, and put it back when destroyed, so nested ones must end in
 * reverse order. Relative names given to the file helpers resolve against whichever folder is
 * current. The server's constructor forks, then learns the display number through a pipe before it
 * touches DISPLAY.
 */
#include "tests/support/veyTestSupport.h"
#include "tests/support/veyImageBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VEY {
namespace Test {

ScopedTempDir::ScopedTempDir()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)))
        previous = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "vey-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy;
    // afterwards the buffer holds the real name.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
    if (chdir(path.c_str()) != 0)
        throw std::runtime_error("chdir to the temporary folder failed");
}

ScopedTempDir::~ScopedTempDir()
{
    // Leaves the folder before deleting it, so the process is not left in a removed directory. An
    // empty `previous` means getcwd failed and there is nowhere to return to.
    if (!previous.empty() && chdir(previous.c_str()) != 0) {
        // Nothing better to do in a destructor; the folder is removed anyway.
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileText(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<unsigned char> ReadFileBytes(const std::string& name)
{
    std::string text = ReadFileText(name);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void WriteFileText(const std::string& name, const std::string& text)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<unsigned char> MakeBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    // Rows are padded to a multiple of four bytes: width 2 needs 6 and gets 8, so a 2 x 2 image
    // takes 54 + 16 = 70 bytes.
    const uint32_t rowBytes = (width * 3 + 3) & ~3;
    const uint32_t pixelBytes = rowBytes * height;
    Bytes out = BmpFileHeader(54 + pixelBytes, 54);
    BmpInfoHeader(out, width, height, 24, 0, 0, pixelBytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            PutBgr(out, (uint32_t)r << 16 | (uint32_t)g << 8 | b);
        out.resize(54 + (y + 1) * rowBytes, 0);
    }
    return out;
}

void WriteBmp(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> bytes = MakeBmp(width, height, r, g, b);
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failed open is a fatal failure but returns from this function only; the calling test goes
    // on.
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

XvfbServer::XvfbServer(int width, int height, double timeoutSeconds)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::string fdText = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
                          "-nolisten", "tcp", "-noreset", nullptr};
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        // The server dies with the test, however the test ends (a timeout's SIGKILL too), so
        // no display outlives it to be taken for a fresh one.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl ran, no death signal will come; a changed parent id
        // shows that.
        if (getppid() != parent)
            _exit(126);
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, 2);
        // Only the write end survives the exec, under the number passed in argv.
        fcntl(fds[1], F_SETFD, 0);
        execvp("Xvfb", const_cast<char* const*>(argv));
        _exit(127);
    }
    // With the parent's copy closed, a child that exits early gives end of file at once instead of
    // using up the timeout.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return;
    }

    // Xvfb writes the display number it took, then a line end, once it accepts clients.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return;
    }
    // Set only on success, so after a failed start the destructor leaves DISPLAY alone.
    pid = child;
    display = ":" + number;
    const char* old = getenv("DISPLAY");
    hadDisplay = old != nullptr;
    if (old)
        previousDisplay = old;
    setenv("DISPLAY", display.c_str(), 1);
}

XvfbServer::~XvfbServer()
{
    if (pid <= 0)
        return;
    Stop();
    if (hadDisplay)
        setenv("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

void XvfbServer::Stop()
{
    // Once reaped, the process id may be reused, so a second call must not signal it. `pid` stays
    // set, which lets the destructor still restore DISPLAY after an early Stop().
    if (stopped || pid <= 0)
        return;
    stopped = true;
    kill(pid, SIGTERM);
    // Bounded: a server that does not end on SIGTERM is killed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        usleep(10000);
    }
}

} // namespace Test
} // namespace VEY
