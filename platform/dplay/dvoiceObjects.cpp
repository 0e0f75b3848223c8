/*
 * Implements the voice host, the voice client and the audio test as COM objects on top of a
 * DirectPlay session. Host and client must be initialized with a session first; they hold a
 * reference to it and exchange frames through its voice transport, each by installing a sink for
 * incoming frames. A client sends Join, the host answers with the compression type, and from then
 * on the host relays audio frames without decoding them. In the client, a thread of its own
 * captures, encodes and sends, while the sink decodes and plays; locks guard the encoder, the
 * targets and the playback side that they or the program's calls share.
 */
#include "platform/dplay/dplayFaults.h"
#include "platform/dplay/dplayObjects.h"
#include "platform/dplay/dvoice.h"
#include "platform/dplay/dvoiceAudio.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The last audio test's result in this program; DVERR_RUNSETUP until one ran.
std::atomic<HRESULT> setupResult{DVERR_RUNSETUP};

// The longest target list a client accepts: 64 entries pass, 65 are refused.
constexpr DWORD kMaxTargets = 64;

// What the three objects have in common: each answers for the one interface whose identifier it
// was built with.
template <class Interface>
class VoiceObject : public DplayObject<Interface> {
public:
    explicit VoiceObject(const IID& iid_) : iid(iid_) {}
    HRESULT QueryInterface(REFIID asked, void** object) override
    {
        return DplayQueryOne<Interface>(this, asked, iid, object, DVERR_INVALIDPOINTER);
    }

private:
    IID iid;
};

// The message lives on this stack frame, so a handler must not keep the pointer. The disconnect
// result goes out in the same structure, a size and a result. Without a handler nothing happens.
HRESULT Notify(PDVMESSAGEHANDLER handler, PVOID context, DWORD type, HRESULT result)
{
    DVMSG_CONNECTRESULT message{sizeof(DVMSG_CONNECTRESULT), result};
    return handler ? handler(context, type, &message) : DV_OK;
}

class VoiceServer : public VoiceObject<IDirectPlayVoiceServer> {
public:
    VoiceServer() : VoiceObject(IID_IDirectPlayVoiceServer) {}
    // The sink must go before the session is released, as it calls into the transport. When
    // nothing was started, StopSession just returns an error, which is ignored here.
    ~VoiceServer() override
    {
        StopSession(0);
        if (session)
            session->Release();
    }

    // Members are set only after all checks have passed, so after a failure the object is still
    // uninitialized and can be tried again. A non-null transport is what marks it as initialized.
    HRESULT Initialize(IUnknown* session_, PDVMESSAGEHANDLER handler_, PVOID context_, DWORD*, DWORD) override
    {
        HRESULT injected = DplayInjectedFailure(DplayCall::InitializeVoiceServer);
        if (FAILED(injected))
            return injected;
        if (transport)
            return DVERR_INITIALIZED;
        DplayVoiceTransport* found = DplayVoiceTransportOf(session_);
        if (!found)
            return DVERR_NOTRANSPORT;
        // Only the host of a client/server session can host its voice.
        if (!dynamic_cast<IDirectPlay8Server*>(session_))
            return DVERR_TRANSPORTNOTHOST;
        transport = found;
        session = session_;
        session->AddRef();
        handler = handler_;
        context = context_;
        return DV_OK;
    }

