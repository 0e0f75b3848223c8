/*
 * Runs veyTcpServer and veyTcpClient against each other over real sockets, and each of them
 * against peers that write raw bytes. A message travels as a two-byte length followed by its
 * content, and the receiving end hands it to OnReceive whole, however the bytes were split on the
 * way. TestServer and TestClient turn callbacks into entries guarded by a Record, and the test
 * thread waits on that Record before it checks anything. An optional react function runs inside
 * the receive callback, to answer or close from there.
 */
#include "vey/interaction/veySocket.h"
#include "vey/interaction/veyTcpClient.h"
#include "vey/interaction/veyTcpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VEY::veyIpAddress;
using VEY::veySocket;
using VEY::veyTcpClient;
using VEY::veyTcpPacket;
using VEY::veyTcpServer;

namespace {

const auto kWait = std::chrono::seconds(10);

// Uses the packet's size, so empty messages and zero bytes survive. The text is a copy that does
// not depend on the packet's lifetime.
std::string Text(const veyTcpPacket& packet)
{
    return std::string(reinterpret_cast<const char*>(packet.data.get()), packet.size);
}

// Steps by 7 through the alphabet, giving a, h, o, v, c and so on, and repeats after 26 bytes.
// Bytes that are lost or out of order therefore show up in a comparison.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = (char)('a' + (i * 7) % 26);
    return text;
}

// What happened, written by the socket threads and waited for by the test.
class Record {
public:
    // Looks again at every change and every 20 ms, for what changes without telling.
    bool WaitFor(const std::function<bool()>& done)
    {
        // The condition runs with the mutex held. It must read the fields directly: calling Read,
        // Change or helpers such as Messages() from it would lock the same mutex twice.
        auto deadline = std::chrono::steady_clock::now() + kWait;
        std::unique_lock<std::mutex> hold(mutex);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Gives up the mutex while it waits, which is what lets the socket threads record
            // anything.
            changed.wait_for(hold, std::chrono::milliseconds(20));
        }
        return true;
    }
    template <class F>
    void Change(F f)
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            f();
        }
        changed.notify_all();
    }
    template <class F>
    auto Read(F f)
    {
        // The result is returned by value, so what leaves the lock is a copy that later callbacks
        // cannot change.
        std::lock_guard<std::mutex> hold(mutex);
        return f();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
};

struct Received {
    int slot;
    std::string text;
};

class TestServer : public veyTcpServer {
public:
    // Stops the threads while this object is still complete. Left to the base class, a callback
    // could arrive after record and the lists were destroyed, when the overrides no longer apply.
    ~TestServer() override { Stop(); }

    void OnClientConnect(int slot) override
    {
        record.Change([&] { connects.push_back(slot); });
    }
    void OnClientDisconnect(int slot) override
    {
        // Still used while it is told.
        bool used = GetSlots()[slot].IsUsed();
        record.Change([&] {
            disconnects.push_back(slot);
            // Once a disconnect is told for an unused slot this stays false, so one check at the
            // end covers them all.
            usedWhenTold = usedWhenTold && used;
        });
    }
    void OnReceive(int slot, veyTcpPacket& packet) override
    {
        std::string text = Text(packet);
        // The message is recorded before react runs, so a test that sees it cannot assume the
        // reaction has finished. React is called without the record's lock and may therefore send,
        // close or cause further callbacks. It must be set before messages can arrive, since it is
        // read without a lock.
        record.Change([&] { received.push_back({slot, text}); });
        if (react)
            react(*this, slot, text);
    }
    void OnError(int code) override
    {
        record.Change([&] { errors.push_back(code); });
    }

    bool Start(DWORD clients)
    {
        // Port 0 lets the system choose a free port, so tests do not collide over a fixed number.
        // The address and port to connect to are known only after Listen has succeeded.
        if (!Listen(0, clients))
            return false;
        host = GetAddress().ToString();
        port = GetPort();
        return port != 0;
    }

