/*
 * Checks the voice layer over DirectPlay 8: the coding of sample frames, the test for speech, the
 * device setup check, and the passing of frames by a voice server. The first three run without a
 * session. The last hosts a session, starts voice on the same server object, joins three clients
 * and sends frames straight through their voice transports, so no microphone or speaker is needed.
 * Each client's sink decodes what it gets and notes it in a Heard for the test thread to wait on.
 */
#include "platform/dplay/dplay8.h"
#include "platform/dplay/dplayObjects.h"
#include "platform/dplay/dvoice.h"
#include "platform/dplay/dvoiceAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

const GUID kApplication = {0x0badf00d, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Says yes to every message, so connections are accepted. Nothing needs recording, because the
// clients connect synchronously and get their result from the call.
HRESULT Ignore(PVOID, DWORD, PVOID)
{
    return DPN_OK;
}

// What a client's voice side hears: the speaker and the samples of each frame.
struct Heard {
    // Guards frames, which the voice sink fills while the test thread reads.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<DPNID, size_t>> frames;

    // Returns once at least count frames are there, so a test that needs an exact number must
    // check the size afterwards.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    }
};

IDirectPlay8Address* Address()
{
    IDirectPlay8Address* address = nullptr;
    DirectPlay8AddressCreate(&IID_IDirectPlay8Address, reinterpret_cast<void**>(&address), nullptr);
    address->SetSP(&CLSID_DP8SP_TCPIP);
    return address;
}

// Connects synchronously, so the client has joined by the time it is returned. The caller must
// close and release it.
IDirectPlay8Client* Join(DWORD port)
{
    IDirectPlay8Client* client = nullptr;
    DirectPlay8Create(&IID_IDirectPlay8Client, reinterpret_cast<void**>(&client), nullptr);
    client->Initialize(nullptr, &Ignore, 0);
    IDirectPlay8Address* host = Address();
    const char16_t name[] = u"127.0.0.1";
    host->AddComponent(DPNA_KEY_HOSTNAME, name, sizeof(name), DPNA_DATATYPE_STRING);
    host->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof(description);
    description.guidApplication = kApplication;
    EXPECT_EQ(client->Connect(&description, host, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, DPNCONNECT_SYNC),
              DPN_OK);
    host->Release();
    return client;
}

} // namespace

TEST(DirectPlayVoiceFrames, OnlyFramesWhoseCountMatchesTheirSizeAreTaken)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        size_t samples;
    };
    // The count comes low byte first: 0x80 + 2 * 256 = 640. With two bytes a sample the whole
    // frame is 1282 bytes.
    Bytes longest = {0x80, 0x02};
    longest.resize(2 + 2 * 640, 0);
    // 641 samples with a size that agrees, so only the limit on length can refuse it.
    Bytes tooLong = {0x81, 0x02};
    tooLong.resize(2 + 2 * 641, 0);
    // A good frame is 2 + 2 * count bytes long. A count of 3 would need 8 bytes where 6 are given,
    // and a count of 1 would need 4.
    const Case cases[] = {
        {"two samples", {2, 0, 0x01, 0x00, 0xff, 0x7f}, true, 2},
        {"the longest frame", longest, true, 640},
        {"one sample more than that", tooLong, false, 0},
        {"a count larger than the samples", {3, 0, 1, 0, 2, 0}, false, 0},
        {"a count smaller than the samples", {1, 0, 1, 0, 2, 0}, false, 0},
        {"an odd byte over", {1, 0, 1, 0, 2}, false, 0},
        {"no samples", {0, 0}, false, 0},
        {"half a count", {1}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples;
        EXPECT_EQ(DvoiceAudio::DecodeFrame(c.bytes.data(), c.bytes.size(), samples), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(samples.size(), c.samples) << c.what;
        }
    }
    const int16_t sent[] = {1, -1, 32767, -32768};
    std::vector<int16_t> back;
    Bytes encoded = DvoiceAudio::EncodeFrame(sent, 4);
    // Both the count and the samples are written low byte first: -1 gives ff ff, 32767 gives ff 7f
    // and -32768 gives 00 80. The extremes show that the sign survives the trip.
    EXPECT_EQ(encoded, (Bytes{4, 0, 1, 0, 0xff, 0xff, 0xff, 0x7f, 0x00, 0x80}));
    ASSERT_TRUE(DvoiceAudio::DecodeFrame(encoded.data(), encoded.size(), back));
    EXPECT_EQ(back, std::vector<int16_t>(sent, sent + 4));
}

