/*
 * Hosts a session over TCP in which the host itself is player 1. Host opens the port and starts
 * the session thread; a new connection then passes through OnFrame to Challenge and Admit, and
 * becomes a player once its Answer is accepted. From then on its data goes to the program's
 * handler and its voice to the sink, until the link closes, DestroyClient removes it or Close ends
 * the session. The handler's context for a player is kept on its link. Initialize must precede
 * Host, and Close undoes both.
 */
#include "platform/dplay/dplayFaults.h"
#include "platform/dplay/dplayObjects.h"

#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// A client that has not said who it is within this time is let go.
constexpr unsigned long long kHelloWaitMs = 10000;

// Frames, admissions and posted tasks run on the session thread, while the interface methods may
// be called from others. That is why the flags are atomic and the sink has a lock. The session
// settings are written by Host before the thread starts and only read afterwards.
class DplayServer : public DplayObject<IDirectPlay8Server>, public DplayNet::Session, public DplayVoiceTransport {
public:
    // Ends the thread while the overrides and members its callbacks use still exist.
    ~DplayServer() override { StopThread(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return DplayQueryOne<IDirectPlay8Server>(this, iid, IID_IDirectPlay8Server, object, DPNERR_INVALIDPOINTER);
    }

    HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD) override
    {
        if (!handler)
            return DPNERR_INVALIDPARAM;
        // A null handler is refused first and leaves a planned failure for the next call.
        HRESULT injected = DplayInjectedFailure(DplayCall::InitializeServer);
        if (FAILED(injected))
            return injected;
        if (initialized)
            return DPNERR_ALREADYINITIALIZED;
        host.userContext = context;
        host.handler = handler;
        // Set after handler and context, so whoever sees the flag finds both in place.
        initialized = true;
        return DPN_OK;
    }

    HRESULT Host(const DPN_APPLICATION_DESC* description, IDirectPlay8Address** devices, DWORD deviceCount,
                 const void*, const void*, PVOID playerContext, DWORD) override
    {
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        if (hosting)
            return DPNERR_HOSTING;
        if (!description)
            return DPNERR_INVALIDPOINTER;
        if (description->dwSize != sizeof(DPN_APPLICATION_DESC) || !(description->dwFlags & DPNSESSION_CLIENT_SERVER))
            return DPNERR_INVALIDPARAM;
        // Only the first device is used. No array, a count of zero or a foreign address class all
        // end as a null device.
        DplayAddress* device = devices && deviceCount ? dynamic_cast<DplayAddress*>(devices[0]) : nullptr;
        if (!device || !device->HasSP())
            return DPNERR_INVALIDDEVICEADDRESS;
        DWORD port = 0;
        // The result is not checked, so a device without a port is accepted. The port that counts
        // afterwards is the one Listen returns.
        device->GetDword(DPNA_KEY_PORT, port);
        std::string hostName;
        uint32_t address = htonl(INADDR_ANY);
        // A host name is optional and narrows the listening address. Only a name that is given and
        // cannot be resolved is an error.
        if (device->GetText(DPNA_KEY_HOSTNAME, hostName) && !DplayNet::ResolveIPv4(hostName, address))
            return DPNERR_INVALIDDEVICEADDRESS;
        // The cast to WORD below would turn 65536 into 0 and so listen on another port than the
        // one asked for.
        if (port > 0xFFFF)
            return DPNERR_INVALIDDEVICEADDRESS;
        password.clear();
        requirePassword = (description->dwFlags & DPNSESSION_REQUIREPASSWORD) != 0;
        if (requirePassword && description->pwszPassword)
            password = description->pwszPassword;
        application = description->guidApplication;
        // Zero means no limit. Otherwise the number includes the host, as Admit counts it.
        maxPlayers = description->dwMaxPlayers;
        boundAddress = address;
        boundPort = Listen(address, (WORD)port);
        // Listen reports failure as port 0.
        if (!boundPort)
            return DPNERR_INVALIDDEVICEADDRESS;
        if (!StartThread())
            return DPNERR_GENERIC;
        hosting = true;
        hostContext = playerContext;
        // The host is announced as a player like any other, on the session thread. The handler may
        // replace the context in the message, so it is read back afterwards.
        Post([this] {
            DPNMSG_CREATE_PLAYER message{sizeof(DPNMSG_CREATE_PLAYER), kHostPlayer, hostContext};
            host.Call(DPN_MSGID_CREATE_PLAYER, &message);
            hostContext = message.pvPlayerContext;
        });
        return DPN_OK;
    }