    size_t Connects() { return record.Read([&] { return connects.size(); }); }
    size_t Disconnects() { return record.Read([&] { return disconnects.size(); }); }
    std::vector<Received> Messages() { return record.Read([&] { return received; }); }

    Record record;
    std::vector<int> connects, disconnects, errors;
    std::vector<Received> received;
    bool usedWhenTold = true;
    std::function<void(TestServer&, int, const std::string&)> react;
    std::string host;
    u_short port = 0;
};

class TestClient : public veyTcpClient {
public:
    // Disconnects here for the same reason that TestServer stops in its destructor: the callbacks
    // use members of this class.
    ~TestClient() override { Disconnect(); }

    void OnConnect() override
    {
        record.Change([&] { ++connects; });
    }
    void OnDisconnect() override
    {
        record.Change([&] { ++disconnects; });
    }
    void OnReceive(veyTcpPacket& packet) override
    {
        std::string text = Text(packet);
        record.Change([&] { received.push_back(text); });
        if (react)
            react(*this, text);
    }
    void OnError(int code) override
    {
        record.Change([&] { errors.push_back(code); });
    }

    int Disconnects() { return record.Read([&] { return disconnects; }); }
    std::vector<std::string> Messages() { return record.Read([&] { return received; }); }

    Record record;
    int connects = 0, disconnects = 0;
    std::vector<std::string> received;
    std::vector<int> errors;
    std::function<void(TestClient&, const std::string&)> react;
};

