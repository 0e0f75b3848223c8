/*
 * Drives the DirectPlay wrappers for sessions and voice, first with chosen calls made to fail and
 * then with a real host and client in one process. A test arms a failure with DplayFailCall, runs
 * the set-up, compares the reported text and clears the failure before going on. In the session
 * tests, handlers write messages into serverSeen and clientSeen, and the test waits on those
 * records. Both records are shared by the tests, so ForgetMessages has to run before a new session
 * begins.
 */
#include "platform/dplay/dplayFaults.h"
#include "tests/platform/soundOutput.h"
#include "tests/support/veyTestPrograms.h"
#include "vey/interaction/veyPlayClient.h"
#include "vey/interaction/veyPlayServer.h"
#include "vey/interaction/veyVoiceClient.h"
#include "vey/interaction/veyVoiceServer.h"
#include "vey/interaction/veyVoiceSetupPrompt.h"
#include "vey/interaction/veyVoiceTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using VEY::veyPlayClient;
using VEY::veyPlayServer;
using VEY::veyVoiceClient;
using VEY::veyVoiceServer;
using VEY::veyVoiceTest;

namespace {

const GUID kApplication = {0xabcdef01, 0x2345, 0x6789, {9, 8, 7, 6, 5, 4, 3, 2}};

// The wrappers pass no context to their handlers, so each end records into one of these.
struct Seen {
    // Guards messages, because handlers run on DirectPlay's threads while the test waits on its
    // own.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<DWORD, std::string>> messages;

    void Add(DWORD type, std::string data)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            messages.emplace_back(type, std::move(data));
        }
        // Notifies after the lock is released, so that a woken waiter can take it straight away.
        changed.notify_all();
    }
    // The count is a total since the last Clear, not since the previous wait. After two received
    // messages, waiting for a third needs a count of 3. False means that ten seconds passed
    // without enough of them.
    bool WaitFor(DWORD type, size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] {
            size_t n = 0;
            for (auto& m : messages)
                n += m.first == type;
            return n >= count;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        messages.clear();
    }
    // Returns copies made under the lock, so the caller can look at them while further messages
    // arrive.
    std::vector<std::string> Data(DWORD type)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> found;
        for (auto& m : messages)
            if (m.first == type)
                found.push_back(m.second);
        return found;
    }
};

Seen serverSeen, clientSeen;

// Each test counts only its own session's messages.
void ForgetMessages()
{
    serverSeen.Clear();
    clientSeen.Clear();
}

// Runs inside the handler, and copies the bytes because DirectPlay takes the receive buffer back
// once the handler returns DPN_OK. A connect result is kept as decimal text, so success is
// recorded as "0". Other types are stored with empty data, which is enough to count them.
HRESULT Record(Seen& seen, DWORD type, PVOID message)
{
    std::string data;
    if (type == DPN_MSGID_RECEIVE) {
        auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
        data.assign(reinterpret_cast<const char*>(receive->pReceiveData), receive->dwReceiveDataSize);
    } else if (type == DPN_MSGID_CONNECT_COMPLETE) {
        data = std::to_string(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode);
    }
    seen.Add(type, data);
    return DPN_OK;
}

HRESULT ServerHandler(PVOID, DWORD type, PVOID message)
{
    return Record(serverSeen, type, message);
}

HRESULT ClientHandler(PVOID, DWORD type, PVOID message)
{
    return Record(clientSeen, type, message);
}

HRESULT VoiceHandler(PVOID, DWORD, PVOID)
{
    return DV_OK;
}

// Returns 0 when the server has no address to give, so callers can treat 0 as failure. There is
// room for a single address, and the reference obtained is released here.
DWORD PortOf(veyPlayServer& server)
{
    IDirectPlay8Address* address = nullptr;
    DWORD count = 1, port = 0, size = sizeof(port), type = 0;
    if (server.GetServer()->GetLocalHostAddresses(&address, &count, 0) != DPN_OK)
        return 0;
    address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type);
    address->Release();
    return port;
}

// Voice without its devices: the tests' process-wide sound output is OpenAL Soft's wave file,
// which has no capture; changing the drivers here would turn every later sound test deaf.
void NoSoundDevices()
{
    SoundTest::CapturePath();
}

} // namespace

