/*
 * Checks voice chat from the codec up to a running session: speech encoding and frame parsing,
 * silence detection, the audio setup check, and a voice server that relays frames between three
 * clients. The first tests call DvoiceAudio directly and need no network. The server test hosts a
 * session over loopback and connects clients with Join. It then puts a sink on each client's voice
 * transport that decodes what arrives into a Heard, on which the test thread waits. Sinks write
 * and the test reads under the lock in Heard.
 */
#include "platform/dplay/dplay8.h"
#include "platform/dplay/dplayObjects.h"
#include "platform/dplay/dvoice.h"
#include "platform/dplay/dvoiceAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

typedef std::vector<BYTE> Bytes;

const GUID kApplication = {0x0badf00d, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Accepts whatever message comes; these tests watch the voice side and not the session's own
// messages.
HRESULT Ignore(PVOID, DWORD, PVOID)
{
    return DPN_OK;
}

// What a client's voice side hears: the speaker and the samples of each frame.
struct Heard {
    // Guards the members below, since the sink and the test thread both use them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<DPNID, size_t>> frames;
    std::vector<GUID> sessionTypes;
    // One per listener, because a decoder carries state from one frame to the next.
    DvoiceAudio::Decoder decoder;

    // Waits for a total of audio frames since the start, up to ten seconds; session frames are
    // counted apart.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    }
    bool WaitForSession()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return !sessionTypes.empty(); });
    }
};

// The caller owns the reference and releases it.
IDirectPlay8Address* Address()
{
    IDirectPlay8Address* address = nullptr;
    DirectPlay8AddressCreate(&IID_IDirectPlay8Address, reinterpret_cast<void**>(&address), nullptr);
    address->SetSP(&CLSID_DP8SP_TCPIP);
    return address;
}

// Connects synchronously, so the client is in the session on return and no handle or completion
// message is needed. The caller closes and releases the client.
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

TEST(DirectPlayVoiceFrames, SpeechIsSentAsOpusAtTheRateOfTheChosenType)
{
    DvoiceAudio::Codec codec;
    ASSERT_TRUE(DvoiceAudio::CodecOf(DPVCTGUID_SC03, codec));
    // A valid GUID that names no codec is refused.
    EXPECT_FALSE(DvoiceAudio::CodecOf(kApplication, codec));
    DvoiceAudio::Encoder encoder;
    ASSERT_TRUE(encoder.Open(codec));
    DvoiceAudio::Decoder decoder;
    // Half a second of a 400 Hz tone; after the codec has settled, what comes back follows it.
    const size_t kFrames = 25;
    // 25 frames of 160 samples, 20 ms each at 8000 samples a second, are 4000 samples. The tone
    // repeats every 20 samples.
    std::vector<int16_t> tone(kFrames * DvoiceAudio::kFrameSamples), heard;
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (int16_t)(8000 * std::sin(2 * M_PI * 400 * (double)i / DvoiceAudio::kRate));
    // Counts packet bytes without the 3 bytes in front of each packet, the kind and a two-byte
    // length. At a constant rate the total is exact: a codec of 16000 bits per second, say, would
    // give 40 bytes per packet and 1000 in all.
    size_t bytes = 0;
    for (size_t f = 0; f < kFrames; ++f) {
        Bytes frame = encoder.EncodeFrame(tone.data() + f * DvoiceAudio::kFrameSamples);
        ASSERT_FALSE(frame.empty());
        bytes += frame.size() - 3;
        std::vector<int16_t> samples;
        ASSERT_TRUE(decoder.DecodeFrame(frame.data(), frame.size(), samples));
        ASSERT_EQ(samples.size(), DvoiceAudio::kFrameSamples);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    // A constant rate: the packets of 20 ms hold what the rate gives them.
    EXPECT_EQ(bytes, kFrames * (size_t)codec.bitsPerSecond / 8 / 50);
    // The codec delays the signal a little; the best match over a few milliseconds of lag.
    double best = 0;
    // 80 samples are 10 ms, four periods of the tone, so some lag in the range lines the two
    // signals up.
    for (size_t lag = 0; lag < 80; ++lag) {
        // A normalised correlation over the second half of the tone: 1 means the same shape
        // whatever the loudness, 0 no likeness. The limit of 0.8 allows for what a lossy codec
        // changes.
        double dot = 0, a = 0, b = 0;
        for (size_t i = tone.size() / 2; i + lag < tone.size(); ++i) {
            dot += (double)tone[i] * heard[i + lag];
            a += (double)tone[i] * tone[i];
            b += (double)heard[i + lag] * heard[i + lag];
        }
        // A silent stretch has no energy and would divide by zero.
        if (a > 0 && b > 0)
            best = std::max(best, dot / std::sqrt(a * b));
    }
    EXPECT_GT(best, 0.8);
}

TEST(DirectPlayVoiceFrames, OnlyWholeAudioFramesAreTaken)
{
    DvoiceAudio::Encoder encoder;
    ASSERT_TRUE(encoder.Open(DvoiceAudio::DefaultCodec()));
    std::vector<int16_t> loud(DvoiceAudio::kFrameSamples, 3000);
    Bytes good = encoder.EncodeFrame(loud.data());
    ASSERT_GT(good.size(), 3u);
    // Each variant is the good frame with one thing changed, except the last, which is a header
    // announcing zero bytes.
    Bytes otherKind = good, longer = good, shorter(good.begin(), good.end() - 1), noPacket = {DvoiceAudio::Audio, 0, 0};
    otherKind[0] = DvoiceAudio::Session;
    longer.push_back(0);
    // Opus's code for two 60 ms frames in one packet: more than a frame may hold.
    Bytes tooLong = {DvoiceAudio::Audio, 2, 0, (BYTE)((3 << 3) | 3), 2};
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
    };
    // In tooLong the first packet byte is 27: Opus configuration 3, frames of 60 ms, with low bits
    // 3 saying that a count follows. The count is 2, so the packet claims 120 ms, 960 samples
    // against the 160 of a frame, while its length field is correct.
    const Case cases[] = {
        {"a whole frame", good, true},
        {"another kind", otherKind, false},
        {"a byte more than its length", longer, false},
        {"a byte less than its length", shorter, false},
        {"no packet", noPacket, false},
        {"more samples than a frame may hold", tooLong, false},
        {"half a length", {DvoiceAudio::Audio, 1}, false},
    };
    for (const Case& c : cases) {
        const BYTE* packet = nullptr;
        size_t packetSize = 0, samples = 0;
        EXPECT_EQ(DvoiceAudio::ReadAudioFrame(c.bytes.data(), c.bytes.size(), packet, packetSize, samples), c.ok) << c.what;
    }
    GUID type{};
    Bytes session = DvoiceAudio::SessionFrame(DPVCTGUID_SC03);
    ASSERT_TRUE(DvoiceAudio::ReadSessionFrame(session.data(), session.size(), type));
    EXPECT_TRUE(IsEqualGUID(type, DPVCTGUID_SC03));
    // The two readers don't accept each other's frames, which lets a receiver try one and then the
    // other.
    EXPECT_FALSE(DvoiceAudio::ReadSessionFrame(good.data(), good.size(), type));
}

