/*
 * Runs real servers and clients against each other over loopback TCP and checks the messages,
 * result codes and player lifetimes they report. Callbacks land in a Recorder, which stores a copy
 * of each; the test thread waits for a total with WaitFor and then reads the copies with Of. A
 * Host opens a session and publishes the port it got, and a Guest joins that port. Recorded events
 * are not cleared, so counts and indexes run from the start of the recorder's life. Where the byte
 * stream itself matters, a test plays one side with a plain socket and the DplayWire helpers.
 */
#include "platform/dplay/dplay8.h"
#include "platform/dplay/dplayWire.h"
#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const GUID kApplication = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kApplication in its last byte alone, 9 for 8, so a comparison that stops short of
// the end would take the two for equal.
const GUID kOtherApplication = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 9}};

// One message flattened to the values the tests look at. Fields a message type doesn't carry keep
// what Take starts with: player 0, empty data, S_OK and reason 0.
struct Event {
    DWORD type;
    DPNID player;
    std::string data;
    HRESULT result;
    DWORD reason;
};

// Every message a handler got, for the test thread to wait on.
class Recorder {
public:
    // The context is the recorder given to Initialize, so the recorder has to live until the
    // object using it is closed.
    static HRESULT Handle(PVOID context, DWORD type, PVOID message)
    {
        return static_cast<Recorder*>(context)->Take(type, message);
    }

    // Runs on whichever thread delivers the message. It copies the values out of the message,
    // because the test thread looks at them long after the handler has returned. Types without a
    // case are still recorded, by type alone.
    HRESULT Take(DWORD type, PVOID message)
    {
        Event event{type, 0, "", S_OK, 0};
        HRESULT answer = DPN_OK;
        switch (type) {
        case DPN_MSGID_CREATE_PLAYER:
            event.player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
            break;
        case DPN_MSGID_DESTROY_PLAYER:
            event.player = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer;
            event.reason = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dwReason;
            break;
        case DPN_MSGID_RECEIVE: {
            auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
            event.player = receive->dpnidSender;
            // The size is given explicitly, so a payload with zero bytes in it is kept whole.
            event.data.assign(reinterpret_cast<const char*>(receive->pReceiveData), receive->dwReceiveDataSize);
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE:
            event.result = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
            break;
        case DPN_MSGID_TERMINATE_SESSION:
            event.result = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
            break;
        case DPN_MSGID_SEND_COMPLETE:
            event.result = static_cast<DPNMSG_SEND_COMPLETE*>(message)->hResultCode;
            break;
        case DPN_MSGID_INDICATE_CONNECT:
            // The answer to this message decides whether the client gets in: a failure here
            // reaches the joining side as DPNERR_HOSTREJECTEDCONNECTION. The event is recorded
            // either way.
            answer = refuse ? DPNERR_GENERIC : DPN_OK;
            break;
        }
        {
            // The block ends the lock before the notify, so a woken waiter can take it at once.
            std::lock_guard<std::mutex> hold(lock);
            events.push_back(event);
        }
        changed.notify_all();
        return answer;
    }

    // Returns copies in order of arrival. The caller can index them without the lock while
    // handlers go on adding events.
    std::vector<Event> Of(DWORD type)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.type == type)
                found.push_back(e);
        return found;
    }

    // Waits until at least count events of the type have arrived in total, and gives false after
    // ten seconds. The condition is tested before the first sleep, so events that came before the
    // call count too: with the host's own player already recorded, waiting for 3 created players
    // needs two more.
    bool WaitFor(DWORD type, size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] {
            size_t n = 0;
            for (const Event& e : events)
                n += e.type == type;
            return n >= count;
        });
    }

    // Take reads this without the lock, so set it before a client starts to connect.
    bool refuse = false;

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
};

// The caller owns the one reference and has to release it. The address names the TCP/IP provider
// and nothing else; host name and port are added by those who need them.
IDirectPlay8Address* NewAddress()
{
    IDirectPlay8Address* address = nullptr;
    EXPECT_EQ(DirectPlay8AddressCreate(&IID_IDirectPlay8Address, reinterpret_cast<void**>(&address), nullptr), S_OK);
    EXPECT_EQ(address->SetSP(&CLSID_DP8SP_TCPIP), DPN_OK);
    return address;
}