    // Writes the frame to each target on the caller's thread. The host's own copy and the
    // completion are posted, so the handler never runs inside this call.
    HRESULT SendTo(DPNID player, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD, PVOID asyncContext,
                   DPNHANDLE* asyncHandle, DWORD flags) override
    {
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        if (!hosting)
            return DPNERR_NOCONNECTION;
        if (!(flags & DPNSEND_SYNC) && !asyncHandle)
            return DPNERR_INVALIDPARAM;
        DplayWire::Bytes body;
        DplayWire::PutU32(body, kHostPlayer);
        if (!DplayGatherBuffers(buffers, count, body))
            return count && !buffers ? DPNERR_INVALIDPOINTER : DPNERR_SENDTOOLARGE;
        std::vector<DplayNet::LinkPtr> targets;
        bool loopback = false;
        if (player == DPNID_ALL_PLAYERS_GROUP) {
            // Connections still in the handshake are in the list too and must not receive session
            // data.
            for (const DplayNet::LinkPtr& link : AllLinks())
                if (link->admitted)
                    targets.push_back(link);
            // DPNSEND_NOLOOPBACK matters only for the group; a message addressed to the host
            // itself is delivered regardless.
            loopback = !(flags & DPNSEND_NOLOOPBACK);
        } else if (player == kHostPlayer) {
            loopback = true;
        } else {
            DplayNet::LinkPtr link = FindLink(player);
            if (!link)
                return DPNERR_INVALIDPLAYER;
            targets.push_back(link);
        }
        HRESULT result = DPN_OK;
        DplayWire::Bytes frame = DplayWire::Frame(DplayWire::Data, body);
        // A broken link does not keep the others from their copy, but one failure is enough to
        // make the whole result DPNERR_CONNECTIONLOST.
        for (const DplayNet::LinkPtr& link : targets)
            if (!DplayNet::SendFrame(*link, frame))
                result = DPNERR_CONNECTIONLOST;
        if (loopback) {
            // Drops the four bytes of sender id that only the wire needs: a body of 14 bytes
            // delivers 10. The copy is owned by the task, since body ends with this call.
            DplayWire::Bytes data(body.begin() + 4, body.end());
            Post([this, data] { host.DeliverReceive(kHostPlayer, hostContext, data.data(), data.size()); });
        }
        if (flags & DPNSEND_SYNC)
            return result;
        // The handle is given out even with DPNSEND_NOCOMPLETE, in which case no completion
        // message follows.
        DPNHANDLE handle = host.NextHandle();
        *asyncHandle = handle;
        if (!(flags & DPNSEND_NOCOMPLETE))
            Post([this, handle, asyncContext, result] {
                DPNMSG_SEND_COMPLETE message{sizeof(DPNMSG_SEND_COMPLETE), handle, asyncContext, result, 0};
                host.Call(DPN_MSGID_SEND_COMPLETE, &message);
            });
        return DPNSUCCESS_PENDING;
    }