// A peer that writes raw bytes, to send what our own client never would.
class RawPeer {
public:
    // Each peer pairs its own WSAStartup with the WSACleanup in the destructor. TCP_NODELAY sends
    // small writes at once; without it the network layer could join the single bytes that Send
    // writes.
    RawPeer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 0), &data);
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        int on = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    }
    ~RawPeer()
    {
        Close();
        WSACleanup();
    }
    // A small receive buffer keeps what the network holds for a peer that reads nothing small.
    void ShrinkReceiveBuffer()
    {
        // Has to be called before Connect, so that the small window applies from the start of the
        // connection.
        int size = 4096;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    }
    bool Connect(const std::string& host, u_short port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        // Takes only a dotted address, because inet_addr looks up no names.
        address.sin_addr.S_un.S_addr = inet_addr(host.c_str());
        return connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    void Send(const std::vector<BYTE>& bytes, bool oneByOne = false)
    {
        if (!oneByOne) {
            send(s, reinterpret_cast<const char*>(bytes.data()), (int)bytes.size(), 0);
            return;
        }
        for (BYTE b : bytes) {
            send(s, reinterpret_cast<const char*>(&b), 1, 0);
            // Gives each byte a receive of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Forgets the socket after closing it, so the destructor can call this again without closing a
    // handle twice.
    void Close()
    {
        if (s != INVALID_SOCKET)
            closesocket(s);
        s = INVALID_SOCKET;
    }

private:
    SOCKET s = INVALID_SOCKET;
};

// Builds what the server expects on the wire: the length with its low byte first, not counting
// these two bytes, and then the message. "split" begins with 5, 0, and a message of 300 bytes with
// 44, 1. Sizes above 65535 do not fit.
std::vector<BYTE> Frame(const std::string& message)
{
    std::vector<BYTE> frame = {(BYTE)(message.size() & 0xff), (BYTE)(message.size() >> 8)};
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

} // namespace

TEST(veySocket, ResolvesAHostAndRefusesNoName)
{
    veyIpAddress address;
    ASSERT_TRUE(veySocket::ResolveHost("127.0.0.1", address));
    EXPECT_EQ(address.ToString(), "127.0.0.1");
    EXPECT_FALSE(veySocket::ResolveHost(nullptr, address));

    veySocket s;
    EXPECT_FALSE(s.IsValid());
    EXPECT_TRUE(s.Create());
    EXPECT_TRUE(s.IsValid());
    s.Close();
    // Closing twice must be harmless.
    s.Close();
    EXPECT_FALSE(s.IsValid());
}

// An object connects once in its life. The refused call without a host does not use that up, but
// after a real connection a second Connect fails, both while connected and after Disconnect.
TEST(veyTcpClient, ConnectRefusesNoHostAndASecondConnection)
{
    TestServer server;
    ASSERT_TRUE(server.Start(2));

    TestClient client;
    EXPECT_FALSE(client.Connect(nullptr, server.port));
    EXPECT_EQ(client.connects, 0);
    EXPECT_TRUE(client.errors.empty());
    EXPECT_EQ(client.Send("x", 1), 0u);

    ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
    // Checked without waiting, so OnConnect must have run before Connect returns.
    EXPECT_EQ(client.connects, 1);
    EXPECT_FALSE(client.Connect(server.host.c_str(), server.port));
    client.Disconnect();
    EXPECT_FALSE(client.Connect(server.host.c_str(), server.port));
    EXPECT_EQ(client.Send("x", 1), 0u);
    EXPECT_EQ(client.Disconnects(), 1);
}

TEST(veyTcpServer, ListenRefusesNoClientsAndMoreThanTheSelectSetHolds)
{
    TestServer server;
    EXPECT_FALSE(server.Listen(0, 0));
    EXPECT_FALSE(server.Listen(0, veyTcpServer::kMaxClients + 1));
    // The same object is used after two refusals, so a refused Listen must leave it able to start.
    EXPECT_TRUE(server.Start(veyTcpServer::kMaxClients));
    // Slot 0 exists but is unused, while -1 and 1000 lie outside the table. Each must send nothing
    // instead of reaching past the slots.
    EXPECT_EQ(server.SendTo(0, "x", 1), 0u);
    EXPECT_EQ(server.SendTo(-1, "x", 1), 0u);
    EXPECT_EQ(server.SendTo(1000, "x", 1), 0u);
}

TEST(veyTcpClientServer, MessagesOfEverySizeArriveWholeBothWays)
{
    TestServer server;
    ASSERT_TRUE(server.Start(2));
    // Echoes each message to its sender, so one pass tests both directions.
    server.react = [](TestServer& s, int slot, const std::string& text) { s.SendTo(slot, text.data(), (DWORD)text.size()); };
    TestClient client;
    ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));

    // Includes the empty message, which is sent as a bare length, and 65535 bytes, the most that
    // two length bytes can express.
    const std::vector<std::string> messages = {"x", "", Pattern(55), Pattern(56), Pattern(57), Pattern(1000), Pattern(65535)};
    DWORD expectedBytes = 0;
    for (const std::string& m : messages) {
        EXPECT_EQ(client.Send(m.data(), (DWORD)m.size()), m.size() + 2);
        expectedBytes += (DWORD)m.size();
    }
    ASSERT_TRUE(client.record.WaitFor([&] { return client.received.size() == messages.size(); }));
    EXPECT_EQ(client.Messages(), messages);
    std::vector<Received> atServer = server.Messages();
    ASSERT_EQ(atServer.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(atServer[i].slot, 0);
        EXPECT_EQ(atServer[i].text, messages[i]);
    }

    DWORD sent, calls, extra, received, packets;
    client.GetStats(sent, calls, extra, received, packets);
    // Sent bytes include the two length bytes of each message, received bytes do not. The seven
    // messages hold 66704 bytes, so 66718 count as sent and 66704 as received.
    EXPECT_EQ(sent, expectedBytes + 2 * messages.size());
    EXPECT_EQ(received, expectedBytes);
    EXPECT_EQ(packets, messages.size());
    // A message takes at least one send call, and further calls needed to finish it are counted as
    // extra. Seven messages with two extra calls would make nine.
    EXPECT_EQ(calls, extra + messages.size());
    server.GetStats(sent, calls, extra, received, packets);
    EXPECT_EQ(received, expectedBytes);
    EXPECT_EQ(packets, messages.size());
}