// A null password leaves out the password flag, so an open session and a protected one come from
// the same function. The result holds the caller's password pointer, not a copy, so the string
// must outlast the call the description is passed to. A maxPlayers of 0 sets no limit.
DPN_APPLICATION_DESC Description(const GUID& application, const char16_t* password, DWORD maxPlayers)
{
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DPNSESSION_CLIENT_SERVER | (password ? DPNSESSION_REQUIREPASSWORD : 0);
    description.guidApplication = application;
    description.dwMaxPlayers = maxPlayers;
    description.pwszPassword = const_cast<WCHAR*>(password);
    return description;
}

// A session that is already open when the constructor returns, with port holding the number guests
// connect to.
class Host {
public:
    explicit Host(const char16_t* password = nullptr, DWORD maxPlayers = 0)
    {
        EXPECT_EQ(DirectPlay8Create(&IID_IDirectPlay8Server, reinterpret_cast<void**>(&server), nullptr), S_OK);
        EXPECT_EQ(server->Initialize(&record, &Recorder::Handle, 0), DPN_OK);
        IDirectPlay8Address* device = NewAddress();
        // Port 0 leaves the choice of port to the system, so tests don't compete for a fixed one.
        // The number really in use is read back after hosting.
        DWORD any = 0;
        device->AddComponent(DPNA_KEY_PORT, &any, sizeof(any), DPNA_DATATYPE_DWORD);
        DPN_APPLICATION_DESC description = Description(kApplication, password, maxPlayers);
        EXPECT_EQ(server->Host(&description, &device, 1, nullptr, nullptr, nullptr, 0), DPN_OK);
        device->Release();
        IDirectPlay8Address* local = nullptr;
        // In and out: the room in the array going in, here a single address.
        DWORD count = 1;
        EXPECT_EQ(server->GetLocalHostAddresses(&local, &count, 0), DPN_OK);
        DWORD size = sizeof(port), type = 0;
        EXPECT_EQ(local->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type), DPN_OK);
        local->Release();
    }
    // Close comes first, while record is still alive, because closing delivers destroy messages to
    // it. A test may have closed the server already, so the result of this call isn't checked.
    ~Host()
    {
        server->Close(0);
        server->Release();
    }

    IDirectPlay8Server* server = nullptr;
    Recorder record;
    DWORD port = 0;
};

// A client with its own recorder. It is meant for one Join, since Join reads the first completion
// recorded.
class Guest {
public:
    Guest()
    {
        EXPECT_EQ(DirectPlay8Create(&IID_IDirectPlay8Client, reinterpret_cast<void**>(&client), nullptr), S_OK);
        EXPECT_EQ(client->Initialize(&record, &Recorder::Handle, 0), DPN_OK);
    }
    ~Guest()
    {
        client->Close(0);
        client->Release();
    }

    // The result the connection completed with.
    HRESULT Join(DWORD port, const GUID& application = kApplication, const char16_t* password = nullptr)
    {
        // The connection is asynchronous: Connect gives a handle, and the outcome arrives in the
        // handler as a connect-complete message. Join turns this into a plain call by waiting for
        // that message.
        IDirectPlay8Address* host = NewAddress();
        // sizeof counts the terminator, which string components must include: 10 characters of 2
        // bytes make 20.
        const char16_t name[] = u"127.0.0.1";
        host->AddComponent(DPNA_KEY_HOSTNAME, name, sizeof(name), DPNA_DATATYPE_STRING);
        host->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
        IDirectPlay8Address* device = NewAddress();
        DPN_APPLICATION_DESC description = Description(application, password, 0);
        DPNHANDLE handle = 0;
        HRESULT started = client->Connect(&description, host, device, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0);
        host->Release();
        device->Release();
        // A connection refused at once has no completion to wait for, so its code is returned here
        // instead of after a ten-second timeout.
        if (started != DPNSUCCESS_PENDING)
            return started;
        EXPECT_NE(handle, 0u);
        if (!record.WaitFor(DPN_MSGID_CONNECT_COMPLETE, 1))
            return DPNERR_TIMEDOUT;
        return record.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result;
    }