    // Returns before the player is gone; the removal and its message follow on the session thread.
    HRESULT DestroyClient(DPNID player, const void* data, DWORD size, DWORD) override
    {
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        if (!hosting)
            return DPNERR_NOCONNECTION;
        if ((size && !data) || size > DplayWire::kMaxPayload)
            return DPNERR_INVALIDPARAM;
        DplayNet::LinkPtr link = FindLink(player);
        if (!link)
            return DPNERR_INVALIDPLAYER;
        DplayWire::Bytes body;
        // The result code comes first and the farewell data after it, the order in which the
        // client reads a Terminate.
        DplayWire::PutU32(body, (DWORD)DPNERR_HOSTTERMINATEDSESSION);
        DplayWire::PutBytes(body, data, size);
        Post([this, link, body] {
            // The link may have closed between the call and this task. Its end is then already
            // dealt with, and a second DESTROY_PLAYER must not follow.
            if (link->fd < 0)
                return;
            DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Terminate, body));
            CloseLink(link);
            // The task holds the link, so id and context can still be read after the close.
            DPNMSG_DESTROY_PLAYER message{sizeof(DPNMSG_DESTROY_PLAYER), link->id, link->context,
                                          DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER};
            host.Call(DPN_MSGID_DESTROY_PLAYER, &message);
        });
        return DPN_OK;
    }

    HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD) override
    {
        if (!info)
            return DPNERR_INVALIDPOINTER;
        if (info->dwSize != sizeof(DPN_CONNECTION_INFO))
            return DPNERR_INVALIDPARAM;
        if (!hosting)
            return DPNERR_NOCONNECTION;
        DplayNet::LinkPtr link = FindLink(player);
        if (!link)
            return DPNERR_INVALIDPLAYER;
        FillInfo(*link, *info);
        return DPN_OK;
    }

    HRESULT GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD) override
    {
        if (!count)
            return DPNERR_INVALIDPOINTER;
        if (!hosting)
            return DPNERR_NOCONNECTION;
        // Lets a caller ask for the size first: with a count of 0 or no array it learns that one
        // entry is needed.
        if (*count < 1 || !addresses) {
            *count = 1;
            return DPNERR_BUFFERTOOSMALL;
        }
        std::string name;
        // Listening on every interface gives no single address to report, so the machine's name
        // stands in.
        if (boundAddress == htonl(INADDR_ANY)) {
            char local[256] = {};
            // One byte is held back from the zeroed array, so the text is terminated even if the
            // name had to be cut.
            gethostname(local, sizeof(local) - 1);
            name = local;
        } else {
            // The address is in network order, so its bytes in memory are already in reading
            // order: 7F 00 00 01 gives 127.0.0.1.
            const BYTE* b = reinterpret_cast<const BYTE*>(&boundAddress);
            name = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                   std::to_string(b[3]);
        }
        std::u16string wide(name.begin(), name.end());
        // Created with one reference, which passes to the caller through addresses[0].
        DplayAddress* address = new DplayAddress();
        address->SetSP(&CLSID_DP8SP_TCPIP);
        address->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(), (DWORD)((wide.size() + 1) * sizeof(WCHAR)),
                              DPNA_DATATYPE_STRING);
        DWORD port = boundPort;
        address->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
        addresses[0] = address;
        *count = 1;
        return DPN_OK;
    }

    HRESULT ReturnBuffer(DPNHANDLE buffer, DWORD) override { return host.ReturnKept(buffer); }

    HRESULT Close(DWORD) override
    {
        // The wait for the session thread below could never end if that thread were the caller.
        if (OnThread())
            return DPNERR_NOTALLOWED;
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        // Players are counted once the session thread has stopped: one admitted while
        // Close was called has had its creation told and must be destroyed too.
        JoinThread();
        // Gathered before StopThread, so the list does not depend on what that leaves of the
        // links.
        std::vector<DplayNet::LinkPtr> players;
        for (const DplayNet::LinkPtr& link : AllLinks())
            if (link->admitted)
                players.push_back(link);
        StopThread();
        // With the thread gone, these messages come on the closing thread: the clients first, the
        // host last. A server that never hosted announced no players and reports none.
        if (hosting) {
            for (const DplayNet::LinkPtr& link : players) {
                DPNMSG_DESTROY_PLAYER message{sizeof(DPNMSG_DESTROY_PLAYER), link->id, link->context,
                                              DPNDESTROYPLAYERREASON_SESSIONTERMINATED};
                host.Call(DPN_MSGID_DESTROY_PLAYER, &message);
            }
            DPNMSG_DESTROY_PLAYER self{sizeof(DPNMSG_DESTROY_PLAYER), kHostPlayer, hostContext,
                                       DPNDESTROYPLAYERREASON_NORMAL};
            host.Call(DPN_MSGID_DESTROY_PLAYER, &self);
        }
        // Freed after the last handler call, as the handler may hold received buffers until then.
        host.FreeKept();
        hosting = false;
        initialized = false;
        return DPN_OK;
    }

    void SetVoiceSink(VoiceSink sink) override
    {
        // Blocks while a sink call is running, so once this returns the old sink is out of use.
        // Calling it from within the sink would deadlock.
        std::lock_guard<std::mutex> hold(sinkLock);
        voiceSink = std::move(sink);
    }

    // The first id picks the connection for this copy, while target travels inside the frame. The
    // two may differ when one voice frame is passed to several players.
    bool SendVoice(DPNID to, DPNID from, DPNID target, const BYTE* frame, size_t size) override
    {
        DplayNet::LinkPtr link = FindLink(to);
        if (!link)
            return false;
        DplayWire::Bytes body;
        DplayWire::PutU32(body, from);
        DplayWire::PutU32(body, target);
        DplayWire::PutBytes(body, frame, size);
        return DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Voice, body));
    }

    bool IsSessionUp() const override { return hosting; }
    DPNID LocalPlayer() const override { return kHostPlayer; }
    // Lists the clients only; the host is not among them.
    std::vector<DPNID> Players() override
    {
        std::vector<DPNID> ids;
        for (const DplayNet::LinkPtr& link : AllLinks())
            if (link->admitted)
                ids.push_back(link->id);
        return ids;
    }