TEST(veyTcpClientServer, AMessageTooLongForItsLengthIsRefusedWithoutSendingAByte)
{
    TestServer server;
    ASSERT_TRUE(server.Start(1));
    TestClient client;
    ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
    // Without this wait slot 0 could still be unused, and SendTo would return 0 for that reason
    // instead of the length.
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 1; }));

    // One byte more than the length field can hold. Cut to 16 bits, 65536 becomes 0, and the
    // receiver would take an empty message and then read the content as further lengths.
    const std::string tooLong(65536, 'z');
    EXPECT_EQ(client.Send(tooLong.data(), (DWORD)tooLong.size()), 0u);
    EXPECT_EQ(server.SendTo(0, tooLong.data(), (DWORD)tooLong.size()), 0u);
    EXPECT_EQ(client.errors, std::vector<int>{WSAEMSGSIZE});
    EXPECT_EQ(server.record.Read([&] { return server.errors; }), std::vector<int>{WSAEMSGSIZE});

    // The stream is still in step: the next message arrives as sent.
    EXPECT_EQ(client.Send("after", 5), 7u);
    ASSERT_TRUE(server.record.WaitFor([&] { return server.received.size() == 1; }));
    EXPECT_EQ(server.Messages()[0].text, "after");
    DWORD sent, calls, extra, received, packets;
    client.GetStats(sent, calls, extra, received, packets);
    // Only the five bytes of "after" and their length are counted, so the refused message left no
    // trace in the statistics.
    EXPECT_EQ(sent, 7u);
}

TEST(veyTcpServer, FramesSentByteByByteArriveWhole)
{
    TestServer server;
    ASSERT_TRUE(server.Start(1));
    RawPeer peer;
    ASSERT_TRUE(peer.Connect(server.host, server.port));
    // Two frames follow each other without a gap, 79 bytes in all. Written singly, they split both
    // the length and the content, and the second frame has to start exactly where the first ends.
    std::vector<BYTE> bytes = Frame("split");
    std::vector<BYTE> second = Frame(Pattern(70));
    bytes.insert(bytes.end(), second.begin(), second.end());
    peer.Send(bytes, true);
    ASSERT_TRUE(server.record.WaitFor([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.Messages()[0].text, "split");
    EXPECT_EQ(server.Messages()[1].text, Pattern(70));
}

// The peers send less than a whole frame and close. The server must drop the fragment, tell one
// disconnect and deliver no message, whatever length was claimed: in the third case 65535 bytes
// are announced and 10 follow.
TEST(veyTcpServer, ShortAndHostileInputNeitherCrashesNorStopsTheServer)
{
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    std::vector<BYTE> claimsMore = {0xff, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        {"one byte, less than a length field", {7}},
        {"a length field alone", {9, 0}},
        {"a length larger than what follows", claimsMore},
        {"the longest length and nothing else", {0xff, 0xff}},
    };
    TestServer server;
    ASSERT_TRUE(server.Start(4));
    size_t expectedDisconnects = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RawPeer peer;
            ASSERT_TRUE(peer.Connect(server.host, server.port));
            peer.Send(c.bytes);
        }
        ++expectedDisconnects;
        ASSERT_TRUE(server.record.WaitFor([&] { return server.disconnects.size() == expectedDisconnects; }));
        EXPECT_TRUE(server.Messages().empty());
        // Waits instead of checking at once, because the disconnect is told while the slot is
        // still in use and the count falls only afterwards.
        EXPECT_TRUE(server.record.WaitFor([&] { return server.GetClientCount() == 0; }));
    }
    // A well-behaved client is still served.
    TestClient client;
    ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
    client.Send("fine", 4);
    ASSERT_TRUE(server.record.WaitFor([&] { return server.received.size() == 1; }));
    EXPECT_EQ(server.Messages()[0].text, "fine");
}

