#include "platform/winsock/posixSockets.h"
#include "platform/winsock/winsockErrors.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace PosixSockets {

namespace {

// Gives a code for every errno value, so a failure cannot turn into 0 and look like success.
// ECONNREFUSED, for example, becomes WSAECONNREFUSED, and Failed then returns its negative. A
// value outside the table is logged and reported as WSASYSCALLFAILURE.
int WinsockCode(int error)
{
    switch (error) {
    case EINTR: return WSAEINTR;
    // Handles are descriptor numbers here, so a closed descriptor and a descriptor of something
    // else get the same answer.
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    // On Linux EWOULDBLOCK is the same number as EAGAIN; a second case label for it would not
    // compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // Writing to a connection the peer has dropped: Windows reports the reset.
    case EPIPE:
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default:
        fprintf(stderr, "winsock: unexpected system error %d (%s)\n", error, strerror(error));
        return WSASYSCALLFAILURE;
    }
}

// Call this directly after the failing system call: any library call in between may overwrite
// errno.
int Failed()
{
    return -WinsockCode(errno);
}

// No htons or htonl here: Endpoint already holds network byte order, and a second swap would undo
// it.
sockaddr_in ToSockaddr(const Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = endpoint.port;
    address.sin_addr.s_addr = endpoint.address;
    return address;
}

Endpoint FromSockaddr(const sockaddr_in& address)
{
    Endpoint endpoint;
    endpoint.address = address.sin_addr.s_addr;
    endpoint.port = address.sin_port;
    return endpoint;
}

// getaddrinfo has its own error codes, separate from errno. Only EAI_SYSTEM says that the real
// cause is in errno, so that case alone goes on to WinsockCode. The codes under #ifdef are not
// defined by every C library.
int HostError(int code)
{
    switch (code) {
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SYSTEM: return WinsockCode(errno);
    default: return WSANO_RECOVERY;
    }
}

// Appends to addresses without clearing it, so the caller must pass an empty list. Succeeds only
// when at least one IPv4 address was found; a name that resolves to none gives -WSANO_DATA.
int LookUp(const std::string& name, std::string& canonicalName, std::vector<uint32_t>& addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may list each address once per type, as stream, datagram
    // and raw.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int code = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (code != 0)
        return -HostError(code);
    // AI_CANONNAME fills the name in the first entry only. It is copied here because freeaddrinfo
    // releases it with the list.
    canonicalName = list->ai_canonname ? list->ai_canonname : name;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t known : addresses)
            seen = seen || known == address;
        if (!seen)
            addresses.push_back(address);
    }
    freeaddrinfo(list);
    return addresses.empty() ? -WSANO_DATA : 0;
}

} // namespace

int Open(bool stream, int protocol)
{
    // SOCK_CLOEXEC keeps programs started by this process from inheriting the socket. Protocol 0
    // lets the system pick the usual one for the type.
    int fd = socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Failed() : fd;
}

