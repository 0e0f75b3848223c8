/*
 * Drives the Winsock calls end to end over real loopback connections and checks both their results
 * and the codes left in WSAGetLastError. The tests that open connections share a fixture that
 * starts the library before the body and, afterwards, closes the sockets it tracked before the
 * matching cleanup. One thread plays client and server, so a test connects first, accepts next and
 * waits for readability before it relies on data having arrived. The start-up, byte order, address
 * and set tests run without the fixture; the start-up test depends on that, since it begins with
 * the library not started.
 */
#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the port in host order and converts it here. Port 0 asks the system to choose a free port
// at bind.
sockaddr_in Loopback(u_short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    return address;
}

// Returns the port in host order. 0 marks a failed query, which Listener then reports through its
// own check.
u_short LocalPort(SOCKET s)
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Copies the bytes in memory order, so an expected list such as {127, 0, 0, 1} shows network order
// whatever the byte order of the host.
std::vector<unsigned char> BytesOf(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// Each test gets its own start-up, cleanup and socket list. A socket opened by a test should pass
// through Track, or it outlives the test body.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        // A fatal failure here makes the test body be skipped, so no test runs against a library
        // that did not start.
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    }

    void TearDown() override
    {
        // Sockets go before WSACleanup, because closesocket needs the library to be started still.
        for (SOCKET s : sockets)
            closesocket(s);
        EXPECT_EQ(WSACleanup(), 0);
    }

    // Hands its argument back, so it can wrap a socket or accept call in place. A failed call
    // passes through unrecorded, and the caller can still test for INVALID_SOCKET.
    SOCKET Track(SOCKET s)
    {
        if (s != INVALID_SOCKET)
            sockets.push_back(s);
        return s;
    }

    // Needed after a test closes a tracked socket itself. Otherwise TearDown would close the same
    // handle a second time, when the number may already belong to another socket.
    void Forget(SOCKET s)
    {
        for (size_t i = 0; i < sockets.size(); ++i)
            if (sockets[i] == s)
                sockets.erase(sockets.begin() + i);
    }

    // A listening socket on 127.0.0.1 and the port the system gave it.
    SOCKET Listener(u_short& port, int backlog = 4)
    {
        SOCKET s = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        EXPECT_NE(s, INVALID_SOCKET);
        sockaddr_in address = Loopback(0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(s, backlog), 0);
        // The port can be read only after bind, since the address asked for port 0.
        port = LocalPort(s);
        EXPECT_NE(port, 0);
        return s;
    }

    // Returns before anyone calls accept: the system completes the connection and queues it in the
    // listener's backlog. That is what lets one thread hold both ends.
    SOCKET Connected(u_short port)
    {
        SOCKET s = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = Loopback(port);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << WSAGetLastError();
        return s;
    }

    // True when the socket became readable within the time.
    bool WaitReadable(SOCKET s, long microseconds = 5000000)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        // Splits the time into whole seconds and the rest: the default 5000000 becomes {5, 0}.
        // With 0 the select only polls. A listener counts as readable when a connection waits, and
        // a connected socket also when its peer has closed.
        timeval limit = {microseconds / 1000000, microseconds % 1000000};
        return select(0, &set, nullptr, nullptr, &limit) == 1 && FD_ISSET(s, &set);
    }

    std::vector<SOCKET> sockets;
};

} // namespace

