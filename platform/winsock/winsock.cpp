#include "platform/winsock/winsock.h"
#include "platform/winsock/posixSockets.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Successful WSAStartup calls not yet matched by WSACleanup; socket calls are refused while it is
// 0.
std::atomic<int> startups{0};
// Per thread, so a failure elsewhere cannot replace the code a caller is about to read. Successful
// calls do not reset it.
thread_local int lastError = 0;

constexpr WORD kHighestVersion = MAKEWORD(2, 2);

// Sets the error of a failed call and gives the call's failure value.
int Fail(int code)
{
    lastError = code;
    return SOCKET_ERROR;
}

// A result of the POSIX side: the value, or SOCKET_ERROR with the error set.
long Result(long value)
{
    // A value of -WSAEWOULDBLOCK stores WSAEWOULDBLOCK and returns SOCKET_ERROR; 0 and byte counts
    // pass through unchanged.
    return value < 0 ? Fail((int)-value) : value;
}

bool Started()
{
    if (startups.load() > 0)
        return true;
    lastError = WSANOTINITIALISED;
    return false;
}

// The descriptor behind a handle, or -1 with the error set when the handle is no socket.
int Descriptor(SOCKET s)
{
    // Comes before the handle check, so without a startup even a bad handle reports
    // WSANOTINITIALISED.
    if (!Started())
        return -1;
    // The range is tested before the cast: a handle above INT_MAX would change its value in the
    // cast and could name some other descriptor.
    if (s == INVALID_SOCKET || s > (SOCKET)INT_MAX || !PosixSockets::IsSocket((int)s)) {
        lastError = WSAENOTSOCK;
        return -1;
    }
    return (int)s;
}

// Takes the address out of a caller's sockaddr, keeping network byte order. A null or short buffer
// gives WSAEFAULT, and a family other than AF_INET gives WSAEAFNOSUPPORT.
bool ReadEndpoint(const sockaddr* name, int nameLength, PosixSockets::Endpoint& endpoint)
{
    if (!name || nameLength < (int)sizeof(sockaddr_in)) {
        lastError = WSAEFAULT;
        return false;
    }
    sockaddr_in address;
    // Copied rather than cast, so the caller's buffer needs no particular alignment.
    memcpy(&address, name, sizeof(address));
    if (address.sin_family != AF_INET) {
        lastError = WSAEAFNOSUPPORT;
        return false;
    }
    endpoint.address = address.sin_addr.S_un.S_addr;
    endpoint.port = address.sin_port;
    return true;
}

// A null name means the caller does not want the address, and counts as success. Otherwise
// *nameLength must hold the buffer size on entry and receives the size written.
bool WriteEndpoint(const PosixSockets::Endpoint& endpoint, sockaddr* name, int* nameLength)
{
    if (!name)
        return true;
    if (!nameLength || *nameLength < (int)sizeof(sockaddr_in)) {
        lastError = WSAEFAULT;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = endpoint.port;
    address.sin_addr.S_un.S_addr = endpoint.address;
    memcpy(name, &address, sizeof(address));
    *nameLength = sizeof(sockaddr_in);
    return true;
}

// What gethostbyname hands out, one per thread.
struct HostEntry {
    // The pointers in entry lead into the members below, so a result stays valid until the same
    // thread's next successful gethostbyname, or until the thread ends.
    hostent entry{};
    std::string name;
    std::vector<ULONG> addresses;
    std::vector<char*> addressList;
    char* noAliases = nullptr;
};
thread_local HostEntry hostEntry;

} // namespace

// Adds a socket at most once. When the set is full it is left unchanged and the loss is only
// logged, as the call has no result to report it with.
void WSAFDSet(SOCKET s, fd_set* set)
{
    if (!set)
        return;
    // The second bound keeps the scan inside the array even if fd_count holds too large a value.
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] == s)
            return;
    if (set->fd_count >= FD_SETSIZE) {
        fprintf(stderr, "FD_SET: the set already holds %d sockets; socket %lu left out\n", FD_SETSIZE,
                (unsigned long)s);
        return;
    }
    set->fd_array[set->fd_count++] = s;
}

void WSAFDClr(SOCKET s, fd_set* set)
{
    if (!set)
        return;
    u_int kept = 0;
    // Moves the remaining sockets forward in place, in order: removing 7 from 5, 7, 9 leaves 5, 9
    // and a count of 2. The write index never passes the read index, so nothing unread is
    // overwritten.
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] != s)
            set->fd_array[kept++] = set->fd_array[i];
    set->fd_count = kept;
}