    HRESULT StartSession(const DVSESSIONDESC* description, DWORD) override
    {
        if (!transport)
            return DVERR_NOTINITIALIZED;
        if (!description)
            return DVERR_INVALIDPOINTER;
        if (description->dwSize != sizeof(DVSESSIONDESC) || description->dwBufferQuality > DVBUFFERQUALITY_MAX ||
            description->dwBufferAggressiveness > DVBUFFERAGGRESSIVENESS_MAX)
            return DVERR_INVALIDPARAM;
        if (description->dwSessionType != DVSESSIONTYPE_MIXING && description->dwSessionType != DVSESSIONTYPE_FORWARDING)
            return DVERR_INVALIDPARAM;
        DvoiceAudio::Codec codec;
        if (!DvoiceAudio::CodecOf(description->guidCT, codec))
            return DVERR_COMPRESSIONNOTSUPPORTED;
        if (!transport->IsSessionUp())
            return DVERR_TRANSPORTNOSESSION;
        // The exchange lets only one of two simultaneous calls through. It comes after the checks,
        // so a refused description does not leave the session marked as started.
        if (started.exchange(true))
            return DVERR_HOSTING;
        // The sink captures the transport and the announcement by value and nothing of this
        // object.
        DplayVoiceTransport* relay = transport;
        const std::vector<BYTE> announce = DvoiceAudio::SessionFrame(codec.type);
        // A client that joins is told the session's type; each audio frame goes on to the
        // speaker's target: one player, or all but the speaker.
        transport->SetVoiceSink([relay, announce](DPNID from, DPNID target, const BYTE* frame, size_t size) {
            // Join is a single byte with no body. The answer goes only to the client that asked,
            // with the host as the sender.
            if (size == 1 && frame[0] == DvoiceAudio::Join) {
                relay->SendVoice(from, relay->LocalPlayer(), from, announce.data(), announce.size());
                return;
            }
            const BYTE* packet = nullptr;
            size_t packetSize = 0, samples = 0;
            if (!DvoiceAudio::ReadAudioFrame(frame, size, packet, packetSize, samples))
                return;
            // With players 5, 6 and 7 and 5 speaking, target 0 reaches 6 and 7, target 6 reaches
            // only 6, and target 5 reaches nobody. The speaker's id and the bytes go on unchanged,
            // so the listener can choose the decoder by speaker.
            for (DPNID player : relay->Players())
                if (player != from && (target == DVID_ALLPLAYERS || target == player))
                    relay->SendVoice(player, from, target, frame, size);
        });
        return DV_OK;
    }

    HRESULT StopSession(DWORD) override
    {
        if (!transport)
            return DVERR_NOTINITIALIZED;
        // Clears the mark and tests it in one step, so a second stop gets DVERR_NOTHOSTING and
        // leaves the sink alone.
        if (!started.exchange(false))
            return DVERR_NOTHOSTING;
        transport->SetVoiceSink(nullptr);
        return DV_OK;
    }

private:
    // The session is held for as long as its voice.
    IUnknown* session = nullptr;
    // Not counted itself; the reference on session is the one this object holds.
    DplayVoiceTransport* transport = nullptr;
    PDVMESSAGEHANDLER handler = nullptr;
    PVOID context = nullptr;
    std::atomic<bool> started{false};
};

class VoiceClient : public VoiceObject<IDirectPlayVoiceClient> {
public:
    VoiceClient() : VoiceObject(IID_IDirectPlayVoiceClient) {}
    // Disconnect must come first: it ends the voice thread, which uses this object, and destroying
    // a std::thread that is still joinable would terminate the program. If the client was
    // connected, the handler hears of the disconnect from here.
    ~VoiceClient() override
    {
        Disconnect(0);
        if (session)
            session->Release();
    }

    HRESULT Initialize(IUnknown* session_, PDVMESSAGEHANDLER handler_, PVOID context_, DWORD*, DWORD) override
    {
        HRESULT injected = DplayInjectedFailure(DplayCall::InitializeVoiceClient);
        if (FAILED(injected))
            return injected;
        if (transport)
            return DVERR_INITIALIZED;
        // A failed lookup stores null, which leaves the client uninitialized.
        transport = DplayVoiceTransportOf(session_);
        if (!transport)
            return DVERR_NOTRANSPORT;
        session = session_;
        session->AddRef();
        handler = handler_;
        context = context_;
        return DV_OK;
    }