protected:
    void Destroy() override
    {
        // The destructor waits for the session thread, which cannot be done on that thread, so the
        // object is left alive.
        if (OnThread()) {
            fprintf(stderr, "DirectPlay: the server's last reference went from its own handler; it stays\n");
            return;
        }
        delete this;
    }

    bool OnFrame(const DplayNet::LinkPtr& link, DplayWire::Kind kind, const BYTE* body, size_t size) override
    {
        // Before admission one Hello and then an Answer are accepted, in that order. The
        // challenged flag bars a second Hello from replacing the challenge and an Answer from
        // arriving without one.
        if (!link->admitted) {
            if (kind == DplayWire::Hello && !link->challenged)
                return Challenge(link, body, size);
            return kind == DplayWire::Answer && link->challenged && Admit(link, body, size);
        }
        DplayWire::Parser parser(body, size);
        DWORD claimedSender = 0, target = 0;
        size_t rest = 0;
        switch (kind) {
        case DplayWire::Data: {
            // Who sent it is the connection's, never what the frame says.
            if (!parser.U32(claimedSender))
                return false;
            const BYTE* data = parser.Rest(rest);
            host.DeliverReceive(link->id, link->context, data, rest);
            return true;
        }
        case DplayWire::Voice: {
            // The claimed sender is read to reach the target behind it; the sink is given the id
            // of the link.
            if (!parser.U32(claimedSender) || !parser.U32(target))
                return false;
            const BYTE* frame = parser.Rest(rest);
            // Called under the lock, so that a sink taken away is never called again.
            std::lock_guard<std::mutex> hold(sinkLock);
            if (voiceSink)
                voiceSink(link->id, target, frame, rest);
            return true;
        }
        default:
            fprintf(stderr, "DirectPlay: a client sent a frame of kind %d, which only the host sends\n", kind);
            return false;
        }
    }

    void OnLinkClosed(const DplayNet::LinkPtr& link, bool error) override
    {
        // The handler was never told of this connection as a player, so it must not hear of its
        // end.
        if (!link->admitted)
            return;
        DPNMSG_DESTROY_PLAYER message{sizeof(DPNMSG_DESTROY_PLAYER), link->id, link->context,
                                      error ? DPNDESTROYPLAYERREASON_CONNECTIONLOST : DPNDESTROYPLAYERREASON_NORMAL};
        host.Call(DPN_MSGID_DESTROY_PLAYER, &message);
    }

    void OnTick() override
    {
        unsigned long long now = DplayNet::NowMs();
        for (const DplayNet::LinkPtr& link : AllLinks())
            if (!link->admitted && now - link->openedAt > kHelloWaitMs)
                CloseLink(link);
    }