TEST(veyTcpClient, ShortAndHostileInputFromTheServerIsDroppedWithTheConnection)
{
    // A listening socket of our own stands in for a hostile server.
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int length = sizeof(address);
    // The port in the address was left 0, so the system chose one, and this reads it back.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    u_short port = ntohs(address.sin_port);

    const std::vector<std::vector<BYTE>> cases = {{7}, {0xff, 0xff, 1, 2, 3}, {3, 0, 'a', 'b', 'c', 1}};
    for (const std::vector<BYTE>& bytes : cases) {
        // Connect returns once the listener's backlog has taken the connection, so this one thread
        // can connect first and accept afterwards. A new client is needed for each case, as one
        // connects only once.
        TestClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        SOCKET peer = accept(listener, nullptr, nullptr);
        ASSERT_NE(peer, INVALID_SOCKET);
        send(peer, reinterpret_cast<const char*>(bytes.data()), (int)bytes.size(), 0);
        closesocket(peer);
        ASSERT_TRUE(client.record.WaitFor([&] { return client.disconnects == 1; }));
        // Only the six-byte case holds a complete frame: length 3, "abc", and then one byte of a
        // next length. The message must be delivered and the odd byte dropped; the other cases
        // deliver nothing.
        std::vector<std::string> whole = bytes.size() == 6 ? std::vector<std::string>{"abc"} : std::vector<std::string>{};
        EXPECT_EQ(client.Messages(), whole);
        EXPECT_FALSE(client.IsConnected());
    }
    closesocket(listener);
    WSACleanup();
}

TEST(veyTcpClientServer, EachEndSeesTheOtherCloseOnce)
{
    TestServer server;
    ASSERT_TRUE(server.Start(2));

    // The client closes.
    {
        TestClient client;
        ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
        ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 1; }));
        client.Disconnect();
        // The second call must not tell the disconnect again.
        client.Disconnect();
        EXPECT_EQ(client.Disconnects(), 1);
        ASSERT_TRUE(server.record.WaitFor([&] { return server.disconnects.size() == 1; }));
        EXPECT_EQ(server.disconnects[0], server.connects[0]);
        EXPECT_TRUE(server.usedWhenTold);
        EXPECT_TRUE(server.record.WaitFor([&] { return server.GetClientCount() == 0; }));
        EXPECT_FALSE(server.GetSlots()[server.connects[0]].IsUsed());
    }

    // The server closes it, from another thread than its own.
    TestClient client;
    ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 2; }));
    server.CloseClient(server.record.Read([&] { return server.connects[1]; }));
    ASSERT_TRUE(client.record.WaitFor([&] { return client.disconnects == 1; }));
    EXPECT_FALSE(client.IsConnected());
    ASSERT_TRUE(server.record.WaitFor([&] { return server.GetClientCount() == 0; }));
    // Closed by the program, so not told as a disconnect.
    EXPECT_EQ(server.Disconnects(), 1u);
    // The client was already told when the server closed it, so its own Disconnect adds no second
    // callback.
    client.Disconnect();
    EXPECT_EQ(client.Disconnects(), 1);
}

TEST(veyTcpServer, AClientWaitsWhileEverySlotIsUsedAndTakesAFreedOne)
{
    TestServer server;
    ASSERT_TRUE(server.Start(2));
    TestClient first, second, third;
    ASSERT_TRUE(first.Connect(server.host.c_str(), server.port));
    ASSERT_TRUE(second.Connect(server.host.c_str(), server.port));
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 2; }));
    // The connection completes in the backlog but is not accepted.
    ASSERT_TRUE(third.Connect(server.host.c_str(), server.port));
    // Sent before the server has accepted the connection, so the network holds the bytes until a
    // slot becomes free.
    third.Send("waiting", 7);
    // Gives the server time to accept a third client wrongly; without the pause the counts below
    // could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.Connects(), 2u);
    EXPECT_EQ(server.GetClientCount(), 2u);

    int freed = server.record.Read([&] { return server.connects[0]; });
    // The freed slot is what lets the server accept the waiting client, which must then get that
    // same slot number.
    first.Disconnect();
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 3; }));
    EXPECT_EQ(server.connects[2], freed);
    ASSERT_TRUE(server.record.WaitFor([&] { return server.received.size() == 1; }));
    EXPECT_EQ(server.Messages()[0].slot, freed);
    EXPECT_EQ(server.Messages()[0].text, "waiting");
    std::vector<VEY::veyTcpClientSlot> slots = server.GetSlots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_STREQ(slots[freed].address, "127.0.0.1");
    EXPECT_NE(slots[freed].port, 0);
    EXPECT_EQ(slots[freed].id, freed);
}

