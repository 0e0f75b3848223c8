/*
 * Turns a window's class and title into an abstract socket address and lets the kernel's refusal
 * to bind one address twice serve as the lookup. WindowSocketName builds the same text in each
 * process of one user and display. Claim binds it and keeps the socket, IsWindowNameClaimed tries
 * the same bind, and SendRaiseRequest sends a datagram to it. The holder learns of such datagrams
 * only by polling TakeRaiseRequest.
 */
#include "platform/window/windowNames.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kRaise[] = "raise";

// Relies on unsigned arithmetic wrapping at 64 bits. Other processes must compute the same value,
// so a changed constant or step order hides windows from programs built with the old one.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Folds ASCII letters only, whatever the locale, so that processes agree on a name. Null becomes
// the empty string.
std::string Folded(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

// A local X server's own socket file: a server started later on the same display number
// makes a new one.
std::string LocalServerIdentity(const char* display)
{
    if (!display)
        return "";
    // Skipping four of the five matched characters keeps the colon: "unix:0" goes on as ":0".
    if (strncmp(display, "unix:", 5) == 0)
        display += 4;
    if (display[0] != ':')
        return "";
    // ":1.0" gives the digits "1" and so the file X1.
    const char* digits = display + 1;
    size_t count = strspn(digits, "0123456789");
    if (count == 0 || count > 9)
        return "";
    std::string path = "/tmp/.X11-unix/X" + std::string(digits, count);
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return "";
    char text[64];
    // An inode number can be reused after its file is deleted, so the change time stands beside
    // it.
    snprintf(text, sizeof(text), "#%llu.%lld.%ld", (unsigned long long)info.st_ino, (long long)info.st_ctim.tv_sec,
             (long)info.st_ctim.tv_nsec);
    return text;
}

// The desktop a window lives on: windows of two displays never find each other, nor do a
// program left over from an X server that has ended and one on the server now holding its
// number.
std::string DisplayName()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return std::string(x ? x : "") + LocalServerIdentity(x) + "|" + (wayland ? wayland : "");
}

// Returns the exact length, since an abstract name is all the bytes the length covers: passing
// sizeof would make the trailing zeros part of the name.
socklen_t MakeAddress(const std::string& name, sockaddr_un* address)
{
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    size_t length = name.size() < sizeof(address->sun_path) - 1 ? name.size() : sizeof(address->sun_path) - 1;
    memcpy(address->sun_path + 1, name.data(), length);
    return (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// A bound datagram socket, -1 when the name is taken; *taken says which failure it was.
int BindName(const std::string& name, bool* taken)
{
    *taken = false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    socklen_t length = MakeAddress(name, &address);
    if (bind(fd, (const sockaddr*)&address, length) != 0) {
        *taken = errno == EADDRINUSE;
        close(fd);
        return -1;
    }
    return fd;
}

void CloseSocket(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

// The zero byte between the parts keeps class "ab" with title "c" apart from "a" with "bc". The
// letter w or c before the hash makes an empty title and a null title give different names.
std::string WindowSocketName(const char* className, const char* title)
{
    std::string key = DisplayName() + '\0' + Folded(className);
    char text[96];
    if (title) {
        key += '\0' + Folded(title);
        snprintf(text, sizeof(text), "vey-window/%u/w%016llx", (unsigned)getuid(), (unsigned long long)Fnv1a(key));
    } else {
        snprintf(text, sizeof(text), "vey-window/%u/c%016llx", (unsigned)getuid(), (unsigned long long)Fnv1a(key));
    }
    return text;
}

WindowNameClaim::~WindowNameClaim()
{
    Release();
}

WindowNameClaim::WindowNameClaim(WindowNameClaim&& other) noexcept
    : titleSocket(other.titleSocket), classSocket(other.classSocket)
{
    other.titleSocket = -1;
    other.classSocket = -1;
}

WindowNameClaim& WindowNameClaim::operator=(WindowNameClaim&& other) noexcept
{
    if (this != &other) {
        Release();
        titleSocket = other.titleSocket;
        classSocket = other.classSocket;
        other.titleSocket = -1;
        other.classSocket = -1;
    }
    return *this;
}

// Drops the names held so far even if the new claim fails. A null title is claimed as the empty
// one. Only the title's socket decides the result.
bool WindowNameClaim::Claim(const char* className, const char* title)
{
    Release();
    bool taken = false;
    titleSocket = BindName(WindowSocketName(className, title ? title : ""), &taken);
    if (titleSocket < 0)
        return false;
    // A second window of the class keeps only its title's name; the class is found through the first.
    classSocket = BindName(WindowSocketName(className, nullptr), &taken);
    return true;
}

void WindowNameClaim::Release()
{
    CloseSocket(titleSocket);
    CloseSocket(classSocket);
}

bool WindowNameClaim::TakeRaiseRequest()
{
    bool raised = false;
    char buffer[16];
    for (int fd : {titleSocket, classSocket}) {
        if (fd < 0)
            continue;
        ssize_t n;
        // Empties the queue, so requests waiting together give a single true. An empty datagram
        // returns 0 and must not end the loop, hence >= 0.
        while ((n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT)) >= 0)
            if ((size_t)n == sizeof(kRaise) - 1 && memcmp(buffer, kRaise, (size_t)n) == 0)
                raised = true;
    }
    return raised;
}

bool IsWindowNameClaimed(const char* className, const char* title)
{
    bool taken = false;
    // A bind that fails for another reason than a taken name counts as not claimed.
    int fd = BindName(WindowSocketName(className, title), &taken);
    CloseSocket(fd);
    return taken;
}

bool SendRaiseRequest(const char* className, const char* title)
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    socklen_t length = MakeAddress(WindowSocketName(className, title), &address);
    // Fails at once when no socket is bound to the name, and also when the holder's queue is full,
    // as this socket does not block.
    bool sent = sendto(fd, kRaise, sizeof(kRaise) - 1, 0, (const sockaddr*)&address, length) >= 0;
    close(fd);
    return sent;
}