    // With the default flag the call returns when the send is done, with its result. With flags 0
    // it returns DPNSUCCESS_PENDING and the result comes as a send-complete message.
    HRESULT Send(const std::string& text, DWORD flags = DPNSEND_SYNC)
    {
        DPN_BUFFER_DESC buffer = {(DWORD)text.size(), (BYTE*)text.data()};
        DPNHANDLE handle = 0;
        return client->Send(&buffer, 1, 0, nullptr, &handle, flags);
    }

    IDirectPlay8Client* client = nullptr;
    Recorder record;
};

// Splits the text over two buffers to check that they arrive joined as one message. For the 13
// characters of "to the second" the halves are 6 and 7; taking the second size by subtraction
// keeps the odd character.
HRESULT SendTo(IDirectPlay8Server* server, DPNID player, const std::string& text, DWORD flags = DPNSEND_SYNC)
{
    DPN_BUFFER_DESC buffers[2] = {{(DWORD)(text.size() / 2), (BYTE*)text.data()},
                                  {(DWORD)(text.size() - text.size() / 2), (BYTE*)text.data() + text.size() / 2}};
    DPNHANDLE handle = 0;
    return server->SendTo(player, buffers, 2, 0, nullptr, &handle, flags);
}

} // namespace

TEST(DirectPlay8, AServerAndTwoClientsExchangeMessagesAndSeeEachOtherComeAndGo)
{
    Host host;
    ASSERT_NE(host.port, 0u);
    // The host has a player of its own, created by hosting, so the first created player is the
    // host itself.
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_CREATE_PLAYER, 1));
    const DPNID hostPlayer = host.record.Of(DPN_MSGID_CREATE_PLAYER)[0].player;

    // The joins run one after the other, so the host's created players are in a known order: index
    // 0 the host, 1 the first guest, 2 the second.
    Guest first, second;
    ASSERT_EQ(first.Join(host.port), DPN_OK);
    ASSERT_EQ(second.Join(host.port), DPN_OK);
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_CREATE_PLAYER, 3));
    std::vector<Event> created = host.record.Of(DPN_MSGID_CREATE_PLAYER);
    DPNID firstPlayer = created[1].player, secondPlayer = created[2].player;
    EXPECT_NE(firstPlayer, secondPlayer);
    EXPECT_NE(firstPlayer, hostPlayer);
    EXPECT_NE(firstPlayer, DPNID_ALL_PLAYERS_GROUP);

    EXPECT_EQ(first.Send("from the first"), DPN_OK);
    // Large enough to span many reads of the stream, so the host has to put the message together
    // from pieces.
    EXPECT_EQ(second.Send(std::string(100000, 's')), DPN_OK);
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_RECEIVE, 2));
    std::vector<Event> got = host.record.Of(DPN_MSGID_RECEIVE);
    // The two messages travel on separate connections and may arrive in either order, so they are
    // told apart by sender.
    for (const Event& e : got) {
        if (e.player == firstPlayer)
            EXPECT_EQ(e.data, "from the first");
        else
            EXPECT_EQ(e.data, std::string(100000, 's'));
    }

    // The second guest gets this before the broadcast on the same connection, which is why the
    // indexes 0 and 1 below are fixed. The first guest gets the broadcast alone.
    EXPECT_EQ(SendTo(host.server, secondPlayer, "to the second"), DPN_OK);
    EXPECT_EQ(SendTo(host.server, DPNID_ALL_PLAYERS_GROUP, "to all", DPNSEND_SYNC | DPNSEND_NOLOOPBACK), DPN_OK);
    // 999 is the id of no player here; the send fails at once and nobody receives anything.
    EXPECT_EQ(SendTo(host.server, 999, "nobody"), DPNERR_INVALIDPLAYER);
    ASSERT_TRUE(first.record.WaitFor(DPN_MSGID_RECEIVE, 1));
    ASSERT_TRUE(second.record.WaitFor(DPN_MSGID_RECEIVE, 2));
    EXPECT_EQ(first.record.Of(DPN_MSGID_RECEIVE)[0].data, "to all");
    EXPECT_EQ(first.record.Of(DPN_MSGID_RECEIVE)[0].player, hostPlayer);
    EXPECT_EQ(second.record.Of(DPN_MSGID_RECEIVE)[0].data, "to the second");
    EXPECT_EQ(second.record.Of(DPN_MSGID_RECEIVE)[1].data, "to all");

    // An asynchronous send completes through the handler.
    EXPECT_EQ(first.Send("later", 0), DPNSUCCESS_PENDING);
    // The sends before this one were synchronous, so the first completion recorded belongs to
    // "later".
    ASSERT_TRUE(first.record.WaitFor(DPN_MSGID_SEND_COMPLETE, 1));
    EXPECT_EQ(first.record.Of(DPN_MSGID_SEND_COMPLETE)[0].result, DPN_OK);

    DPN_CONNECTION_INFO info{};
    info.dwSize = sizeof(info);
    EXPECT_EQ(host.server->GetConnectionInfo(firstPlayer, &info, 0), DPN_OK);
    EXPECT_GE(info.dwPacketsSentGuaranteed, 2u);
    // The caller states which form of the structure it has through dwSize. 91 fits none, so the
    // call is refused even though the player exists.
    info.dwSize = 91;
    EXPECT_EQ(host.server->GetConnectionInfo(firstPlayer, &info, 0), DPNERR_INVALIDPARAM);

    // The first leaves; the server destroys the second.
    first.client->Close(0);
    // Waiting here before the second is destroyed fixes the order of the two destroy messages:
    // index 0 is the guest that left, index 1 the one thrown out.
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(host.record.Of(DPN_MSGID_DESTROY_PLAYER)[0].player, firstPlayer);
    EXPECT_EQ(host.record.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason, DPNDESTROYPLAYERREASON_NORMAL);
    // The 3 sends the letters of "bye" without the terminator.
    EXPECT_EQ(host.server->DestroyClient(secondPlayer, "bye", 3, 0), DPN_OK);
    ASSERT_TRUE(second.record.WaitFor(DPN_MSGID_TERMINATE_SESSION, 1));
    // A guest that is thrown out gets a different code from one whose server closes, which the
    // next test checks as DPNERR_CONNECTIONLOST.
    EXPECT_EQ(second.record.Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_HOSTTERMINATEDSESSION);
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_DESTROY_PLAYER, 2));
    EXPECT_EQ(host.record.Of(DPN_MSGID_DESTROY_PLAYER)[1].reason, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
    EXPECT_EQ(second.Send("gone"), DPNERR_NOCONNECTION);
}

