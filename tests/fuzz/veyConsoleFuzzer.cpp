// Console command lines and exec files on arbitrary bytes. The input's first line is typed
// key by key (bytes below 32 pick editing keys), the rest is an exec file. Lines that would
// write or read files elsewhere are never run: "save" may write only "out", "exec" may run
// only the input's own file, in a folder of this process.
#include "tests/fuzz/veyFuzzEngine.h"
#include "tests/fuzz/veyFuzzFiles.h"
#include "platform/window/window.h"
#include "vey/interaction/veyConsole.h"

#include <cstdlib>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace VEY;

namespace {

constexpr DWORD kActivator = 0xC0;
constexpr size_t kExecLineLimit = 254;

const BYTE kKeys[] = {VK_BACK, VK_DELETE, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_UP, VK_DOWN,
                      VK_PRIOR, VK_NEXT, VK_ESCAPE, VK_RETURN, kActivator};

// As the console reads them: the command up to the first blank, each as a C string.
bool IsSafe(const std::string& line)
{
    size_t blank = line.find(' ');
    std::string command = line.substr(0, blank).c_str();
    std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1).c_str();
    if (strcasecmp(command.c_str(), "save") == 0)
        return argument.empty() || argument == "out";
    if (strcasecmp(command.c_str(), "exec") == 0)
        return argument.empty() || argument == "in";
    return true;
}

bool IsExec(const std::string& line)
{
    return strcasecmp(line.substr(0, line.find(' ')).c_str(), "exec") == 0;
}

// The lines of an exec file as the console splits and cuts them. One exec of itself at most:
// the nesting then stays linear, as its bound is the unit tests' business, not the search's.
bool IsSafeFile(const uint8_t* data, size_t size)
{
    std::string current;
    int execs = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (!current.empty() && current.back() == '\r')
                current.pop_back();
            if (!IsSafe(current) || (IsExec(current) && ++execs > 1))
                return false;
            current.clear();
        } else if (current.size() < kExecLineLimit) {
            current += (char)data[i];
        }
    }
    return true;
}

struct Fixture {
    std::unique_ptr<Fuzz::FuzzEngine> engine = Fuzz::MakeFuzzEngine();
    veyConsole console;

    Fixture()
    {
        console.Initialize(engine.get(), 0xFFFFFFFF, 64, kActivator, 0.5f);
        const char* names[] = {"p", "i1", "i2", "i3", "f1", "f2", "f3", "t"};
        for (DWORD kind = ConsoleCommandPlain; kind <= ConsoleCommandText; ++kind)
            console.RegisterCommand(names[kind], kind + 100, kind);
        console.RegisterCommand("t", 200, ConsoleCommandInt2);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (chdir(Fuzz::OwnFolder().c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    veyConsole& console = fixture.console;
    size_t at = 0;
    if (!console.IsOpen())
        console.Toggle();
    for (; at < size && data[at] != '\n'; ++at) {
        BYTE byte = data[at];
        if (byte >= 32) {
            console.OnKey(byte, true);
            continue;
        }
        DWORD key = kKeys[byte % sizeof(kKeys)];
        if (key == VK_RETURN && !IsSafe(console.GetInput()))
            continue;
        console.OnKey(key, false);
        if (console.GetCaret() < 0 || console.GetCaret() > (int)console.GetInput().size() ||
            console.GetInput().size() > veyConsole::InputLimit)
            std::abort();
    }
    if (at < size) {
        const uint8_t* file = data + at + 1;
        const size_t fileSize = size - at - 1;
        if (!IsSafeFile(file, fileSize))
            return 0;
        if (!Fuzz::WriteFile("in", file, fileSize))
            std::abort();
        console.ExecuteFile("in");
    }
    console.Render();
    if (console.GetLines().size() > 64 || console.GetScroll() < 0 || console.GetScroll() > console.GetMaxScroll())
        std::abort();
    return 0;
}