private:
    // Client ids start at 2, so they never equal this one; a client refuses a Welcome whose two
    // ids match.
    static constexpr DPNID kHostPlayer = 1;

    // Turns the client away with the verdict; the link is closed.
    void Refuse(const DplayNet::LinkPtr& link, HRESULT verdict)
    {
        DplayWire::Bytes reply;
        DplayWire::PutU32(reply, (DWORD)verdict);
        // The result is ignored because the link closes whether or not the client could be told
        // why.
        DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Reject, reply));
        CloseLink(link);
    }

    // Returns true when the Hello was dealt with, a refusal included, and false when the peer is
    // to be let go without a verdict.
    bool Challenge(const DplayNet::LinkPtr& link, const BYTE* body, size_t size)
    {
        DplayWire::HelloMessage hello;
        if (!DplayWire::DecodeHello(body, size, hello)) {
            fprintf(stderr, "DirectPlay: a peer that is no client of ours connected; let go\n");
            return false;
        }
        // Checked before a challenge is spent, and answered with a Reject so the client learns the
        // reason.
        if (!IsEqualGUID(hello.application, application)) {
            Refuse(link, DPNERR_INVALIDAPPLICATION);
            return true;
        }
        // Kept on the link, because Admit needs the same bytes to work out the proof it expects.
        if (!DplayWire::NewChallenge(link->challenge)) {
            fprintf(stderr, "DirectPlay: no random bytes for a challenge; the client is let go\n");
            return false;
        }
        link->challenged = true;
        DplayWire::Bytes challenge(link->challenge.begin(), link->challenge.end());
        return DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Challenge, challenge));
    }

    // Decides on an Answer in the order password, free place, handler. The first objection becomes
    // the verdict, so a wrong password is reported as such even when the session is full.
    bool Admit(const DplayNet::LinkPtr& link, const BYTE* body, size_t size)
    {
        DplayWire::AnswerMessage answer;
        if (!DplayWire::DecodeAnswer(body, size, answer)) {
            fprintf(stderr, "DirectPlay: a client answered what cannot be read; let go\n");
            return false;
        }
        HRESULT verdict = DPN_OK;
        // Starts at 1 for the host. With maxPlayers 4 and three clients admitted, players is 4 and
        // the next client is refused.
        size_t players = 1;
        for (const DplayNet::LinkPtr& other : AllLinks())
            players += other->admitted ? 1 : 0;
        if (requirePassword &&
            !DplayWire::SameProof(answer.proof, DplayWire::ProvePassword(password, link->challenge, application)))
            verdict = DPNERR_INVALIDPASSWORD;
        else if (maxPlayers && players >= maxPlayers)
            verdict = DPNERR_SESSIONFULL;
        PVOID context = nullptr;
        if (verdict == DPN_OK) {
            DPNMSG_INDICATE_CONNECT indicate{};
            indicate.dwSize = sizeof(indicate);
            // Points into the local answer, so the handler can use the data only during the call.
            indicate.pvUserConnectData = answer.userData.empty() ? nullptr : answer.userData.data();
            indicate.dwUserConnectDataSize = (DWORD)answer.userData.size();
            if (host.Call(DPN_MSGID_INDICATE_CONNECT, &indicate) != DPN_OK)
                verdict = DPNERR_HOSTREJECTEDCONNECTION;
            // A context set while the connection is being judged is handed on to
            // DPN_MSGID_CREATE_PLAYER, where the handler may change it again.
            context = indicate.pvPlayerContext;
        }
        if (verdict != DPN_OK) {
            Refuse(link, verdict);
            return true;
        }
        DplayWire::Bytes reply;
        // Taken only once the verdict is good. Ids are not reused, and a Welcome that cannot be
        // sent leaves a gap in the numbering.
        link->id = nextPlayer++;
        DplayWire::PutU32(reply, link->id);
        DplayWire::PutU32(reply, kHostPlayer);
        // Sent before the player is announced: a client that cannot be reached creates no player,
        // and Data is understood by a client only after its Welcome.
        if (!DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Welcome, reply)))
            return false;
        DPNMSG_CREATE_PLAYER created{sizeof(DPNMSG_CREATE_PLAYER), link->id, context};
        host.Call(DPN_MSGID_CREATE_PLAYER, &created);
        link->context = created.pvPlayerContext;
        // Set last, when the handler knows the player and its context is stored. From here on
        // group sends, Players and Close count the link.
        link->admitted = true;
        return true;
    }

    static void FillInfo(const DplayNet::Link& link, DPN_CONNECTION_INFO& info)
    {
        // Keeps dwSize, the first field, and zeroes the rest. Frames count both as packets and as
        // messages, and the fields not set below stay zero.
        memset(reinterpret_cast<BYTE*>(&info) + sizeof(DWORD), 0, sizeof(info) - sizeof(DWORD));
        info.dwBytesSentGuaranteed = link.bytesSent;
        info.dwPacketsSentGuaranteed = link.framesSent;
        info.dwBytesReceivedGuaranteed = link.bytesReceived;
        info.dwPacketsReceivedGuaranteed = link.framesReceived;
        info.dwMessagesReceived = link.framesReceived;
        info.dwMessagesTransmittedNormalPriority = link.framesSent;
    }

    DplayHandlerHost host;
    std::atomic<bool> initialized{false}, hosting{false};
    // Compared with the one in a client's Hello and also mixed into the password proof, so both
    // ends must hold the same value.
    GUID application{};
    DWORD maxPlayers = 0;
    bool requirePassword = false;
    std::u16string password;
    uint32_t boundAddress = 0;
    WORD boundPort = 0;
    // Set from Host's argument, then replaced by what the handler leaves in the creation message.
    // It goes along with looped-back data and the host's own DESTROY_PLAYER.
    PVOID hostContext = nullptr;
    DPNID nextPlayer = 2;
    std::mutex sinkLock;
    VoiceSink voiceSink;
};

} // namespace

IDirectPlay8Server* DplayNewServer()
{
    // The caller owns the single reference the object starts with.
    return new DplayServer();
}