TEST(DirectPlay8, ClientsSeeTheSessionEndWhenTheServerCloses)
{
    // Declared outside the block so that the guest outlives the host and can still report the end
    // of the session.
    Guest guest;
    {
        Host host;
        ASSERT_EQ(guest.Join(host.port), DPN_OK);
        // Join can return before the host has recorded the new player. Without this wait the close
        // could come first, and the count of two destroyed players below would not be certain.
        ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_CREATE_PLAYER, 2));
        EXPECT_EQ(host.server->Close(0), DPN_OK);
        // Each player, the host's own last, is destroyed by the close.
        std::vector<Event> destroyed = host.record.Of(DPN_MSGID_DESTROY_PLAYER);
        // No wait is needed: the destroy messages are delivered before Close returns.
        ASSERT_EQ(destroyed.size(), 2u);
        EXPECT_EQ(destroyed[1].player, host.record.Of(DPN_MSGID_CREATE_PLAYER)[0].player);
    }
    ASSERT_TRUE(guest.record.WaitFor(DPN_MSGID_TERMINATE_SESSION, 1));
    EXPECT_EQ(guest.record.Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_CONNECTIONLOST);
}

TEST(DirectPlay8, TheHostTurnsAwayTheWrongApplicationPasswordAndAFullSession)
{
    // One host setup and one attempt to join it. The first password, the limit and refuse belong
    // to the host; application and the second password are what the guest presents.
    struct Case {
        const char* name;
        const char16_t* hostPassword;
        DWORD maxPlayers;
        bool refuse;
        GUID application;
        const char16_t* password;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the right password", u"secret", 0, false, kApplication, u"secret", DPN_OK},
        {"another application", nullptr, 0, false, kOtherApplication, nullptr, DPNERR_INVALIDAPPLICATION},
        {"a wrong password", u"secret", 0, false, kApplication, u"guess", DPNERR_INVALIDPASSWORD},
        {"no password", u"secret", 0, false, kApplication, nullptr, DPNERR_INVALIDPASSWORD},
        {"the host player fills the session", nullptr, 1, false, kApplication, nullptr, DPNERR_SESSIONFULL},
        {"the handler refuses", nullptr, 0, true, kApplication, nullptr, DPNERR_HOSTREJECTEDCONNECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case, so no recorded event or player carries over to the next.
        Host host(c.hostPassword, c.maxPlayers);
        host.record.refuse = c.refuse;
        Guest guest;
        EXPECT_EQ(guest.Join(host.port, c.application, c.password), c.expected);
        // The host's own player counts: a guest let in makes 2, a guest turned away leaves 1. That
        // is also why a limit of 1 is a full session.
        size_t players = c.expected == DPN_OK ? 2 : 1;
        // A successful join can be seen by the guest before the host's handler has recorded the
        // player, so that case waits. A refusal creates no player to wait for.
        if (players == 2) {
            ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_CREATE_PLAYER, 2));
        }
        EXPECT_EQ(host.record.Of(DPN_MSGID_CREATE_PLAYER).size(), players);
    }
}