TEST(WinsockStartup, NegotiatesTheVersionAndCountsItsUsers)
{
    // Nothing else of this program holds Winsock at this point.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    // Read straight after the failing call, because a later call may replace the stored code. The
    // same order is kept throughout the tests.
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("localhost"), nullptr);

    // MAKEWORD puts its first argument, the major version, in the low byte, so (2, 0) is 0x0002. A
    // request above 2.2, such as 3.0, is granted 0x0202, while one below 1.1 is refused.
    struct Case {
        WORD requested;
        int result;
        WORD granted;
    } cases[] = {
        {MAKEWORD(2, 0), 0, 0x0002},
        {MAKEWORD(1, 1), 0, 0x0101},
        {MAKEWORD(2, 2), 0, 0x0202},
        {MAKEWORD(3, 0), 0, 0x0202},
        {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0},
        {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
    };
    int started = 0;
    for (const Case& c : cases) {
        WSADATA data;
        // Fills the structure with a pattern, so a version field the call failed to write would
        // read 0xABAB and not pass by chance.
        memset(&data, 0xAB, sizeof(data));
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
        if (c.result == 0) {
            // Only successful start-ups count as users. The table has four of them, so four
            // cleanups must succeed.
            ++started;
            EXPECT_EQ(data.wVersion, c.granted);
            EXPECT_EQ(data.wHighVersion, 0x0202);
        }
    }
    // The version is acceptable here, so the null pointer alone causes the failure. It adds no
    // user either.
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), nullptr), WSAEFAULT);
    for (int i = 0; i < started; ++i)
        EXPECT_EQ(WSACleanup(), 0);
    // One cleanup more than there were start-ups fails, which shows that neither the refused
    // versions nor the null pointer raised the count.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(WinsockByteOrder, PutsTheHighByteFirst)
{
    u_short s = htons(0x1234);
    EXPECT_EQ(BytesOf(&s, 2), (std::vector<unsigned char>{0x12, 0x34}));
    ULONG l = htonl(0x01020304u);
    EXPECT_EQ(BytesOf(&l, 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    // Zero and values with unequal bytes must survive the round trip.
    for (u_short value : {0, 1, 0x00ff, 0xff00, 0xfffe, 8080})
        EXPECT_EQ(ntohs(htons(value)), value);
    for (ULONG value : {0u, 1u, 0x7f000001u, 0xdeadbeefu})
        EXPECT_EQ(ntohl(htonl(value)), value);
}

TEST(WinsockAddresses, ParseDottedText)
{
    // With fewer than four parts the last one is wider: in 10.1.258, 258 is 1 * 256 + 2 and gives
    // the bytes 1, 2. In 0x7f.1 the first part is hexadecimal and the 1 fills three bytes as 0, 0,
    // 1.
    struct Case {
        const char* text;
        std::vector<unsigned char> bytes; // empty: INADDR_NONE
    } cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}},
        {"192.168.10.200", {192, 168, 10, 200}},
        {"0.0.0.0", {0, 0, 0, 0}},
        {"10.1.258", {10, 1, 1, 2}}, // the last part fills the remaining bytes
        {"0x7f.1", {127, 0, 0, 1}},
        {"256.1.1.1", {}},
        {"1.2.3.4.5", {}},
        {"host.name", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        ULONG address = inet_addr(c.text);
        if (c.bytes.empty())
            EXPECT_EQ(address, INADDR_NONE) << c.text;
        else
            EXPECT_EQ(BytesOf(&address, 4), c.bytes) << c.text;
    }
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(WinsockFdSet, HoldsAtMostFdSetSizeSocketsOnceEach)
{
    static_assert(FD_SETSIZE == 64, "Winsock's default set size");
    fd_set set;
    FD_ZERO(&set);
    EXPECT_EQ(set.fd_count, 0u);
    // Fills the set with 100 to 163, exactly 64 entries. The set macros only handle numbers, so no
    // real sockets are needed.
    for (SOCKET s = 100; s < 100 + FD_SETSIZE; ++s)
        FD_SET(s, &set);
    EXPECT_EQ(set.fd_count, (u_int)FD_SETSIZE);
    FD_SET((SOCKET)100, &set); // already there
    FD_SET((SOCKET)5000, &set); // no room
    EXPECT_EQ(set.fd_count, (u_int)FD_SETSIZE);
    EXPECT_FALSE(FD_ISSET((SOCKET)5000, &set));
    EXPECT_TRUE(FD_ISSET((SOCKET)163, &set));

    // Removal closes the gap and keeps the order: 102 moves from index 2 to index 1. The freed
    // place then lets 5000 in, which the full set had ignored.
    FD_CLR((SOCKET)101, &set);
    EXPECT_EQ(set.fd_count, (u_int)FD_SETSIZE - 1);
    EXPECT_FALSE(FD_ISSET((SOCKET)101, &set));
    EXPECT_EQ(set.fd_array[0], (SOCKET)100);
    EXPECT_EQ(set.fd_array[1], (SOCKET)102);
    FD_SET((SOCKET)5000, &set);
    EXPECT_TRUE(FD_ISSET((SOCKET)5000, &set));

    FD_ZERO(&set);
    // Here there is plenty of room, so the count of 1 comes from the duplicate check and not from
    // a full set. Clearing a number that is absent changes nothing.
    FD_SET((SOCKET)7, &set);
    FD_SET((SOCKET)7, &set);
    EXPECT_EQ(set.fd_count, 1u);
    FD_CLR((SOCKET)8, &set);
    EXPECT_EQ(set.fd_count, 1u);
}

TEST_F(Winsock, ConnectsAcceptsAndCarriesBytesBothWays)
{
    u_short port = 0;
    SOCKET listener = Listener(port);
    SOCKET client = Connected(port);

    sockaddr_in peer{};
    int length = sizeof(peer);
    SOCKET served = Track(accept(listener, reinterpret_cast<sockaddr*>(&peer), &length));
    ASSERT_NE(served, INVALID_SOCKET) << WSAGetLastError();
    EXPECT_EQ(length, (int)sizeof(sockaddr_in));
    EXPECT_EQ(peer.sin_family, AF_INET);
    EXPECT_EQ(BytesOf(&peer.sin_addr, 4), (std::vector<unsigned char>{127, 0, 0, 1}));
    // The server sees the client under the port the system gave the client's end, which ties the
    // accepted socket to this connection.
    EXPECT_EQ(ntohs(peer.sin_port), LocalPort(client));

    // The zero byte in second place would end a C string, so the lengths are given as 7: two
    // leading bytes and five letters.
    const char hello[] = "\x05\x00hello";
    EXPECT_EQ(send(client, hello, 7, 0), 7);
    char buffer[64] = {};
    ASSERT_TRUE(WaitReadable(served));
    // Peeking leaves the bytes queued, so the next recv still gets all 7 and not the remaining 5.
    EXPECT_EQ(recv(served, buffer, 2, MSG_PEEK), 2);
    EXPECT_EQ(recv(served, buffer, sizeof(buffer), 0), 7);
    EXPECT_EQ(std::string(buffer, 7), std::string(hello, 7));

    std::string big(200000, 'x');
    // The pattern runs through all 256 byte values before it repeats, so lost or misplaced data
    // shows in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)(i * 31);
    size_t sent = 0;
    std::string received;
    // Sending and receiving alternate because this thread serves both ends. Sends are at most
    // 65536 bytes and may take less, so the count returned moves the position. The poll with time
    // 0 returns to sending when nothing has arrived; each pass reads at most 64 bytes.
    while (received.size() < big.size()) {
        if (sent < big.size()) {
            int n = send(served, big.data() + sent, (int)std::min<size_t>(big.size() - sent, 65536), 0);
            ASSERT_GT(n, 0);
            sent += (size_t)n;
        }
        if (WaitReadable(client, 0)) {
            int n = recv(client, buffer, sizeof(buffer), 0);
            ASSERT_GT(n, 0);
            received.append(buffer, (size_t)n);
        }
    }
    EXPECT_EQ(received, big);

    // An orderly close reads as 0 bytes.
    EXPECT_EQ(closesocket(served), 0);
    Forget(served);
    ASSERT_TRUE(WaitReadable(client));
    EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 0);
}