    // Bad arguments, a missing session or an existing connection only return an error. Once the
    // devices are being opened, the outcome also goes to the handler, before this call returns.
    HRESULT Connect(const DVSOUNDDEVICECONFIG* sound, const DVCLIENTCONFIG* config, DWORD) override
    {
        if (!transport)
            return DVERR_NOTINITIALIZED;
        if (!sound || !config)
            return DVERR_INVALIDPOINTER;
        if (sound->dwSize != sizeof(DVSOUNDDEVICECONFIG) || config->dwSize != sizeof(DVCLIENTCONFIG))
            return DVERR_INVALIDPARAM;
        if (!IsDefault(sound->guidPlaybackDevice, DSDEVID_DefaultVoicePlayback, DSDEVID_DefaultPlayback) ||
            !IsDefault(sound->guidCaptureDevice, DSDEVID_DefaultVoiceCapture, DSDEVID_DefaultCapture))
            return DVERR_INVALIDDEVICE;
        if (running)
            return DVERR_CONNECTED;
        if (!transport->IsSessionUp())
            return DVERR_TRANSPORTNOSESSION;
        HRESULT result = DV_OK;
        // The encoder starts with the default type, so speech can be sent before the host's answer
        // to Join arrives. It needs no lock yet: neither the sink nor the voice thread exists.
        if (!playback.Open() || !capture.Open())
            result = DVERR_SOUNDINITFAILURE;
        else if (!encoder.Open(DvoiceAudio::DefaultCodec()))
            result = DVERR_COMPRESSIONNOTSUPPORTED;
        // One device may be open when the other failed. Closing one that never opened does
        // nothing, so both can be closed here.
        if (FAILED(result)) {
            playback.Close();
            capture.Close();
            Notify(handler, context, DVMSGID_CONNECTRESULT, result);
            return result;
        }
        // Without the manual flag only frames that pass IsSpeech are sent; with it each frame goes
        // out whatever its level, unless recording is muted.
        automatic = (config->dwFlags & DVCLIENTCONFIG_MANUALVOICEACTIVATED) == 0;
        muted = (config->dwFlags & DVCLIENTCONFIG_RECORDMUTE) != 0;
        silent = (config->dwFlags & DVCLIENTCONFIG_PLAYBACKMUTE) != 0;
        {
            std::lock_guard<std::mutex> hold(targetsLock);
            // Each connection starts out speaking to everyone, replacing an earlier list, so a
            // narrower choice has to be made after connecting.
            targets.assign(1, DVID_ALLPLAYERS);
        }
        // Installed before Join is sent, so that the host's answer finds a receiver. It captures
        // this object, which is why Disconnect removes it.
        transport->SetVoiceSink([this](DPNID from, DPNID, const BYTE* frame, size_t size) {
            GUID type{};
            DvoiceAudio::Codec codec;
            if (DvoiceAudio::ReadSessionFrame(frame, size, type)) {
                // The host's choice from now on; a type we do not know keeps the default.
                std::lock_guard<std::mutex> hold(encoderLock);
                if (DvoiceAudio::CodecOf(type, codec))
                    encoder.Open(codec);
                return;
            }
            std::lock_guard<std::mutex> hold(playbackLock);
            // One decoder per speaker, made when the first frame from that player arrives: Opus
            // keeps state from packet to packet, and mixing speakers in one decoder would garble
            // them.
            std::unique_ptr<DvoiceAudio::Decoder>& decoder = decoders[from];
            if (!decoder)
                decoder = std::make_unique<DvoiceAudio::Decoder>();
            std::vector<int16_t> samples;
            // Frames are decoded even when playback is muted, which keeps the decoder in step with
            // the speaker's stream.
            if (!decoder->DecodeFrame(frame, size, samples) || silent)
                return;
            playback.Play(samples);
        });
        const BYTE join = DvoiceAudio::Join;
        transport->SendVoice(0, transport->LocalPlayer(), 0, &join, 1);
        // Must be set before the thread starts, or Speak could find it false and end at once.
        running = true;
        speaker = std::thread([this] { Speak(); });
        Notify(handler, context, DVMSGID_CONNECTRESULT, DV_OK);
        return DV_OK;
    }