// The file type is checked as well as openness, since files and pipes share the same number range
// as sockets.
bool IsSocket(int fd)
{
    struct stat info;
    return fd >= 0 && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

int Close(int fd)
{
    // The descriptor is gone even when close reports an interruption; never close it twice.
    if (close(fd) != 0 && errno != EINTR)
        return Failed();
    return 0;
}

int Bind(int fd, const Endpoint& local)
{
    sockaddr_in address = ToSockaddr(local);
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : Failed();
}

int Listen(int fd, int backlog)
{
    return listen(fd, backlog) == 0 ? 0 : Failed();
}

int Accept(int fd, Endpoint* peer)
{
    // A socket accepted from a non-blocking one is non-blocking too, as on Windows.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return Failed();
    int extra = (flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0;
    sockaddr_in address{};
    int accepted;
    // A client that gave up before it was accepted is no failure of the listener, so the next one
    // is tried. With a non-blocking listener the loop ends in EAGAIN when the queue is empty. The
    // length is set anew each round because accept4 overwrites it.
    do {
        socklen_t length = sizeof(address);
        accepted = accept4(fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | extra);
    } while (accepted < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (accepted < 0)
        return Failed();
    if (peer)
        *peer = FromSockaddr(address);
    return accepted;
}

// Returns 0 only once the connection stands. A non-blocking socket normally gives -WSAEWOULDBLOCK
// first, and the caller then waits for it to become writable.
int Connect(int fd, const Endpoint& remote)
{
    sockaddr_in address = ToSockaddr(remote);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return 0;
    // A pending connect of a non-blocking socket is reported as Windows does.
    if (errno == EINPROGRESS)
        return -WSAEWOULDBLOCK;
    if (errno != EINTR)
        return Failed();
    // Interrupted: the connection goes on in the background; wait for its outcome.
    pollfd p{fd, POLLOUT, 0};
    // Calling connect again would report EALREADY rather than the result, so this waits for
    // writability, without a time limit.
    while (poll(&p, 1, -1) < 0) {
        if (errno != EINTR)
            return Failed();
    }
    // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise an errno value such as ECONNREFUSED, which does not arrive through errno itself.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Failed();
    return error == 0 ? 0 : -WinsockCode(error);
}

// May send fewer bytes than asked, above all on a non-blocking socket; the caller must send the
// rest.
long Send(int fd, const char* data, size_t length, bool outOfBand)
{
    // MSG_NOSIGNAL: a closed peer is an error result, never a signal that ends the program.
    int flags = MSG_NOSIGNAL | (outOfBand ? MSG_OOB : 0);
    ssize_t sent;
    do {
        sent = send(fd, data, length, flags);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? Failed() : static_cast<long>(sent);
}

// On a stream, 0 for a non-zero length means the peer has finished sending. With peek the bytes
// stay queued and the next call returns them again.
long Receive(int fd, char* data, size_t length, bool peek, bool outOfBand)
{
    int flags = (peek ? MSG_PEEK : 0) | (outOfBand ? MSG_OOB : 0);
    ssize_t got;
    do {
        got = recv(fd, data, length, flags);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? Failed() : static_cast<long>(got);
}

int LocalEndpoint(int fd, Endpoint* local)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Failed();
    // The fields below are meaningful for IPv4 only, so a socket of another family is refused
    // before they are read.
    if (address.sin_family != AF_INET)
        return -WSAEAFNOSUPPORT;
    *local = FromSockaddr(address);
    return 0;
}

int SetOption(int fd, Option option, int value)
{
    int level = SOL_SOCKET;
    int name = SO_REUSEADDR;
    switch (option) {
    case Option::ReuseAddress: break;
    case Option::KeepAlive: name = SO_KEEPALIVE; break;
    case Option::ReceiveBuffer: name = SO_RCVBUF; break;
    case Option::NoDelay:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        break;
    }
    return setsockopt(fd, level, name, &value, sizeof(value)) == 0 ? 0 : Failed();
}

int SetNonBlocking(int fd, bool nonBlocking)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return Failed();
    // Changes one bit of the flags read above, so the other status flags of the descriptor
    // survive.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0 ? 0 : Failed();
}

int BytesReadable(int fd, uint32_t* count)
{
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) != 0)
        return Failed();
    *count = available < 0 ? 0u : static_cast<uint32_t>(available);
    return 0;
}

// Fills the ready flags of each wait and returns how many are set, not how many sockets: one that
// is both readable and writable adds 2. A time-out gives 0 with all flags false.
int Poll(std::vector<Wait>& waits, long long timeoutMicroseconds)
{
    std::vector<pollfd> fds(waits.size());
    for (size_t i = 0; i < waits.size(); ++i) {
        fds[i].fd = waits[i].fd;
        fds[i].events = (waits[i].read ? POLLIN : 0) | (waits[i].write ? POLLOUT : 0) | (waits[i].except ? POLLPRI : 0);
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so signals that interrupt the wait cannot lengthen it.
    auto deadline = Clock::now() + std::chrono::microseconds(timeoutMicroseconds < 0 ? 0 : timeoutMicroseconds);
    int ready;
    for (;;) {
        timespec limit{};
        timespec* limitPointer = nullptr;
        if (timeoutMicroseconds >= 0) {
            // Recomputed after each interruption. With 1,500,000,000 ns left, the limit becomes 1
            // s and 500,000,000 ns. A deadline already passed is raised to 0, because ppoll
            // rejects negative times.
            long long left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (left < 0)
                left = 0;
            limit.tv_sec = static_cast<time_t>(left / 1000000000);
            limit.tv_nsec = static_cast<long>(left % 1000000000);
            limitPointer = &limit;
        }
        ready = ppoll(fds.data(), fds.size(), limitPointer, nullptr);
        if (ready >= 0 || errno != EINTR)
            break;
    }
    if (ready < 0)
        return Failed();
    int count = 0;
    for (size_t i = 0; i < waits.size(); ++i) {
        short events = fds[i].revents;
        // One descriptor that is not open fails the whole call; flags of waits before it may
        // already be set.
        if (events & POLLNVAL)
            return -WSAENOTSOCK;
        // A closed or failed connection counts as readable and writable: the next recv or send
        // tells what happened, as on Windows.
        waits[i].readReady = waits[i].read && (events & (POLLIN | POLLHUP | POLLERR));
        waits[i].writeReady = waits[i].write && (events & (POLLOUT | POLLHUP | POLLERR));
        // POLLERR counts here too, since Windows reports a failed non-blocking connect through the
        // exception set.
        waits[i].exceptReady = waits[i].except && (events & (POLLPRI | POLLERR));
        count += waits[i].readReady + waits[i].writeReady + waits[i].exceptReady;
    }
    return count;
}

// A given name must resolve or the call fails. For the empty name, a failed lookup of the host's
// own name still succeeds with loopback.
int Resolve(const std::string& name, std::string& canonicalName, std::vector<uint32_t>& addresses)
{
    addresses.clear();
    if (!name.empty())
        return LookUp(name, canonicalName, addresses);
    char host[256] = {};
    // One byte is held back so that host ends in zero even if a long name is cut off.
    if (gethostname(host, sizeof(host) - 1) != 0)
        return Failed();
    if (LookUp(host, canonicalName, addresses) == 0)
        return 0;
    // Windows always knows its own name; a host whose name is in no table still has its loopback.
    fprintf(stderr, "gethostbyname: the local host name \"%s\" does not resolve; using 127.0.0.1\n", host);
    // LookUp may have set the canonical name before finding no address, so it is set again here.
    canonicalName = host;
    addresses.assign(1, htonl(INADDR_LOOPBACK));
    return 0;
}

bool ParseAddress(const char* text, uint32_t* address)
{
    in_addr parsed{};
    if (!text || inet_aton(text, &parsed) == 0)
        return false;
    *address = parsed.s_addr;
    return true;
}

} // namespace PosixSockets