TEST(veyTcpClientServer, ManyClientsSendAndReceiveABroadcast)
{
    const int kClients = 40;
    TestServer server;
    ASSERT_TRUE(server.Start(kClients));
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(clients.back()->Connect(server.host.c_str(), server.port));
    }
    // A broadcast reaches only accepted clients, so all of them must have been reported before the
    // test goes on.
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == (size_t)kClients; }));
    for (int i = 0; i < kClients; ++i) {
        // The number makes each text unique, and the pattern gives lengths that grow by five bytes
        // per client.
        std::string m = "from " + std::to_string(i) + Pattern(i * 5);
        clients[i]->Send(m.data(), (DWORD)m.size());
    }
    ASSERT_TRUE(server.record.WaitFor([&] { return server.received.size() == (size_t)kClients; }));
    std::vector<std::string> texts;
    for (const Received& r : server.Messages())
        texts.push_back(r.text);
    for (int i = 0; i < kClients; ++i) {
        std::string m = "from " + std::to_string(i) + Pattern(i * 5);
        // Messages from different clients may arrive in any order, so each is counted instead of
        // compared by position.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), m), 1) << m;
    }

    const std::string news = Pattern(300);
    // The result is the sum over the clients, length bytes included: 40 times 302 is 12080.
    EXPECT_EQ(server.Broadcast(news.data(), (DWORD)news.size()), kClients * (news.size() + 2));
    for (auto& client : clients) {
        ASSERT_TRUE(client->record.WaitFor([&] { return client->received.size() == 1; }));
        EXPECT_EQ(client->Messages()[0], news);
    }
}

TEST(veyTcpClientServer, CallbacksMayDisconnectAndEndsMayBeDestroyedMidStream)
{
    // The client disconnects from its own receive callback.
    TestServer server;
    ASSERT_TRUE(server.Start(8));
    // Twenty answers to one message keep data on the way when an end closes. For "close me" the
    // slot is closed from within its own receive callback, after the answers have been handed
    // over.
    server.react = [](TestServer& s, int slot, const std::string& text) {
        for (int i = 0; i < 20; ++i)
            s.SendTo(slot, text.data(), (DWORD)text.size());
        if (text == "close me")
            s.CloseClient(slot);
    };
    {
        TestClient client;
        client.react = [](TestClient& c, const std::string&) { c.Disconnect(); };
        ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
        client.Send("echo", 4);
        ASSERT_TRUE(client.record.WaitFor([&] { return client.disconnects == 1; }));
        // Disconnecting in the first callback must stop delivery, although up to nineteen more
        // answers may already have arrived.
        EXPECT_EQ(client.Messages().size(), 1u);
    }
    // The server closes a client from its own callback.
    {
        TestClient client;
        ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
        client.Send("close me", 8);
        ASSERT_TRUE(client.record.WaitFor([&] { return client.disconnects == 1; }));
    }
    // Clients destroyed while messages are on the way, then the server destroyed with
    // clients still connected and sending.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(clients.back()->Connect(server.host.c_str(), server.port));
        clients.back()->Send("burst", 5);
    }
    // Destroys the last three clients while answers to their bursts may still be coming in.
    clients.resize(3);
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending.load())
            for (auto& c : clients)
                c->Send("more", 4);
    });
    // The earlier messages number at most eight, so reaching ten proves that the sender thread's
    // messages are arriving when the server stops.
    ASSERT_TRUE(server.record.WaitFor([&] { return server.received.size() >= 10; }));
    server.Stop();
    server.Stop();
    for (auto& c : clients)
        ASSERT_TRUE(c->record.WaitFor([&] { return c->disconnects == 1; }));
    sending = false;
    // The sender uses the clients, so it has to end before they are destroyed. Until then it goes
    // on calling Send on clients that have lost their connection.
    sender.join();
    EXPECT_EQ(server.GetClientCount(), 0u);
}

