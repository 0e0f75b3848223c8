#pragma once
// The POSIX socket calls behind the Winsock layer, in types of neither side so that the two
// sets of declarations never meet in one file. Each call returns its value (0 or more), or
// minus the Winsock error code when it failed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PosixSockets {

// An IPv4 endpoint; both fields in network byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

enum class Option { ReuseAddress, KeepAlive, NoDelay, ReceiveBuffer };

struct Wait {
    int fd = -1;
    bool read = false, write = false, except = false;
    bool readReady = false, writeReady = false, exceptReady = false;
};

int Open(bool stream, int protocol);
bool IsSocket(int fd);
int Close(int fd);
int Bind(int fd, const Endpoint& local);
int Listen(int fd, int backlog);
int Accept(int fd, Endpoint* peer);
int Connect(int fd, const Endpoint& remote);
long Send(int fd, const char* data, size_t length, bool outOfBand);
long Receive(int fd, char* data, size_t length, bool peek, bool outOfBand);
int LocalEndpoint(int fd, Endpoint* local);
int SetOption(int fd, Option option, int value);
int SetNonBlocking(int fd, bool nonBlocking);
int BytesReadable(int fd, uint32_t* count);
// Waits until one of the waits is ready or the time is up (negative: no limit); the count
// of ready waits.
int Poll(std::vector<Wait>& waits, long long timeoutMicroseconds);
// The IPv4 addresses of a host name, in network byte order; the empty name is this host.
int Resolve(const std::string& name, std::string& canonicalName, std::vector<uint32_t>& addresses);
// A dotted address ("a.b.c.d" and its shorter forms) in network byte order.
bool ParseAddress(const char* text, uint32_t* address);

} // namespace PosixSockets