    HRESULT Disconnect(DWORD) override
    {
        if (!transport)
            return DVERR_NOTINITIALIZED;
        // The exchange both tells the voice thread to stop and makes sure that only one caller
        // does the tear-down.
        if (!running.exchange(false))
            return DVERR_NOTCONNECTED;
        // Speak reads the capture device without a lock, so the thread has to be finished before
        // the device is closed below.
        if (speaker.joinable())
            speaker.join();
        transport->SetVoiceSink(nullptr);
        capture.Close();
        {
            // The sink plays and decodes under the same lock, so playback is not closed in the
            // middle of a frame.
            std::lock_guard<std::mutex> hold(playbackLock);
            playback.Close();
            decoders.clear();
        }
        Notify(handler, context, DVMSGID_DISCONNECTRESULT, DV_OK);
        return DV_OK;
    }

    // The whole list is checked before the old one is replaced, so an error changes nothing. An
    // empty list is allowed and means that speech goes to nobody.
    HRESULT SetTransmitTargets(const DVID* list, DWORD count, DWORD flags) override
    {
        if (!transport)
            return DVERR_NOTINITIALIZED;
        if (flags)
            return DVERR_INVALIDFLAGS;
        if ((count && !list) || count > kMaxTargets)
            return DVERR_INVALIDPARAM;
        // DVID_ALLPLAYERS has to stand alone: {0} is accepted, {0, 5} is not. The client's own id
        // is refused anywhere in the list.
        for (DWORD i = 0; i < count; ++i)
            if (list[i] == transport->LocalPlayer() || (list[i] == DVID_ALLPLAYERS && count > 1))
                return DVERR_INVALIDTARGET;
        std::lock_guard<std::mutex> hold(targetsLock);
        targets.assign(list, list + count);
        return DV_OK;
    }

private:
    // The null GUID counts as the default too, as do the voice default and the sound layer's plain
    // one. Playback and Capture open nothing but the default devices.
    static bool IsDefault(const GUID& device, const GUID& voiceDefault, const GUID& plainDefault)
    {
        return IsEqualGUID(device, GUID{}) || IsEqualGUID(device, voiceDefault) ||
               IsEqualGUID(device, plainDefault);
    }

    // The voice thread: each captured frame that carries speech goes to the targets.
    void Speak()
    {
        int16_t frame[DvoiceAudio::kFrameSamples];
        while (running.load()) {
            // Half a frame's time of sleep; the capture ring holds 25 frames, so a late wake-up
            // loses nothing.
            if (!capture.ReadFrame(frame)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // Checked after reading, so that muted or quiet sound is drained from the device and
            // not sent late when speech resumes.
            if (muted || (automatic && !DvoiceAudio::IsSpeech(frame, DvoiceAudio::kFrameSamples)))
                continue;
            std::vector<BYTE> bytes;
            {
                // The sink may reopen the encoder when the host names its type, which destroys the
                // state that EncodeFrame works on.
                std::lock_guard<std::mutex> hold(encoderLock);
                bytes = encoder.EncodeFrame(frame);
            }
            if (bytes.empty())
                continue;
            std::vector<DVID> to;
            {
                // A copy, so that the lock is free while sending and SetTransmitTargets need not
                // wait for the network.
                std::lock_guard<std::mutex> hold(targetsLock);
                to = targets;
            }
            for (DVID target : to)
                transport->SendVoice(0, transport->LocalPlayer(), target, bytes.data(), bytes.size());
        }
    }

    IUnknown* session = nullptr;
    DplayVoiceTransport* transport = nullptr;
    PDVMESSAGEHANDLER handler = nullptr;
    PVOID context = nullptr;
    DvoiceAudio::Capture capture;
    DvoiceAudio::Playback playback;
    // Guards playback and the decoders, one per speaker.
    std::mutex playbackLock;
    std::map<DPNID, std::unique_ptr<DvoiceAudio::Decoder>> decoders;
    DvoiceAudio::Encoder encoder;
    std::mutex encoderLock;
    std::mutex targetsLock;
    // Read by the voice thread for each frame it sends and replaced by the program's calls, hence
    // under targetsLock.
    std::vector<DVID> targets;
    // Atomic because the program's thread writes them, while the voice thread reads the first
    // three and the sink reads silent.
    std::atomic<bool> running{false}, automatic{true}, muted{false}, silent{false};
    std::thread speaker;
};

class VoiceTest : public VoiceObject<IDirectPlayVoiceTest> {
public:
    VoiceTest() : VoiceObject(IID_IDirectPlayVoiceTest) {}