TEST(veyTcpServer, TheSlotsHandedOutAreACopyThatTheSelectThreadLeavesAlone)
{
    TestServer server;
    ASSERT_TRUE(server.Start(1));
    TestClient client;
    ASSERT_TRUE(client.Connect(server.host.c_str(), server.port));
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 1; }));
    // Taken while the client is connected and compared after it has left: the copy still shows the
    // used slot and its address, and a fresh call shows the slot free.
    std::vector<VEY::veyTcpClientSlot> seen = server.GetSlots();
    client.Disconnect();
    ASSERT_TRUE(server.record.WaitFor([&] { return server.GetClientCount() == 0; }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].IsUsed());
    EXPECT_STREQ(seen[0].address, "127.0.0.1");
    EXPECT_FALSE(server.GetSlots()[0].IsUsed());
}

TEST(veyTcpServer, AClientThatStopsReadingNeitherStallsTheOthersNorGrowsWithoutBound)
{
    TestServer server;
    ASSERT_TRUE(server.Start(2));
    RawPeer stalled;
    stalled.ShrinkReceiveBuffer();
    ASSERT_TRUE(stalled.Connect(server.host, server.port));
    // Waiting for each connection in turn ties the entries to the peers: the first slot reported
    // belongs to the stalled one, the second to the reader.
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 1; }));
    int stalledSlot = server.record.Read([&] { return server.connects[0]; });
    TestClient reader;
    ASSERT_TRUE(reader.Connect(server.host.c_str(), server.port));
    ASSERT_TRUE(server.record.WaitFor([&] { return server.connects.size() == 2; }));
    int readerSlot = server.record.Read([&] { return server.connects[1]; });

    // Another thread sends the peer that reads nothing more than the network holds for it
    // (some 4 MB here), then more than the server keeps for it.
    const std::string big = Pattern(65535);
    // Eighty frames of 65537 bytes are about 5.2 million bytes, more than the network holds here,
    // so by then the server must be queueing for the stalled peer.
    const int kBeyondTheNetwork = 80;
    std::atomic<int> taken{0};
    std::atomic<bool> refused{false};
    std::thread fill([&] {
        for (int i = 0; i < 400 && !refused.load(); ++i) {
            // A full return value means the message was taken, though not necessarily sent yet.
            // Any other result ends the loop, and 400 rounds bound it if nothing is ever refused.
            if (server.SendTo(stalledSlot, big.data(), (DWORD)big.size()) == big.size() + 2)
                ++taken;
            else
                refused = true;
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Ends at eighty messages, at a refusal or after two seconds, so a SendTo that blocks cannot
    // hold the test here for ever.
    while (taken.load() < kBeyondTheNetwork && !refused.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = std::chrono::steady_clock::now();
    // Sent while the other thread may still be filling the stalled peer's queue. The message must
    // get through within half a second, which fails if one slow peer holds up sends to the others.
    EXPECT_EQ(server.SendTo(readerSlot, "6bytes", 6), 8u);
    ASSERT_TRUE(reader.record.WaitFor([&] { return reader.received.size() == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(reader.Messages()[0], "6bytes");
    fill.join();

    // The peer's queue ran full: it was let go, and the reader is still served.
    EXPECT_TRUE(refused.load());
    ASSERT_TRUE(server.record.WaitFor([&] { return server.GetClientCount() == 1; }));
    std::vector<int> errors = server.record.Read([&] { return server.errors; });
    // Searches the list instead of comparing it whole, since closing the stalled peer may report
    // other errors as well.
    EXPECT_NE(std::find(errors.begin(), errors.end(), WSAENOBUFS), errors.end());
    EXPECT_EQ(server.SendTo(readerSlot, "again", 5), 7u);
    ASSERT_TRUE(reader.record.WaitFor([&] { return reader.received.size() == 2; }));
}