TEST(DirectPlay8, APeerSpeakingAnythingElseIsCutOffAndTheSessionGoesOn)
{
    Host host;
    // The test opens sockets of its own, so it needs its own startup, paired with the cleanup
    // after the loop.
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    const std::vector<std::vector<BYTE>> hostile = {
        {0xff, 0xff, 0xff, 0x7f, 1},                  // a frame far too long
        {0, 0, 0, 0},                                 // an empty frame
        DplayWire::Frame(DplayWire::Data, {1, 2, 3, 4, 5}), // data before saying hello
        DplayWire::Frame(DplayWire::Hello, {1, 2, 3}),      // a hello cut short
        {'G', 'E', 'T', ' ', '/', '\r', '\n'},
    };
    for (const std::vector<BYTE>& bytes : hostile) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // port is a number in the machine's byte order; the socket address wants 16 bits in
        // network order.
        address.sin_port = htons((u_short)host.port);
        address.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        send(s, reinterpret_cast<const char*>(bytes.data()), (int)bytes.size(), 0);
        // The host closes its end: the read sees the end of the stream.
        char byte;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval limit = {10, 0};
        // Bounds the wait to ten seconds, so a host that keeps the connection open fails the test
        // instead of blocking recv. A closed connection counts as readable, which gives 1.
        ASSERT_EQ(select(0, &readable, nullptr, nullptr, &limit), 1);
        // 0 is an orderly close and a negative result a reset; both mean cut off. A positive count
        // would mean the host had answered.
        EXPECT_LE(recv(s, &byte, 1, 0), 0);
        closesocket(s);
    }
    WSACleanup();
    // An ordinary guest shows that the session survived all of it.
    Guest guest;
    EXPECT_EQ(guest.Join(host.port), DPN_OK);
    EXPECT_EQ(guest.Send("still here"), DPN_OK);
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_RECEIVE, 1));
    EXPECT_EQ(host.record.Of(DPN_MSGID_RECEIVE)[0].data, "still here");
    // The host and this guest: none of the broken connections became a player.
    EXPECT_EQ(host.record.Of(DPN_MSGID_CREATE_PLAYER).size(), 2u);
}