TEST(DirectPlayVoiceFrames, SilenceIsNotSpeech)
{
    // The loud signal jumps between -8000 and 8000. Its average is zero, so the check has to
    // measure strength and not the mean.
    std::vector<int16_t> quiet(160, 20), loud(160);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (int16_t)(i % 2 ? 8000 : -8000);
    EXPECT_FALSE(DvoiceAudio::IsSpeech(quiet.data(), quiet.size()));
    EXPECT_TRUE(DvoiceAudio::IsSpeech(loud.data(), loud.size()));
    // No samples means no speech, even when the pointer leads to loud ones.
    EXPECT_FALSE(DvoiceAudio::IsSpeech(loud.data(), 0));
}

TEST(DirectPlayVoiceTest, RefusesOtherDevicesAndFlagsAndFindsNoDeviceOnTheNullOutput)
{
    // Makes OpenAL Soft use its null output, so the result doesn't depend on the sound hardware of
    // the machine. It has to be set before the library opens a device.
    setenv("ALSOFT_DRIVERS", "null", 1);
    IDirectPlayVoiceTest* test = nullptr;
    ASSERT_EQ(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceTest, reinterpret_cast<void**>(&test), nullptr), S_OK);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // The first argument is the playback device and the second the capture device; an unknown one
    // is refused in either place.
    EXPECT_EQ(test->CheckAudioSetup(&other, nullptr, nullptr, DVFLAGS_QUERYONLY), DVERR_INVALIDDEVICE);
    EXPECT_EQ(test->CheckAudioSetup(nullptr, &other, nullptr, DVFLAGS_QUERYONLY), DVERR_INVALIDDEVICE);
    EXPECT_EQ(test->CheckAudioSetup(nullptr, nullptr, nullptr, 0x100), DVERR_INVALIDFLAGS);
    // The default devices are accepted by their GUIDs, so this gets past the device check. A query
    // runs no test and reports that setup has still to be run.
    EXPECT_EQ(test->CheckAudioSetup(&DSDEVID_DefaultVoicePlayback, &DSDEVID_DefaultVoiceCapture, nullptr, DVFLAGS_QUERYONLY),
              DVERR_RUNSETUP);
    // Without the query flag the setup really tries the sound device, and on the null output that
    // fails.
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
    DWORD count = 1, port = 0, size = sizeof(port), type = 0;
    ASSERT_EQ(server->GetLocalHostAddresses(&local, &count, 0), DPN_OK);
    local->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type);
    local->Release();

    IDirectPlayVoiceServer* voice = nullptr;
    ASSERT_EQ(DirectPlayVoiceCreate(&IID_IDirectPlayVoiceServer, reinterpret_cast<void**>(&voice), nullptr), S_OK);
    ASSERT_EQ(voice->Initialize(server, nullptr, nullptr, nullptr, 0), DV_OK);
    DVSESSIONDESC session{sizeof(DVSESSIONDESC), DVSESSION_NOHOSTMIGRATION, DVSESSIONTYPE_MIXING, DPVCTGUID_SC03, 100, 100};
    // Copies of the good description with one field wrong. A refused start leaves no session
    // behind, so the good one can still start afterwards.
    DVSESSIONDESC wrong = session;
    wrong.guidCT = kApplication;
    EXPECT_EQ(voice->StartSession(&wrong, 0), DVERR_COMPRESSIONNOTSUPPORTED);
    wrong = session;
    // One above the 100 of the good description.
    wrong.dwBufferQuality = 101;
    EXPECT_EQ(voice->StartSession(&wrong, 0), DVERR_INVALIDPARAM);
    ASSERT_EQ(voice->StartSession(&session, 0), DV_OK);

    const int kClients = 3;
    IDirectPlay8Client* clients[kClients];
    Heard heard[kClients];
    for (int i = 0; i < kClients; ++i) {
        clients[i] = Join(port);
        // The sink keeps a pointer to its own listener, taken by value because i moves on. The
        // heard array must outlive the sinks, which are removed at the end of the test.
        Heard* mine = &heard[i];
        DplayVoiceTransportOf(clients[i])->SetVoiceSink([mine](DPNID from, DPNID, const BYTE* frame, size_t size) {
            std::lock_guard<std::mutex> hold(mine->lock);
            GUID type{};
            // What isn't a session frame has to decode as audio, so a damaged frame passed on by
            // the host would fail right here.
            if (DvoiceAudio::ReadSessionFrame(frame, size, type)) {
                mine->sessionTypes.push_back(type);
            } else {
                std::vector<int16_t> samples;
                EXPECT_TRUE(mine->decoder.DecodeFrame(frame, size, samples));
                mine->frames.emplace_back(from, samples.size());
            }
            mine->changed.notify_all();
        });
    }
    DplayVoiceTransport* speaker = DplayVoiceTransportOf(clients[0]);
    DPNID speakerId = speaker->LocalPlayer();
    DPNID secondId = DplayVoiceTransportOf(clients[1])->LocalPlayer();
    // A joining client asks for the session's type and is told it.
    const BYTE join = DvoiceAudio::Join;
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, 0, &join, 1));
    ASSERT_TRUE(heard[0].WaitForSession());
    {
        std::lock_guard<std::mutex> hold(heard[0].lock);
        ASSERT_EQ(heard[0].sessionTypes.size(), 1u);
        EXPECT_TRUE(IsEqualGUID(heard[0].sessionTypes[0], DPVCTGUID_SC03));
    }

    std::vector<int16_t> samples(160, 1000);
    DvoiceAudio::Encoder encoder;
    ASSERT_TRUE(encoder.Open(DvoiceAudio::DefaultCodec()));
    Bytes good = encoder.EncodeFrame(samples.data());
    Bytes bad = good;
    // Damages the kind byte and leaves length and packet as they were.
    bad[0] = 200;
    // A damaged frame first: dropped by the host, so the first frame heard is the good one.
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, DVID_ALLPLAYERS, bad.data(), bad.size()));
    // Claims to come from player 12345. The frame itself is good, so it is relayed, but under the
    // id of the connection it came on.
    ASSERT_TRUE(speaker->SendVoice(0, 12345, DVID_ALLPLAYERS, good.data(), good.size()));
    // Cut short: its length says more.
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, secondId, good.data(), 10));
    // Sent last on the same connection, so once the second client has it, the host has already
    // dealt with the bad frames before it.
    ASSERT_TRUE(speaker->SendVoice(0, speakerId, secondId, good.data(), good.size()));
    // The second client hears the broadcast and the frame meant for it alone; the third hears the
    // broadcast.
    ASSERT_TRUE(heard[1].WaitFor(2));
    ASSERT_TRUE(heard[2].WaitFor(1));
    {
        std::lock_guard<std::mutex> hold(heard[1].lock);
        ASSERT_EQ(heard[1].frames.size(), 2u);
        // The speaker is who the connection is, whatever the frame claims.
        EXPECT_EQ(heard[1].frames[0].first, speakerId);
        EXPECT_EQ(heard[1].frames[0].second, 160u);
    }
    {
        std::lock_guard<std::mutex> hold(heard[2].lock);
        EXPECT_EQ(heard[2].frames.size(), 1u);
    }
    {
        // A broadcast isn't sent back to its speaker.
        std::lock_guard<std::mutex> hold(heard[0].lock);
        EXPECT_TRUE(heard[0].frames.empty());
    }

    EXPECT_EQ(voice->StopSession(0), DV_OK);
    for (IDirectPlay8Client* client : clients) {
        // Removes the sink before the client closes, so nothing arriving late is written to heard.
        DplayVoiceTransportOf(client)->SetVoiceSink(nullptr);
        client->Close(0);
        client->Release();
    }
    // The voice server was initialised with this server, so it is released while the server still
    // exists.
    voice->Release();
    server->Close(0);
    server->Release();
}