    // Flags and devices are checked even for a query, which then returns the stored result without
    // opening a device.
    HRESULT CheckAudioSetup(const GUID* playback, const GUID* capture, HWND, DWORD flags) override
    {
        if (flags & ~(DVFLAGS_QUERYONLY | DVFLAGS_ALLOWBACK))
            return DVERR_INVALIDFLAGS;
        if ((playback && !IsEqualGUID(*playback, DSDEVID_DefaultVoicePlayback) &&
             !IsEqualGUID(*playback, DSDEVID_DefaultPlayback)) ||
            (capture && !IsEqualGUID(*capture, DSDEVID_DefaultVoiceCapture) &&
             !IsEqualGUID(*capture, DSDEVID_DefaultCapture)))
            return DVERR_INVALIDDEVICE;
        if (flags & DVFLAGS_QUERYONLY)
            return setupResult.load();
        DvoiceAudio::Devices devices = DvoiceAudio::Probe();
        if (!devices.playback || !devices.capture) {
            fprintf(stderr, "DirectPlay Voice: the audio test found no %s device\n",
                    devices.playback ? "capture" : "playback");
            return DVERR_SOUNDINITFAILURE;
        }
        // Both devices exist at this point. Half duplex means that capture opened only once
        // playback had been closed again. The result is kept for later queries.
        HRESULT result = devices.together ? DV_FULLDUPLEX : DV_HALFDUPLEX;
        setupResult = result;
        return result;
    }
};

} // namespace

HRESULT DirectPlayVoiceCreate(const GUID* iid, void** object, IUnknown* outer)
{
    if (!iid || !object)
        return DVERR_INVALIDPOINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The identifier is settled first, so an unknown one gets E_NOINTERFACE before any injected
    // failure is looked up and before anything is allocated.
    DplayCall call;
    if (IsEqualGUID(*iid, IID_IDirectPlayVoiceServer))
        call = DplayCall::CreateVoiceServer;
    else if (IsEqualGUID(*iid, IID_IDirectPlayVoiceClient))
        call = DplayCall::CreateVoiceClient;
    else if (IsEqualGUID(*iid, IID_IDirectPlayVoiceTest))
        call = DplayCall::CreateVoiceTest;
    else
        return E_NOINTERFACE;
    HRESULT injected = DplayInjectedFailure(call);
    if (FAILED(injected))
        return injected;
    // The cast to the interface comes before the pointer becomes void*, since the caller will read
    // it back as exactly that interface.
    if (call == DplayCall::CreateVoiceServer)
        *object = static_cast<IDirectPlayVoiceServer*>(new VoiceServer());
    else if (call == DplayCall::CreateVoiceClient)
        *object = static_cast<IDirectPlayVoiceClient*>(new VoiceClient());
    else
        *object = static_cast<IDirectPlayVoiceTest*>(new VoiceTest());
    return S_OK;
}