TEST(DirectPlay8, ConnectingToNoHostFailsAndCanBeCancelled)
{
    // A port nobody listens on: a host that came and went.
    DWORD port = 0;
    {
        // Leaving the block closes the host and frees its port, so the number is known to have
        // been valid and now has no listener.
        Host host;
        port = host.port;
    }
    Guest guest;
    EXPECT_EQ(guest.Join(port), DPNERR_NORESPONSE);

    Guest incomplete;
    // The address has a provider but no host name or port, so Connect fails directly and no
    // completion message is involved.
    IDirectPlay8Address* address = NewAddress();
    DPN_APPLICATION_DESC description = Description(kApplication, nullptr, 0);
    DPNHANDLE handle = 0;
    EXPECT_EQ(incomplete.client->Connect(&description, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0),
              DPNERR_INCOMPLETEADDRESS);
    address->Release();
    // No operation was given this handle.
    EXPECT_EQ(incomplete.client->CancelAsyncOperation(12345, 0), DPNERR_INVALIDHANDLE);
}

TEST(DirectPlay8Address, KeepsOnlyComponentsOfTheirStatedType)
{
    IDirectPlay8Address* address = NewAddress();
    const DWORD port = 2302;
    // Four bytes, an even size, so the missing terminator is the one thing wrong with it.
    const char16_t unterminated[] = {u'a', u'b'};
    const char16_t name[] = u"host";
    struct Case {
        const char* what;
        const char16_t* key;
        const void* data;
        DWORD size;
        DWORD type;
        HRESULT expected;
    };
    // Each refused entry breaks a single rule: size, terminator, type or pointer. Those stored
    // under "bad" all fail, and the lookup of "bad" further down depends on that.
    const Case cases[] = {
        {"a DWORD", u"port", &port, 4, DPNA_DATATYPE_DWORD, DPN_OK},
        {"a DWORD of two bytes", u"port2", &port, 2, DPNA_DATATYPE_DWORD, DPNERR_INVALIDPARAM},
        {"a string", u"hostname", name, sizeof(name), DPNA_DATATYPE_STRING, DPN_OK},
        {"a string without its end", u"bad", unterminated, sizeof(unterminated), DPNA_DATATYPE_STRING, DPNERR_INVALIDPARAM},
        {"an odd-sized string", u"bad", name, 3, DPNA_DATATYPE_STRING, DPNERR_INVALIDPARAM},
        {"an unknown type", u"bad", &port, 4, 99, DPNERR_INVALIDPARAM},
        {"no data", u"bad", nullptr, 4, DPNA_DATATYPE_BINARY, DPNERR_INVALIDPOINTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(address->AddComponent(c.key, c.data, c.size, c.type), c.expected) << c.what;

    DWORD value = 0, size = sizeof(value), type = 0;
    // Stored as "port" and found as "PORT": names are matched without regard to case.
    EXPECT_EQ(address->GetComponentByName(u"PORT", &value, &size, &type), DPN_OK);
    EXPECT_EQ(value, port);
    EXPECT_EQ(type, DPNA_DATATYPE_DWORD);
    // Two characters give 4 bytes of room, while "host" with its terminator needs 10. The call
    // fails but sets size to 10, so a caller can allocate that much and try again.
    char16_t small[2];
    size = sizeof(small);
    EXPECT_EQ(address->GetComponentByName(u"hostname", small, &size, &type), DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, sizeof(name));
    EXPECT_EQ(address->GetComponentByName(u"bad", small, &size, &type), DPNERR_DOESNOTEXIST);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(address->SetSP(&other), DPNERR_DOESNOTEXIST);
    address->Release();

    // Addresses come from DirectPlay8AddressCreate; asking the other factory for one fails and
    // leaves the pointer null.
    void* object = nullptr;
    EXPECT_EQ(DirectPlay8Create(&IID_IDirectPlay8Address, &object, nullptr), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(DirectPlay8, ThePasswordNeverCrossesTheWireAndAnAnswerHoldsForItsChallengeOnly)
{
    // A host of our own records what the client sends.
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays zero, so bind picks a free one and getsockname below fills it in.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    Guest guest;
    HRESULT joined = S_OK;
    // Join blocks until the connection completes, and this thread has to play the host meanwhile,
    // so it runs on its own thread. joined may be read once that thread has been joined.
    std::thread joining([&] { joined = guest.Join(ntohs(address.sin_port), kApplication, u"secret"); });
    SOCKET peer = accept(listener, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);

    // A fixed pattern instead of random bytes, starting 1, 38, 75 and cut to a byte: index 7 gives
    // 260, stored as 4.
    DplayWire::ChallengeBytes challenge;
    for (size_t i = 0; i < challenge.size(); ++i)
        challenge[i] = (BYTE)(i * 37 + 1);
    // Keeps the raw bytes for the password search, while frames keeps the decoded messages.
    // Searching the raw stream also covers headers and anything outside a frame.
    std::string wire;
    std::vector<std::pair<DplayWire::Kind, DplayWire::Bytes>> frames;
    DplayWire::Reader reader;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Two frames are expected, the hello and the answer to the challenge. The deadline ends the
    // loop if the client sends less.
    while (frames.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(peer, &readable);
        // Steps of 100 ms let the loop look at the deadline again while nothing arrives.
        timeval step = {0, 100000};
        if (select(0, &readable, nullptr, nullptr, &step) != 1)
            continue;
        char bytes[512];
        int got = recv(peer, bytes, sizeof(bytes), 0);
        if (got <= 0)
            break;
        wire.append(bytes, (size_t)got);
        // A read may end in the middle of a frame or hold several, so the reader collects the
        // bytes and calls back once per complete frame.
        reader.Feed(reinterpret_cast<BYTE*>(bytes), (size_t)got, [&](DplayWire::Kind kind, const BYTE* body, size_t size) {
            frames.push_back({kind, DplayWire::Bytes(body, body + size)});
            // The client answers only after it has a challenge, so it is sent from inside the
            // callback as soon as the hello is complete.
            if (kind == DplayWire::Hello) {
                DplayWire::Bytes frame = DplayWire::Frame(DplayWire::Challenge, DplayWire::Bytes(challenge.begin(), challenge.end()));
                send(peer, reinterpret_cast<const char*>(frame.data()), (int)frame.size(), 0);
            }
            return true;
        });
    }
    DplayWire::Bytes reject;
    // The body of a reject is the result code as 32 bits, and the guest's Join is expected to
    // return that same code.
    DplayWire::PutU32(reject, (DWORD)DPNERR_INVALIDPASSWORD);
    DplayWire::Bytes frame = DplayWire::Frame(DplayWire::Reject, reject);
    send(peer, reinterpret_cast<const char*>(frame.data()), (int)frame.size(), 0);
    // Joined before the sockets close, so the guest has finished with the reject and is not
    // disturbed by the connection ending.
    joining.join();
    closesocket(peer);
    closesocket(listener);
    WSACleanup();

    EXPECT_EQ(joined, DPNERR_INVALIDPASSWORD);
    // The password as UTF-16 in little-endian order, 6 letters of 2 bytes. Without the explicit 12
    // the string would stop at its first zero, after "s".
    const std::string utf16("s\0e\0c\0r\0e\0t\0", 12);
    EXPECT_EQ(wire.find(utf16), std::string::npos);
    EXPECT_EQ(wire.find("secret"), std::string::npos);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].first, DplayWire::Hello);
    ASSERT_EQ(frames[1].first, DplayWire::Answer);
    DplayWire::AnswerMessage answer;
    ASSERT_TRUE(DplayWire::DecodeAnswer(frames[1].second.data(), frames[1].second.size(), answer));
    // The proof is computed again from the same three inputs. The checks after it change one input
    // at a time, so the proof must depend on the challenge, the password and the application.
    EXPECT_TRUE(DplayWire::SameProof(answer.proof, DplayWire::ProvePassword(u"secret", challenge, kApplication)));
    DplayWire::ChallengeBytes another = challenge;
    // Flips one bit: the first byte goes from 1 to 0.
    another[0] ^= 1;
    EXPECT_FALSE(DplayWire::SameProof(answer.proof, DplayWire::ProvePassword(u"secret", another, kApplication)));
    EXPECT_FALSE(DplayWire::SameProof(answer.proof, DplayWire::ProvePassword(u"secreT", challenge, kApplication)));
    EXPECT_FALSE(DplayWire::SameProof(answer.proof, DplayWire::ProvePassword(u"secret", challenge, kOtherApplication)));
}

TEST(DirectPlay8, APlayerThatStopsReadingHoldsUpNoOtherAndIsLetGo)
{
    Host host;
    // A player of our own joins, then reads nothing more.
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    SOCKET stalled = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A small receive buffer, set before connecting, lets unread data back up into the host
    // sooner.
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof(small));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((u_short)host.port);
    address.sin_addr.S_un.S_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    auto sendFrame = [&](DplayWire::Kind kind, const DplayWire::Bytes& body) {
        DplayWire::Bytes frame = DplayWire::Frame(kind, body);
        send(stalled, reinterpret_cast<const char*>(frame.data()), (int)frame.size(), 0);
    };
    DplayWire::HelloMessage hello;
    hello.application = kApplication;
    sendFrame(DplayWire::Hello, DplayWire::EncodeHello(hello));
    DplayWire::Reader reader;
    bool welcomed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Goes through the handshake by hand: hello, challenge, answer, welcome. The loop ends at the
    // welcome; after that nothing is read from this socket again.
    while (!welcomed && std::chrono::steady_clock::now() < deadline) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(stalled, &readable);
        timeval step = {0, 100000};
        if (select(0, &readable, nullptr, nullptr, &step) != 1)
            continue;
        char bytes[256];
        int got = recv(stalled, bytes, sizeof(bytes), 0);
        if (got <= 0)
            break;
        reader.Feed(reinterpret_cast<BYTE*>(bytes), (size_t)got, [&](DplayWire::Kind kind, const BYTE* body, size_t size) {
            DplayWire::ChallengeBytes challenge;
            if (kind == DplayWire::Challenge && DplayWire::DecodeChallenge(body, size, challenge)) {
                DplayWire::AnswerMessage answer;
                answer.proof = DplayWire::ProvePassword(u"", challenge, kApplication);
                sendFrame(DplayWire::Answer, DplayWire::EncodeAnswer(answer));
            }
            // Keeps the flag once set, because the same read may bring further frames after the
            // welcome.
            welcomed = welcomed || kind == DplayWire::Welcome;
            return true;
        });
    }
    ASSERT_TRUE(welcomed);
    Guest guest;
    ASSERT_EQ(guest.Join(host.port), DPN_OK);
    // The host, the stalled player and the guest. All have to be in before the broadcasts start,
    // so that these go to both connections.
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_CREATE_PLAYER, 3));

    // Another thread sends everyone more than the network holds for the stalled player (some
    // 4 MB here), then more than the host keeps for it.
    const std::string big(60000, 'x');
    // 80 messages of 60000 bytes are 4.8 MB, above the roughly 4 MB the network takes. The thread
    // stops at 400 messages, 24 MB, if no send fails before.
    const int kBeyondTheNetwork = 80;
    // Written by the sending thread and read by this one while both run, hence atomic.
    std::atomic<int> sent{0};
    std::atomic<bool> lost{false};
    std::thread fill([&] {
        for (int i = 0; i < 400 && !lost.load(); ++i) {
            if (SendTo(host.server, DPNID_ALL_PLAYERS_GROUP, big) == DPN_OK)
                ++sent;
            else
                lost = true;
        }
    });
    // If the sending thread is itself held up, the count isn't reached; after two seconds the
    // probe goes out anyway, and the time limit below judges it.
    auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent.load() < kBeyondTheNetwork && !lost.load() && std::chrono::steady_clock::now() < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = std::chrono::steady_clock::now();
    SendTo(host.server, DPNID_ALL_PLAYERS_GROUP, "probe");
    // The probe arrives among the large messages, so all that the guest has received is searched.
    auto heard = [&] {
        for (const Event& e : guest.record.Of(DPN_MSGID_RECEIVE))
            if (e.data == "probe")
                return true;
        return false;
    };
    // Waits far longer than the second allowed below, so a late probe and a lost one fail in
    // different checks.
    while (!heard() && std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(heard());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // lost is final once the thread has ended, either by a failed send or by running out of
    // messages.
    fill.join();

    EXPECT_TRUE(lost.load());
    ASSERT_TRUE(host.record.WaitFor(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(host.record.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
    // The socket stays open until here, so the lost connection above was the host's decision and
    // not caused by this close.
    closesocket(stalled);
    WSACleanup();
}