// After select the set holds only ready sockets, so membership then means ready.
int WSAFDIsSet(SOCKET s, const fd_set* set)
{
    if (!set)
        return 0;
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] == s)
            return 1;
    return 0;
}

// Returns the error code itself instead of storing it for WSAGetLastError. Failed calls do not
// raise the startup count, so they need no WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    // The low byte is the major version and the high byte the minor one: 0x0201 asks for 1.2.
    BYTE major = (BYTE)(versionRequested & 0xff);
    BYTE minor = (BYTE)(versionRequested >> 8);
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    if (!data)
        return WSAEFAULT;
    memset(data, 0, sizeof(*data));
    // A request above 2.2 is answered with 2.2, so 3.0 gets 2.2 while 1.1 stays 1.1. The caller
    // decides whether the answer suits it.
    bool above = major > 2 || (major == 2 && minor > 2);
    data->wVersion = above ? kHighestVersion : versionRequested;
    data->wHighVersion = kHighestVersion;
    snprintf(data->szDescription, sizeof(data->szDescription), "WinSock 2.0");
    snprintf(data->szSystemStatus, sizeof(data->szSystemStatus), "Running");
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    ++startups;
    return 0;
}

int WSACleanup()
{
    int count = startups.load();
    // Decrements only while the count is above 0. If two threads race for a count of 1, one brings
    // it to 0; the other's exchange fails, reloads 0 into count and ends in the error below. A
    // plain decrement could go negative.
    while (count > 0 && !startups.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0)
        return Fail(WSANOTINITIALISED);
    return 0;
}

// Reading does not clear the code. It tells something only after a call has reported failure.
int WSAGetLastError()
{
    return lastError;
}

void WSASetLastError(int error)
{
    lastError = error;
}

SOCKET socket(int af, int type, int protocol)
{
    if (!Started())
        return INVALID_SOCKET;
    if (af != AF_INET) {
        lastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM && type != SOCK_DGRAM) {
        lastError = WSAESOCKTNOSUPPORT;
        return INVALID_SOCKET;
    }
    // Protocol 0 leaves the choice to the system; otherwise it must match the type, so a stream
    // socket with IPPROTO_UDP is refused.
    if (protocol != 0 && protocol != (type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP)) {
        lastError = WSAEPROTONOSUPPORT;
        return INVALID_SOCKET;
    }
    int fd = PosixSockets::Open(type == SOCK_STREAM, protocol);
    if (fd < 0) {
        lastError = -fd;
        return INVALID_SOCKET;
    }
    return (SOCKET)fd;
}

// Once closed, the number may be given to the next descriptor opened, so the handle must not be
// used again.
int closesocket(SOCKET s)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    return (int)Result(PosixSockets::Close(fd));
}

int bind(SOCKET s, const sockaddr* name, int nameLength)
{
    int fd = Descriptor(s);
    PosixSockets::Endpoint local;
    // The handle is judged first, so a bad handle together with a bad address reports the handle's
    // error.
    if (fd < 0 || !ReadEndpoint(name, nameLength, local))
        return SOCKET_ERROR;
    return (int)Result(PosixSockets::Bind(fd, local));
}

int listen(SOCKET s, int backlog)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // A negative backlog is taken as 0 instead of being passed on.
    if (backlog < 0)
        backlog = 0;
    return (int)Result(PosixSockets::Listen(fd, backlog));
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return INVALID_SOCKET;
    // Checked before accepting: a failure found afterwards would leave a connection open whose
    // handle the caller never received.
    if (address && (!addressLength || *addressLength < (int)sizeof(sockaddr_in))) {
        lastError = WSAEFAULT;
        return INVALID_SOCKET;
    }
    PosixSockets::Endpoint peer;
    int accepted = PosixSockets::Accept(fd, &peer);
    if (accepted < 0) {
        lastError = -accepted;
        return INVALID_SOCKET;
    }
    // Cannot fail here: the buffer was checked above, and a null address is simply skipped.
    WriteEndpoint(peer, address, addressLength);
    return (SOCKET)accepted;
}

// On a non-blocking socket SOCKET_ERROR with WSAEWOULDBLOCK means the attempt is under way; select
// then shows it writable when it ends.
int connect(SOCKET s, const sockaddr* name, int nameLength)
{
    int fd = Descriptor(s);
    PosixSockets::Endpoint remote;
    if (fd < 0 || !ReadEndpoint(name, nameLength, remote))
        return SOCKET_ERROR;
    return (int)Result(PosixSockets::Connect(fd, remote));
}