TEST(DirectPlayVoiceFrames, SilenceIsNotSpeech)
{
    // The quiet samples are not zero, so faint noise must count as silence too.
    std::vector<int16_t> quiet(160, 20), loud(160);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (int16_t)(i % 2 ? 8000 : -8000);
    EXPECT_FALSE(DvoiceAudio::IsSpeech(quiet.data(), quiet.size()));
    EXPECT_TRUE(DvoiceAudio::IsSpeech(loud.data(), loud.size()));
    // Loud data with a length of 0: the length decides, and nothing may be read or divided by it.
    EXPECT_FALSE(DvoiceAudio::IsSpeech(loud.data(), 0));
}

TEST(DirectPlayVoiceTest, RefusesOtherDevicesAndFlagsAndFindsNoDeviceOnTheNullOutput)
{
    // OpenAL Soft reads its driver list from the environment, so this is set before any audio call
    // here. The null driver gives the same result on machines with and without sound.
    setenv("ALSOFT_DRIVERS", "null", 1);
    IDirectPlayVoiceTest* test = nullptr;
    ASSERT_EQ(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceTest, reinterpret_cast<void**>(&test), nullptr), S_OK);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(test->CheckAudioSetup(&other, nullptr, nullptr, DVFLAGS_QUERYONLY), DVERR_INVALIDDEVICE);
    EXPECT_EQ(test->CheckAudioSetup(nullptr, &other, nullptr, DVFLAGS_QUERYONLY), DVERR_INVALIDDEVICE);
    EXPECT_EQ(test->CheckAudioSetup(nullptr, nullptr, nullptr, 0x100), DVERR_INVALIDFLAGS);
    // The default voice devices are accepted where other GUIDs were not; the query then answers
    // that setup still has to be run.
    EXPECT_EQ(test->CheckAudioSetup(&DSDEVID_DefaultVoicePlayback, &DSDEVID_DefaultVoiceCapture, nullptr, DVFLAGS_QUERYONLY),
              DVERR_RUNSETUP);
    EXPECT_EQ(test->CheckAudioSetup(nullptr, nullptr, nullptr, DVFLAGS_ALLOWBACK), DVERR_SOUNDINITFAILURE);
    test->Release();
    void* object = nullptr;
    EXPECT_EQ(DirectPlayVoiceCreate(&IID_IDirectPlay8Server, &object, nullptr), E_NOINTERFACE);
}