TEST_F(Winsock, SelectReportsOnlyTheReadySockets)
{
    u_short port = 0;
    SOCKET listener = Listener(port);
    SOCKET quiet = Connected(port);
    SOCKET busy = Connected(port);
    // Both queued connections are accepted first, or the listener would be readable in the select
    // that expects nothing.
    SOCKET first = Track(accept(listener, nullptr, nullptr));
    SOCKET second = Track(accept(listener, nullptr, nullptr));
    ASSERT_NE(first, INVALID_SOCKET);
    ASSERT_NE(second, INVALID_SOCKET);

    // Nothing pending: a zero time-out returns 0 and empties the set.
    fd_set reads;
    FD_ZERO(&reads);
    FD_SET(listener, &reads);
    FD_SET(quiet, &reads);
    FD_SET(busy, &reads);
    timeval none = {0, 0};
    EXPECT_EQ(select(0, &reads, nullptr, nullptr, &none), 0);
    EXPECT_EQ(reads.fd_count, 0u);

    // Data on one connection and a new connection waiting; once both have arrived, a select
    // without waiting sees exactly those two among the three readers.
    EXPECT_EQ(send(second, "ab", 2, 0), 2);
    // Left unaccepted on purpose: the waiting connection keeps the listener readable for the later
    // select.
    Connected(port);
    ASSERT_TRUE(WaitReadable(listener));
    fd_set either;
    FD_ZERO(&either);
    FD_SET(quiet, &either);
    FD_SET(busy, &either);
    timeval wait = {5, 0};
    ASSERT_EQ(select(0, &either, nullptr, nullptr, &wait), 1);
    // The order of accepts need not tell which client belongs to second. Select has cut the set
    // down to the one ready socket, so its first entry is the client that got the data.
    SOCKET withData = either.fd_array[0];

    // Select overwrites its sets with the ready sockets, so they are filled again before each
    // call.
    FD_ZERO(&reads);
    FD_SET(listener, &reads);
    FD_SET(quiet, &reads);
    FD_SET(busy, &reads);
    fd_set writes;
    FD_ZERO(&writes);
    FD_SET(quiet, &writes);
    // The result counts across all sets: the listener and the client with data for reading, plus
    // quiet for writing, make 3.
    EXPECT_EQ(select(0, &reads, &writes, nullptr, &none), 3);
    EXPECT_EQ(reads.fd_count, 2u);
    EXPECT_TRUE(FD_ISSET(listener, &reads));
    EXPECT_TRUE(FD_ISSET(withData, &reads));
    EXPECT_EQ(writes.fd_count, 1u);
    EXPECT_TRUE(FD_ISSET(quiet, &writes));

    // Nothing to wait for, or a handle that is no socket, is an error.
    fd_set empty;
    FD_ZERO(&empty);
    EXPECT_EQ(select(0, &empty, nullptr, nullptr, &none), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &none), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    fd_set bad;
    FD_ZERO(&bad);
    // The set accepts any number; the bad handle is noticed only by select.
    FD_SET(INVALID_SOCKET, &bad);
    EXPECT_EQ(select(0, &bad, nullptr, nullptr, &none), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    timeval negative = {-1, 0};
    FD_ZERO(&reads);
    // A valid socket in the set leaves the negative time-out as the only cause of the error.
    FD_SET(quiet, &reads);
    EXPECT_EQ(select(0, &reads, nullptr, nullptr, &negative), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Winsock, NonBlockingSocketsReportWouldBlock)
{
    u_short port = 0;
    SOCKET listener = Listener(port);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    SOCKET client = Connected(port);
    // Without this wait the non-blocking accept could run before the connection is queued and
    // report would-block again.
    ASSERT_TRUE(WaitReadable(listener));
    // Accepted from a non-blocking socket, and so non-blocking itself.
    SOCKET served = Track(accept(listener, nullptr, nullptr));
    ASSERT_NE(served, INVALID_SOCKET);
    char buffer[16];
    EXPECT_EQ(recv(served, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Preset to a value that cannot be mistaken for the expected 0, so the call must really have
    // written it.
    u_long available = 99;
    EXPECT_EQ(ioctlsocket(served, FIONREAD, &available), 0);
    EXPECT_EQ(available, 0u);
    EXPECT_EQ(send(client, "12345", 5, 0), 5);
    ASSERT_TRUE(WaitReadable(served));
    EXPECT_EQ(ioctlsocket(served, FIONREAD, &available), 0);
    EXPECT_EQ(available, 5u);

    u_long off = 0;
    EXPECT_EQ(ioctlsocket(served, FIONBIO, &off), 0);
    // The socket blocks again by now, but the five bytes counted above are already queued, so this
    // returns at once.
    EXPECT_EQ(recv(served, buffer, sizeof(buffer), 0), 5);

    // A connect that cannot finish at once is a would-block, then the socket turns writable.
    SOCKET later = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(ioctlsocket(later, FIONBIO, &on), 0);
    sockaddr_in address = Loopback(port);
    int result = connect(later, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // A loopback connect may also finish immediately, so success is accepted and only the pending
    // case is checked further.
    if (result == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        fd_set writes;
        FD_ZERO(&writes);
        FD_SET(later, &writes);
        timeval wait = {5, 0};
        EXPECT_EQ(select(0, nullptr, &writes, nullptr, &wait), 1);
    }
}

TEST_F(Winsock, FailuresCarryWinsockErrorCodes)
{
    // The port of a socket that is bound but never listens refuses connections.
    SOCKET idle = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in any = Loopback(0);
    ASSERT_EQ(bind(idle, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    // The idle socket stays open until TearDown, which keeps its port from going to some other
    // listener.
    u_short refusing = LocalPort(idle);

    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in target = Loopback(refusing);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&target), sizeof(target)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // Pins the number as well as the name, so a wrongly defined constant is caught.
    EXPECT_EQ(WSAGetLastError(), 10061);

    u_short port = 0;
    // The returned handle is dropped because the fixture already tracks it. It has to stay open
    // for the clash below.
    Listener(port);
    SOCKET clash = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in taken = Loopback(port);
    EXPECT_EQ(bind(clash, reinterpret_cast<sockaddr*>(&taken), sizeof(taken)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    // A length of 4 is too short for a sockaddr_in and fails as a bad address. The next case gives
    // the full length, so that only the family is wrong.
    EXPECT_EQ(bind(clash, reinterpret_cast<sockaddr*>(&taken), 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    sockaddr_in wrongFamily = Loopback(0);
    wrongFamily.sin_family = 23;
    EXPECT_EQ(bind(clash, reinterpret_cast<sockaddr*>(&wrongFamily), sizeof(wrongFamily)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);

    char buffer[8];
    EXPECT_EQ(recv(clash, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);

    // The rows cover an unsupported family, an unsupported type and, in the last two, protocols
    // that do not fit the socket type.
    struct Refusal {
        int af, type, protocol;
        int error;
    } refusals[] = {
        {23, SOCK_STREAM, 0, WSAEAFNOSUPPORT},
        {AF_INET, 5, 0, WSAESOCKTNOSUPPORT},
        {AF_INET, SOCK_STREAM, IPPROTO_UDP, WSAEPROTONOSUPPORT},
        {AF_INET, SOCK_DGRAM, IPPROTO_TCP, WSAEPROTONOSUPPORT},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(socket(r.af, r.type, r.protocol), INVALID_SOCKET);
        EXPECT_EQ(WSAGetLastError(), r.error) << r.af << " " << r.type << " " << r.protocol;
    }

    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(send((SOCKET)999999, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

    int yes = 1;
    // The valid call comes first, so the failures after it are due to the unknown option and the
    // null value, not to the socket.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes)), 0);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&yes), sizeof(yes)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    u_long value = 0;
    EXPECT_EQ(ioctlsocket(s, 0x1234, &value), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    // The top-level name invalid is reserved and never resolves, so the lookup fails on any
    // ordinary network.
    EXPECT_EQ(gethostbyname("no.such.host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST_F(Winsock, ClosesOnlySockets)
{
    // A handle that happens to be an open file is not closed as if it were a socket.
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    SOCKET notASocket = (SOCKET)fileno(file);
    EXPECT_EQ(closesocket(notASocket), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    ASSERT_GE(fputs("still open", file), 0);
    // The text may sit in the stream's buffer until this flush writes it to the descriptor. A
    // wrongly closed descriptor would show here.
    ASSERT_EQ(fflush(file), 0);
    rewind(file);
    char text[16] = {};
    ASSERT_NE(fgets(text, sizeof(text), file), nullptr);
    EXPECT_STREQ(text, "still open");
    fclose(file);
}

TEST_F(Winsock, AResetConnectionIsAnErrorNotASignal)
{
    u_short port = 0;
    SOCKET listener = Listener(port);
    SOCKET client = Connected(port);
    SOCKET served = Track(accept(listener, nullptr, nullptr));
    ASSERT_NE(served, INVALID_SOCKET);

    // Closing with unread data makes the system reset the connection.
    EXPECT_EQ(send(client, "unread", 6, 0), 6);
    // The data must have reached this end before the close, or there would be nothing unread to
    // cause the reset.
    ASSERT_TRUE(WaitReadable(served));
    EXPECT_EQ(closesocket(served), 0);
    Forget(served);
    ASSERT_TRUE(WaitReadable(client));
    char buffer[8];
    EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // Writing into the dead connection must not raise SIGPIPE; the test would end here if it did.
    int result = 0;
    // A send may still be accepted before the error surfaces, so up to three are tried. Stopping
    // at the first failure keeps its error code for the check below.
    for (int i = 0; i < 3 && result != SOCKET_ERROR; ++i)
        result = send(client, "more", 4, 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(Winsock, ResolvesHostNames)
{
    struct Case {
        const char* name;
    } cases[] = {{"localhost"}, {"127.0.0.1"}};
    for (const Case& c : cases) {
        // The result lives in storage owned by the library that a later lookup may reuse, so it is
        // examined before the next call.
        hostent* host = gethostbyname(c.name);
        ASSERT_NE(host, nullptr) << c.name;
        EXPECT_EQ(host->h_addrtype, AF_INET);
        EXPECT_EQ(host->h_length, 4);
        ASSERT_NE(host->h_addr_list[0], nullptr);
        EXPECT_EQ(BytesOf(host->h_addr_list[0], 4), (std::vector<unsigned char>{127, 0, 0, 1})) << c.name;
        EXPECT_NE(host->h_name, nullptr);
        ASSERT_NE(host->h_aliases, nullptr);
        EXPECT_EQ(host->h_aliases[0], nullptr);
    }
    // The empty name is this machine, which can be bound to.
    hostent* local = gethostbyname("");
    ASSERT_NE(local, nullptr);
    ASSERT_NE(local->h_addr_list[0], nullptr);
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The address list already holds network order, so the four bytes are copied unconverted. The
    // port stays 0, and the system picks a free one.
    memcpy(&address.sin_addr, local->h_addr_list[0], 4);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << WSAGetLastError();
}
