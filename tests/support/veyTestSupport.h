#pragma once
// Fixtures shared by the tests.
#include <string>
#include <vector>

namespace VEY {
namespace Test {

// A fresh empty folder made current for the life of the object, as the programs
// run with the installation folder current; removed with everything in it afterwards.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& Path() const { return path; }

private:
    std::string path;
    std::string previous;
};

// Whole-file helpers for checking what the code under test wrote.
std::string ReadFileText(const std::string& name);
std::vector<unsigned char> ReadFileBytes(const std::string& name);
void WriteFileText(const std::string& name, const std::string& text);

// The bytes of an uncompressed 24-bit BMP of width x height pixels, all of one colour,
// and the same written to a file.
std::vector<unsigned char> MakeBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b);
void WriteBmp(const std::string& path, int width, int height, unsigned char r = 200, unsigned char g = 100,
              unsigned char b = 50);

// A private X server for tests that need a real window: starts Xvfb on a free display,
// points DISPLAY at it while alive and stops it afterwards. Started() is false when
// Xvfb is missing or did not come up within the time limit. The server is killed when the
// thread that made it ends, so a test killed on a timeout leaves no server behind: make it
// on the test's own thread.
class XvfbServer {
public:
    explicit XvfbServer(int width = 1280, int height = 1024, double timeoutSeconds = 10.0);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Started() const { return pid > 0; }
    const std::string& Display() const { return display; }
    int Pid() const { return pid; }
    // Ends the server now, as a display that goes away; DISPLAY still names it.
    void Stop();

private:
    int pid = -1;
    bool stopped = false;
    std::string display;
    std::string previousDisplay;
    bool hadDisplay = false;
};

} // namespace Test
} // namespace VEY