TEST(veyPlayWrappers, EachSetUpStepThatFailsReportsItsTextAndHoldsNothing)
{
    struct Case {
        DplayCall call;
        int skip;
        const char* text;
        std::function<HRESULT()> setUp;
    };
    // The cases share these wrappers, so a failed set-up must also leave its object fit for
    // another Initialize. They are declared before the lambdas that refer to them and outlive the
    // table.
    veyPlayClient client;
    veyVoiceServer voiceServer;
    veyVoiceClient voiceClient;
    auto playClient = [&] { return client.Initialize(&ClientHandler); };
    auto voiceHost = [&] { return voiceServer.Initialize(nullptr, &VoiceHandler); };
    auto voiceGuest = [&] { return voiceClient.Initialize(nullptr, &VoiceHandler); };
    // Skip is the number of matching calls that succeed before one fails. Set-up creates the
    // device address first and the host address second, so CreateAddress with 0 hits the device
    // and with 1 the host. SetSP follows the same order.
    const Case cases[] = {
        {DplayCall::CreateClient, 0, "Failed to create COM instance of IDirectPlay8Client.\n", playClient},
        {DplayCall::InitializeClient, 0, "Failed to initialize DirectPlay Client.\n", playClient},
        {DplayCall::CreateAddress, 0, "Failed to create DirectPlay Device.\n", playClient},
        {DplayCall::CreateAddress, 1, "Failed to create DirectPlay Host Address.\n", playClient},
        {DplayCall::SetSP, 0, "Failed to set service provider for device.\n", playClient},
        {DplayCall::SetSP, 1, "Failed to set service provider for host address.\n", playClient},
        {DplayCall::CreateVoiceServer, 0, "Failed to create COM instance of IDirectPlayVoiceServer.\n", voiceHost},
        {DplayCall::InitializeVoiceServer, 0, "Failed to initialize DirectPlay Voice Server.\n", voiceHost},
        {DplayCall::CreateVoiceClient, 0, "Failed to create COM instance of IDirectPlayVoiceClient.\n", voiceGuest},
        {DplayCall::InitializeVoiceClient, 0, "Failed to initialize DirectPlayVoiceClient.\n", voiceGuest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DplayFailCall(c.call, c.skip);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.setUp(), E_FAIL);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
        // An armed failure left behind would strike in the next case and produce the wrong text.
        DplayClearFailures();
    }
    // Nothing is left to call.
    EXPECT_EQ(client.GetClient(), nullptr);
    EXPECT_EQ(client.Send("x", 1, DPNSEND_SYNC, 0), E_FAIL);
    EXPECT_EQ(voiceServer.StartSession(true), E_FAIL);
    EXPECT_EQ(voiceClient.Connect(nullptr), E_FAIL);

    // The voice test creates its COM object in the constructor, so the failure has to be armed
    // before the object exists. A constructor returns no code; the text on stderr and the E_FAIL
    // of later calls are the only signs.
    DplayFailCall(DplayCall::CreateVoiceTest);
    testing::internal::CaptureStderr();
    veyVoiceTest test(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create COM instance of IDirectPlayVoiceTest.\n");
    EXPECT_EQ(test.QuerySetup(), E_FAIL);
    EXPECT_EQ(test.RunSetup(nullptr), E_FAIL);
    DplayClearFailures();
}

// The server differs from the other wrappers: it reports by exception, and its texts have no
// newline at the end. Each case uses a fresh object, and afterwards the wrapper must hold no
// interface and refuse to host.
TEST(veyPlayWrappers, TheServersSetUpThrowsItsTextAndHoldsNothing)
{
    struct Case {
        DplayCall call;
        const char* text;
    };
    const Case cases[] = {
        {DplayCall::CreateServer, "Failed to create COM instance of IDirectPlay8Server."},
        {DplayCall::InitializeServer, "Failed to initialize IDirectPlay8Server."},
        {DplayCall::CreateAddress, "Failed to create COM instance of device address."},
        {DplayCall::SetSP, "Failed to set service provider."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        veyPlayServer server;
        DplayFailCall(c.call);
        try {
            server.Initialize(&ServerHandler);
            // Reached only when Initialize returns normally, which would otherwise let the case
            // pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        DplayClearFailures();
        EXPECT_EQ(server.GetServer(), nullptr);
        EXPECT_EQ(server.Host(kApplication, "s", 0, 4, nullptr), E_FAIL);
    }
}

TEST(veyPlayWrappers, AServerAndAClientTalkThroughTheWrappers)
{
    ForgetMessages();
    veyPlayServer server;
    ASSERT_NO_THROW(server.Initialize(&ServerHandler));
    ASSERT_EQ(server.Host(kApplication, "Chompa session", 0, 4, "pass"), DPN_OK);
    // The client needs the port the session really uses, so it is read back from the hosting
    // server.
    DWORD port = PortOf(server);
    ASSERT_NE(port, 0u);

    veyPlayClient client;
    ASSERT_EQ(client.Initialize(&ClientHandler), S_OK);
    // Pending only says that the attempt has begun. The outcome comes as a message, which has to
    // be awaited before anything is sent.
    EXPECT_EQ(client.Connect(kApplication, "Chompa session", "127.0.0.1", port, "pass"), DPNSUCCESS_PENDING);
    ASSERT_TRUE(clientSeen.WaitFor(DPN_MSGID_CONNECT_COMPLETE, 1));
    EXPECT_EQ(clientSeen.Data(DPN_MSGID_CONNECT_COMPLETE)[0], std::to_string(DPN_OK));

    EXPECT_EQ(client.Send("hello host", 10, DPNSEND_SYNC, 0), DPN_OK);
    ASSERT_TRUE(serverSeen.WaitFor(DPN_MSGID_RECEIVE, 1));
    EXPECT_EQ(serverSeen.Data(DPN_MSGID_RECEIVE)[0], "hello host");
    // The no-loopback flag keeps the host from receiving its own broadcast, so only the client
    // records it.
    EXPECT_EQ(server.SendToAll("hello all", 9, DPNSEND_SYNC | DPNSEND_NOLOOPBACK, 0), DPN_OK);
    ASSERT_TRUE(clientSeen.WaitFor(DPN_MSGID_RECEIVE, 1));
    EXPECT_EQ(clientSeen.Data(DPN_MSGID_RECEIVE)[0], "hello all");

    DPN_CONNECTION_INFO info{};
    EXPECT_EQ(client.GetConnectionInfo(&info), DPN_OK);
    // The structure is handed over zeroed, so the size must have been filled in during the call.
    EXPECT_EQ(info.dwSize, 92u);
    EXPECT_EQ(client.CancelConnect(), DPNERR_CANNOTCANCEL);

    // The client leaves while the server is still running, because the server has to be there to
    // record the departure.
    client.Shutdown();
    ASSERT_TRUE(serverSeen.WaitFor(DPN_MSGID_DESTROY_PLAYER, 1));
    server.Shutdown();
    EXPECT_EQ(server.SendToAll("x", 1, DPNSEND_SYNC, 0), E_FAIL);
}

TEST(veyVoiceWrappers, VoiceSetUpWithoutSoundDevicesFailsCleanly)
{
    NoSoundDevices();
    {
        veyVoiceTest test(true);
        EXPECT_EQ(test.QuerySetup(), DVERR_RUNSETUP);
        EXPECT_EQ(test.RunSetup(nullptr), DVERR_SOUNDINITFAILURE);
        // A set-up that failed must not count as done, so the query gives the same answer as
        // before it.
        EXPECT_EQ(test.QuerySetup(), DVERR_RUNSETUP);
    }
    EXPECT_EQ(veyVoiceTest::CheckDefaultDevices(nullptr), E_FAIL);

    // Without a display the box answers with its default button, Yes; the set-up then fails
    // and nothing claims it completed.
    VEY::Test::ScopedEnv noX("DISPLAY", nullptr);
    VEY::Test::ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    VEY::DirectPlayVoiceSetupPrompt();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Run setup?: To use the DirectPlay voice features, you must first run the wizard.\n Would you "
                        "like to run the DirectPlayVoice Setup Wizard now?\nNOTE: You will only have to do this once."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Setup Complete"), std::string::npos) << said;
}

TEST(veyVoiceWrappers, AVoiceSessionStartsOnAHostAndAClientWithoutDevicesCannotJoinIt)
{
    ForgetMessages();
    NoSoundDevices();
    veyPlayServer server;
    ASSERT_NO_THROW(server.Initialize(&ServerHandler));
    ASSERT_EQ(server.Host(kApplication, "voice", 0, 4, nullptr), DPN_OK);
    veyPlayClient client;
    ASSERT_EQ(client.Initialize(&ClientHandler), S_OK);
    ASSERT_EQ(client.Connect(kApplication, "voice", "127.0.0.1", PortOf(server), nullptr), DPNSUCCESS_PENDING);
    ASSERT_TRUE(clientSeen.WaitFor(DPN_MSGID_CONNECT_COMPLETE, 1));

    // Voice runs on top of an existing session, so hosting and connecting come first. The voice
    // objects are declared after the session objects they use and are therefore destroyed before
    // them.
    veyVoiceServer voiceServer;
    ASSERT_EQ(voiceServer.Initialize(server.GetServer(), &VoiceHandler), S_OK);
    EXPECT_EQ(voiceServer.StartSession(true), DV_OK);
    // A second start is refused while the session runs, even with a different argument.
    EXPECT_EQ(voiceServer.StartSession(false), DVERR_HOSTING);

    // A client's session cannot host voice.
    veyVoiceServer wrongEnd;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wrongEnd.Initialize(client.GetClient(), &VoiceHandler), E_FAIL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to initialize DirectPlay Voice Server.\n");

    veyVoiceClient voiceClient;
    ASSERT_EQ(voiceClient.Initialize(client.GetClient(), &VoiceHandler), S_OK);
    // Initialize succeeds without devices; the missing sound shows only when joining. Since no
    // connection came about, Disconnect has nothing to end, while choosing a target is still
    // accepted.
    EXPECT_EQ(voiceClient.Connect(nullptr), DVERR_SOUNDINITFAILURE);
    EXPECT_EQ(voiceClient.Disconnect(), DVERR_NOTCONNECTED);
    EXPECT_EQ(voiceClient.SetTransmitTarget(1), DV_OK);
    EXPECT_EQ(voiceServer.StopSession(), DV_OK);
}