// Returns the number of bytes taken, which may be less than length. The count fits an int because
// length is one.
int send(SOCKET s, const char* buffer, int length, int flags)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (length < 0 || (length > 0 && !buffer))
        return Fail(WSAEFAULT);
    // Other flags are refused rather than dropped, so a caller learns that its request would have
    // no effect.
    if (flags & ~MSG_OOB)
        return Fail(WSAEOPNOTSUPP);
    return (int)Result(PosixSockets::Send(fd, buffer, (size_t)length, (flags & MSG_OOB) != 0));
}

// 0 for a non-zero length on a stream means the peer has finished sending. MSG_PEEK leaves the
// data for the next call.
int recv(SOCKET s, char* buffer, int length, int flags)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (length < 0 || (length > 0 && !buffer))
        return Fail(WSAEFAULT);
    if (flags & ~(MSG_OOB | MSG_PEEK))
        return Fail(WSAEOPNOTSUPP);
    return (int)Result(
        PosixSockets::Receive(fd, buffer, (size_t)length, (flags & MSG_PEEK) != 0, (flags & MSG_OOB) != 0));
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    // WriteEndpoint would accept a null name as success, so it has to be refused here.
    if (!name)
        return Fail(WSAEFAULT);
    PosixSockets::Endpoint local;
    int result = PosixSockets::LocalEndpoint(fd, &local);
    if (result < 0)
        return Fail(-result);
    return WriteEndpoint(local, name, nameLength) ? 0 : SOCKET_ERROR;
}

int setsockopt(SOCKET s, int level, int optionName, const char* optionValue, int optionLength)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    PosixSockets::Option option;
    if (level == SOL_SOCKET && optionName == SO_REUSEADDR)
        option = PosixSockets::Option::ReuseAddress;
    else if (level == SOL_SOCKET && optionName == SO_KEEPALIVE)
        option = PosixSockets::Option::KeepAlive;
    else if (level == IPPROTO_TCP && optionName == TCP_NODELAY)
        option = PosixSockets::Option::NoDelay;
    else if (level == SOL_SOCKET && optionName == SO_RCVBUF)
        option = PosixSockets::Option::ReceiveBuffer;
    else
        return Fail(WSAENOPROTOOPT);
    if (option == PosixSockets::Option::ReceiveBuffer) {
        // A size, not a BOOL.
        int size = 0;
        if (!optionValue || optionLength < (int)sizeof(int))
            return Fail(WSAEFAULT);
        memcpy(&size, optionValue, sizeof(int));
        return (int)Result(PosixSockets::SetOption(fd, option, size));
    }
    // Winsock takes a BOOL option as an int or, from older code, as a single byte.
    if (!optionValue || optionLength < 1)
        return Fail(WSAEFAULT);
    int value = 0;
    if (optionLength >= (int)sizeof(int))
        memcpy(&value, optionValue, sizeof(int));
    else
        value = (unsigned char)optionValue[0];
    return (int)Result(PosixSockets::SetOption(fd, option, value != 0));
}

// FIONBIO reads *argument as an on/off switch, while FIONREAD writes the number of waiting bytes
// to it and leaves it alone on failure.
int ioctlsocket(SOCKET s, LONG command, u_long* argument)
{
    int fd = Descriptor(s);
    if (fd < 0)
        return SOCKET_ERROR;
    if (!argument)
        return Fail(WSAEFAULT);
    if (command == FIONBIO)
        return (int)Result(PosixSockets::SetNonBlocking(fd, *argument != 0));
    if (command == FIONREAD) {
        uint32_t count = 0;
        int result = PosixSockets::BytesReadable(fd, &count);
        if (result < 0)
            return Fail(-result);
        *argument = count;
        return 0;
    }
    return Fail(WSAEINVAL);
}