TEST(DirectPlayVoiceServer, PassesEachGoodFrameToItsTargetsAndDropsTheRest)
{
    IDirectPlay8Server* server = nullptr;
    ASSERT_EQ(DirectPlay8Create(&IID_IDirectPlay8Server, reinterpret_cast<void**>(&server), nullptr), S_OK);
    server->Initialize(nullptr, &Ignore, 0);
    IDirectPlay8Address* device = Address();
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DPNSESSION_CLIENT_SERVER;
    description.guidApplication = kApplication;
    ASSERT_EQ(server->Host(&description, &device, 1, nullptr, nullptr, nullptr, 0), DPN_OK);
    device->Release();
    IDirectPlay8Address* local = nullptr;
    // No port was asked for, so the one in use is read back for the clients to join.
    DWORD count = 1, port = 0, size = sizeof(port), type = 0;
    ASSERT_EQ(server->GetLocalHostAddresses(&local, &count, 0), DPN_OK);
    local->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type);
    local->Release();

    IDirectPlayVoiceServer* voice = nullptr;
    ASSERT_EQ(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceServer, reinterpret_cast<void**>(&voice), nullptr), S_OK);
    // Voice travels over the server's own connections, so the session is hosted before this call.
    ASSERT_EQ(voice->Initialize(server, nullptr, nullptr, nullptr, 0), DV_OK);
    DVSESSIONDESC session{sizeof(DVSESSIONDESC), DVSESSION_NOHOSTMIGRATION, DVSESSIONTYPE_MIXING, DPVCTGUID_SC03, 100, 100};
    // Each bad description is a copy with one field changed, so the error can only be about that
    // field. A refused start must still let the good one succeed.
    DVSESSIONDESC wrong = session;
    wrong.guidCT = kApplication;
    EXPECT_EQ(voice->StartSession(&wrong, 0), DVERR_COMPRESSIONNOTSUPPORTED);
    wrong = session;
    wrong.dwBufferQuality = 101;
    EXPECT_EQ(voice->StartSession(&wrong, 0), DVERR_INVALIDPARAM);
    ASSERT_EQ(voice->StartSession(&session, 0), DV_OK);

    const int kClients = 3;
    IDirectPlay8Client* clients[kClients];
    Heard heard[kClients];
    for (int i = 0; i < kClients; ++i) {
        clients[i] = Join(port);
        // The sink keeps this pointer, so the Heard must stay alive until the sink is cleared.
        Heard* mine = &heard[i];
        DplayVoiceTransportOf(clients[i])->SetVoiceSink([mine](DPNID from, DPNID, const BYTE* frame, size_t size) {
            std::vector<int16_t> samples;
            ASSERT_TRUE(DvoiceAudio::DecodeFrame(frame, size, samples));
            {
                std::lock_guard<std::mutex> hold(mine->lock);
                mine->frames.emplace_back(from, samples.size());
            }
            mine->changed.notify_all();
        });
    }
    DplayVoiceTransport* speaker = DplayVoiceTransportOf(clients[0]);
    DPNID speakerId = speaker->LocalPlayer();
    DPNID secondId = DplayVoiceTransportOf(clients[1])->LocalPlayer();
    std::vector<int16_t> samples(160, 1000);
    Bytes good = DvoiceAudio::EncodeFrame(samples.data(), samples.size());
    Bytes bad = good;
    // The count was 160 (a0 00) and now says 200, which would need 402 bytes; the frame still has
    // 322.
    bad[0] = 200;
    // A damaged frame first: dropped by the host, so the first frame heard is the good one.
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, DVID_ALLPLAYERS, bad.data(), bad.size()));
    ASSERT_TRUE(speaker->SendVoice(0, 12345, DVID_ALLPLAYERS, good.data(), good.size()));
    // Cut short: its count says 160 samples.
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, secondId, good.data(), 10));
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, secondId, good.data(), good.size()));
    // Of the four frames sent, the second goes to everyone and the last to this client alone,
    // while the other two are damaged. That makes two here and one for the third client.
    ASSERT_TRUE(heard[1].WaitFor(2));
    ASSERT_TRUE(heard[2].WaitFor(1));
    {
        std::lock_guard<std::mutex> hold(heard[1].lock);
        // The wait accepts more than two, so this exact count is what shows the damaged frames
        // were dropped.
        ASSERT_EQ(heard[1].frames.size(), 2u);
        // The speaker is who the connection is, whatever the frame claims.
        EXPECT_EQ(heard[1].frames[0].first, speakerId);
        EXPECT_EQ(heard[1].frames[0].second, 160u);
    }
    {
        std::lock_guard<std::mutex> hold(heard[2].lock);
        // The frame addressed to the second client must not show up here.
        EXPECT_EQ(heard[2].frames.size(), 1u);
    }
    {
        std::lock_guard<std::mutex> hold(heard[0].lock);
        // Speaking to all players does not bring a speaker's own voice back.
        EXPECT_TRUE(heard[0].frames.empty());
    }

    EXPECT_EQ(voice->StopSession(0), DV_OK);
    for (IDirectPlay8Client* client : clients) {
        // The sink points into heard, so it is taken away before the client closes and before
        // heard goes out of scope.
        DplayVoiceTransportOf(client)->SetVoiceSink(nullptr);
        client->Close(0);
        client->Release();
    }
    // Released before the server it was initialized with.
    voice->Release();
    server->Close(0);
    server->Release();
}