// Merges the three sets into one wait per socket, polls them together, then shrinks each set to
// its ready sockets. When the call fails the sets keep their contents; after a time-out they are
// empty and the result is 0. nfds is ignored because each set carries its own count.
int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout)
{
    (void)nfds;
    if (!Started())
        return SOCKET_ERROR;
    fd_set* sets[3] = {readSet, writeSet, exceptSet};
    std::vector<PosixSockets::Wait> waits;
    for (int which = 0; which < 3; ++which) {
        fd_set* set = sets[which];
        if (!set)
            continue;
        if (set->fd_count > FD_SETSIZE)
            return Fail(WSAEINVAL);
        for (u_int i = 0; i < set->fd_count; ++i) {
            SOCKET s = set->fd_array[i];
            if (s == INVALID_SOCKET || s > (SOCKET)INT_MAX)
                return Fail(WSAENOTSOCK);
            // A socket in both readSet and writeSet shares one entry with both flags set.
            PosixSockets::Wait* wait = nullptr;
            for (PosixSockets::Wait& known : waits)
                if (known.fd == (int)s)
                    wait = &known;
            if (!wait) {
                // Growing the vector may move its entries, so the pointer is taken afterwards and
                // not kept past this round.
                waits.emplace_back();
                wait = &waits.back();
                wait->fd = (int)s;
            }
            (which == 0 ? wait->read : which == 1 ? wait->write : wait->except) = true;
        }
    }
    // Windows refuses a select without any socket to wait for.
    if (waits.empty())
        return Fail(WSAEINVAL);
    // Without a timeout the limit stays -1, which Poll treats as no limit. 2 s and 500,000 µs
    // become 2,500,000, and a zero timeout only checks the present state.
    long long limit = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return Fail(WSAEINVAL);
        limit = (long long)timeout->tv_sec * 1000000 + timeout->tv_usec;
    }
    int ready = PosixSockets::Poll(waits, limit);
    if (ready < 0)
        return Fail(-ready);
    for (int which = 0; which < 3; ++which) {
        fd_set* set = sets[which];
        if (!set)
            continue;
        // Compacts the set in place, in its old order, as WSAFDClr does.
        u_int kept = 0;
        for (u_int i = 0; i < set->fd_count; ++i) {
            for (const PosixSockets::Wait& wait : waits) {
                bool isReady = which == 0 ? wait.readReady : which == 1 ? wait.writeReady : wait.exceptReady;
                if (wait.fd == (int)set->fd_array[i] && isReady) {
                    set->fd_array[kept++] = set->fd_array[i];
                    break;
                }
            }
        }
        set->fd_count = kept;
    }
    // Counts each readiness separately: a socket left in both readSet and writeSet adds 2.
    return ready;
}

// A null or empty name asks for this host. On failure the thread's previous result is left intact.
hostent* gethostbyname(const char* name)
{
    if (!Started())
        return nullptr;
    HostEntry& host = hostEntry;
    std::vector<uint32_t> addresses;
    std::string canonical;
    int result = PosixSockets::Resolve(name ? name : "", canonical, addresses);
    if (result < 0) {
        lastError = -result;
        return nullptr;
    }
    host.name = canonical;
    host.addresses.assign(addresses.begin(), addresses.end());
    host.addressList.clear();
    // The pointers are taken only after the addresses are complete, since a later change to that
    // vector could move them. A null pointer ends the list, which is how readers find its end.
    for (ULONG& address : host.addresses)
        host.addressList.push_back(reinterpret_cast<char*>(&address));
    host.addressList.push_back(nullptr);
    host.noAliases = nullptr;
    host.entry.h_name = &host.name[0];
    host.entry.h_aliases = &host.noAliases;
    host.entry.h_addrtype = AF_INET;
    host.entry.h_length = 4;
    host.entry.h_addr_list = host.addressList.data();
    return &host.entry;
}

ULONG inet_addr(const char* text)
{
    uint32_t address;
    return PosixSockets::ParseAddress(text, &address) ? address : INADDR_NONE;
}

// Lays the bytes out high first by shifting, so it is right on either kind of host. Port 80 is
// 0x0050, stored as 00 50; a little-endian machine reads that back as 0x5000.
u_short htons(u_short value)
{
    const unsigned char bytes[2] = {(unsigned char)(value >> 8), (unsigned char)value};
    u_short result;
    memcpy(&result, bytes, sizeof(result));
    return result;
}

// Swapping two bytes, or leaving them alone, is its own inverse, so one function serves both
// directions.
u_short ntohs(u_short value)
{
    return htons(value);
}

ULONG htonl(ULONG value)
{
    const unsigned char bytes[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                                    (unsigned char)(value >> 8), (unsigned char)value};
    ULONG result;
    memcpy(&result, bytes, sizeof(result));
    return result;
}

// Reversing four bytes twice restores them, so the same conversion leads back to host order.
ULONG ntohl(ULONG value)
{
    return htonl(value);
}
