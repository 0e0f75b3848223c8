/*
 * Joins one host over a TCP connection and offers that session to the program and to the voice
 * objects. Connect copies its arguments and posts Dial to the session thread, which sends Hello;
 * OnFrame then answers the host's Challenge and waits for Welcome or Reject. Complete reports the
 * outcome to the handler and wakes a synchronous Connect. Once connected, incoming frames reach
 * the handler or voice sink through OnFrame, while Send and SendVoice write on the caller's
 * thread. Initialize must come before Connect, and Close leads back to the uninitialized state.
 */
#include "platform/dplay/dplayFaults.h"
#include "platform/dplay/dplayObjects.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bounds the TCP connection attempt alone. Dial looks at the clock between polls of up to 100 ms,
// so the attempt may run slightly over.
constexpr unsigned long long kConnectWaitMs = 5000;
// Counted from the moment the TCP connection stands, so a slow Connect may take about 5 + 10 = 15
// seconds, plus the time to resolve the name.
constexpr unsigned long long kWelcomeWaitMs = 10000;

// Callers' threads and the session thread meet here. The flags and player ids are atomic, server
// is guarded by serverLock, voiceSink by sinkLock and connectResult by doneLock. The remaining
// connection fields are filled by Connect before Dial is posted.
class DplayClient : public DplayObject<IDirectPlay8Client>, public DplayNet::Session, public DplayVoiceTransport {
public:
    // The thread must end while this class still exists: its callbacks are overridden here and use
    // members that are destroyed before the base classes.
    ~DplayClient() override { StopThread(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return DplayQueryOne<IDirectPlay8Client>(this, iid, IID_IDirectPlay8Client, object, DPNERR_INVALIDPOINTER);
    }

    HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD) override
    {
        if (!handler)
            return DPNERR_INVALIDPARAM;
        // Asked after the handler check, so a call with a null handler does not use up a planned
        // failure.
        HRESULT injected = DplayInjectedFailure(DplayCall::InitializeClient);
        if (FAILED(injected))
            return injected;
        if (initialized)
            return DPNERR_ALREADYINITIALIZED;
        host.userContext = context;
        host.handler = handler;
        // Raised last, so a thread that sees it true also sees the handler and its context.
        initialized = true;
        return DPN_OK;
    }

    HRESULT Connect(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* hostAddress,
                    IDirectPlay8Address* deviceAddress, const void*, const void*, const void* userData,
                    DWORD userDataSize, PVOID asyncContext, DPNHANDLE* asyncHandle, DWORD flags) override
    {
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        if (connected)
            return DPNERR_ALREADYCONNECTED;
        if (connecting || Running())
            return DPNERR_CONNECTING;
        if (!description)
            return DPNERR_INVALIDPOINTER;
        // The user data travels in the Answer frame beside the password proof, hence a limit below
        // the full payload. Without DPNCONNECT_SYNC the caller must supply a place for the handle.
        if (description->dwSize != sizeof(DPN_APPLICATION_DESC) || (userDataSize && !userData) ||
            userDataSize > DplayWire::kMaxPayload / 2 || (!(flags & DPNCONNECT_SYNC) && !asyncHandle))
            return DPNERR_INVALIDPARAM;
        // Only the layer's own address class can be read here. A null pointer or another
        // implementation of the interface gives null and is refused.
        DplayAddress* target = dynamic_cast<DplayAddress*>(hostAddress);
        if (!target || !target->HasSP())
            return DPNERR_INVALIDHOSTADDRESS;
        DplayAddress* device = dynamic_cast<DplayAddress*>(deviceAddress);
        // The device address is optional, but one that is given must be usable. Dial does not bind
        // to it.
        if (deviceAddress && (!device || !device->HasSP()))
            return DPNERR_INVALIDDEVICEADDRESS;
        DWORD port = 0;
        if (!target->GetText(DPNA_KEY_HOSTNAME, hostName) || !target->GetDword(DPNA_KEY_PORT, port))
            return DPNERR_INCOMPLETEADDRESS;
        // Checked before the cast to WORD, which would turn port 70000 into 4464.
        if (port == 0 || port > 0xFFFF)
            return DPNERR_INVALIDHOSTADDRESS;
        hostPort = (WORD)port;
        hello = DplayWire::HelloMessage();
        hello.application = description->guidApplication;
        password.clear();
        if ((description->dwFlags & DPNSESSION_REQUIREPASSWORD) && description->pwszPassword)
            password = description->pwszPassword;
        connectData.clear();
        // Copied because an asynchronous Connect returns before the Answer is sent, when the
        // caller's buffer may be gone.
        if (userDataSize)
            connectData.assign(static_cast<const BYTE*>(userData), static_cast<const BYTE*>(userData) + userDataSize);
        answered = false;
        connectHandle = host.NextHandle();
        connectContext = asyncContext;
        // Must be in place before the thread starts: the synchronous wait below ends as soon as
        // the value is no longer DPNSUCCESS_PENDING.
        connectResult = DPNSUCCESS_PENDING;
        cancelRequested = false;
        // Raised before Dial is posted, since Dial gives up at once when it finds the flag down.
        connecting = true;
        if (!StartThread()) {
            connecting = false;
            return DPNERR_GENERIC;
        }
        Post([this] { Dial(); });
        if (flags & DPNCONNECT_SYNC) {
            std::unique_lock<std::mutex> hold(doneLock);
            // Complete stores the result after the handler has returned, so a synchronous caller
            // resumes only after DPN_MSGID_CONNECT_COMPLETE was handled.
            done.wait(hold, [this] { return connectResult != DPNSUCCESS_PENDING; });
            return connectResult;
        }
        *asyncHandle = connectHandle;
        return DPNSUCCESS_PENDING;
    }

    HRESULT Send(const DPN_BUFFER_DESC* buffers, DWORD count, DWORD, PVOID asyncContext, DPNHANDLE* asyncHandle,
                 DWORD flags) override
    {
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        if (!(flags & DPNSEND_SYNC) && !asyncHandle)
            return DPNERR_INVALIDPARAM;
        // The local copy of the pointer stays usable for this call even if Lost clears server
        // meanwhile.
        DplayNet::LinkPtr link = Server();
        if (!connected || !link)
            return DPNERR_NOCONNECTION;
        DplayWire::Bytes body;
        // The body opens with the sender's id in four bytes, so 10 bytes of program data make a
        // body of 14.
        DplayWire::PutU32(body, localPlayer);
        if (!DplayGatherBuffers(buffers, count, body))
            return count && !buffers ? DPNERR_INVALIDPOINTER : DPNERR_SENDTOOLARGE;
        // The frame is handed over here in both modes. Without DPNSEND_SYNC only the report of the
        // result is deferred.
        HRESULT result =
            DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Data, body)) ? DPN_OK : DPNERR_CONNECTIONLOST;
        if (flags & DPNSEND_SYNC)
            return result;
        DPNHANDLE handle = host.NextHandle();
        *asyncHandle = handle;
        // Posted so that the handler hears of it on the session thread and not from inside Send.
        // With DPNSEND_NOCOMPLETE a handle is still given out, but no message follows.
        if (!(flags & DPNSEND_NOCOMPLETE))
            Post([this, handle, asyncContext, result] {
                DPNMSG_SEND_COMPLETE message{sizeof(DPNMSG_SEND_COMPLETE), handle, asyncContext, result, 0};
                host.Call(DPN_MSGID_SEND_COMPLETE, &message);
            });
        return DPNSUCCESS_PENDING;
    }

    HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD) override
    {
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        // Handles count up from 1. If 5 was the last, 6 is invalid, while an old 3 that belongs to
        // a send is known but cannot be cancelled.
        if (handle == 0 || handle > host.LastHandle())
            return DPNERR_INVALIDHANDLE;
        if (handle != connectHandle || !connecting)
            return DPNERR_CANNOTCANCEL;
        // The flag reaches a Dial that is busy polling and so keeps the thread from its posted
        // work. The posted task covers the other cases: Dial not yet run, or the wait for Welcome.
        // If Dial has already failed by then, connecting is down and no second completion is sent.
        cancelRequested = true;
        Post([this] {
            if (connecting && !connected)
                Fail(DPNERR_USERCANCEL);
        });
        return DPN_OK;
    }

    HRESULT GetConnectionInfo(DPN_CONNECTION_INFO* info, DWORD) override
    {
        if (!info)
            return DPNERR_INVALIDPOINTER;
        if (info->dwSize != sizeof(DPN_CONNECTION_INFO))
            return DPNERR_INVALIDPARAM;
        DplayNet::LinkPtr link = Server();
        if (!connected || !link)
            return DPNERR_NOCONNECTION;
        // Clears everything behind dwSize. Traffic over TCP is reported under the guaranteed
        // counters, and the fields not set below stay zero.
        memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof(*info) - sizeof(DWORD));
        info->dwBytesSentGuaranteed = link->bytesSent;
        info->dwPacketsSentGuaranteed = link->framesSent;
        info->dwBytesReceivedGuaranteed = link->bytesReceived;
        info->dwPacketsReceivedGuaranteed = link->framesReceived;
        info->dwMessagesReceived = link->framesReceived;
        info->dwMessagesTransmittedNormalPriority = link->framesSent;
        return DPN_OK;
    }

    HRESULT ReturnBuffer(DPNHANDLE buffer, DWORD) override { return host.ReturnKept(buffer); }

    HRESULT Close(DWORD) override
    {
        // The handler runs on the session thread, which cannot wait for its own end.
        if (OnThread())
            return DPNERR_NOTALLOWED;
        if (!initialized)
            return DPNERR_UNINITIALIZED;
        // Set before the thread is stopped, so a Dial cut short reports DPNERR_USERCANCEL and not
        // DPNERR_NORESPONSE.
        cancelRequested = true;
        StopThread();
        // The thread is gone, so a Connect still open can only be finished here. Its completion
        // reaches the handler on the closing thread and releases a synchronous waiter.
        if (connecting) {
            connecting = false;
            Complete(DPNERR_USERCANCEL);
        }
        SetServer(nullptr);
        connected = false;
        host.FreeKept();
        initialized = false;
        return DPN_OK;
    }

    void SetVoiceSink(VoiceSink sink) override
    {
        // Waits for a sink call in progress to return. A sink must therefore not call SetVoiceSink
        // itself, as the mutex is not recursive.
        std::lock_guard<std::mutex> hold(sinkLock);
        voiceSink = std::move(sink);
    }

    // The first id is ignored because a client has a single way out, the host. The target inside
    // the frame says whom the voice is for.
    bool SendVoice(DPNID, DPNID from, DPNID target, const BYTE* frame, size_t size) override
    {
        DplayNet::LinkPtr link = Server();
        if (!connected || !link)
            return false;
        DplayWire::Bytes body;
        DplayWire::PutU32(body, from);
        DplayWire::PutU32(body, target);
        DplayWire::PutBytes(body, frame, size);
        return DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Voice, body));
    }

    bool IsSessionUp() const override { return connected; }
    DPNID LocalPlayer() const override { return localPlayer; }
    // The entry is 0 before the first Welcome and keeps the old host's id after a loss, so it
    // counts only while IsSessionUp is true.
    std::vector<DPNID> Players() override { return {hostPlayer.load()}; }

protected:
    void Destroy() override
    {
        // Deleting would make the thread wait for itself in the destructor, so the object is left
        // alive.
        if (OnThread()) {
            fprintf(stderr, "DirectPlay: the client's last reference went from its own handler; it stays\n");
            return;
        }
        delete this;
    }

    // Returns true for a frame that was dealt with, even if it ended the connection attempt, and
    // false for one that is malformed or does not fit the current stage.
    bool OnFrame(const DplayNet::LinkPtr& link, DplayWire::Kind kind, const BYTE* body, size_t size) override
    {
        DplayWire::Parser parser(body, size);
        if (!connected) {
            DWORD mine = 0, theirs = 0, verdict = 0;
            DplayWire::ChallengeBytes challenge;
            // Answered once per Connect; a second Challenge falls through to the false below.
            if (kind == DplayWire::Challenge && !answered && DplayWire::DecodeChallenge(body, size, challenge)) {
                DplayWire::AnswerMessage answer;
                answer.proof = DplayWire::ProvePassword(password, challenge, hello.application);
                answer.userData = connectData;
                answered = true;
                if (!DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Answer, DplayWire::EncodeAnswer(answer))))
                    Fail(DPNERR_NORESPONSE);
                return true;
            }
            // Accepted only after an Answer, and only with two different ids that are not zero.
            // The first client of our server reads mine = 2 and theirs = 1.
            if (kind == DplayWire::Welcome && answered && parser.U32(mine) && parser.U32(theirs) && mine && theirs && mine != theirs) {
                localPlayer = mine;
                hostPlayer = theirs;
                link->id = theirs;
                link->admitted = true;
                SetServer(link);
                // Ids and server are set first, so whoever sees connected can use them. It rises
                // before connecting falls, leaving no moment with both down, and Complete comes
                // last so the handler may already send.
                connected = true;
                connecting = false;
                Complete(DPN_OK);
                return true;
            }
            // May come before any Challenge, as the host refuses a wrong application straight
            // after Hello. A verdict of 0 would read as success and becomes
            // DPNERR_HOSTREJECTEDCONNECTION.
            if (kind == DplayWire::Reject && parser.U32(verdict)) {
                // Only a failure can turn us away.
                HRESULT result = FAILED((HRESULT)verdict) ? (HRESULT)verdict : DPNERR_HOSTREJECTEDCONNECTION;
                Fail(result);
                return true;
            }
            return false;
        }
        DWORD from = 0, target = 0, result = 0;
        size_t rest = 0;
        switch (kind) {
        case DplayWire::Data: {
            // Read only to step over the four bytes; the sender reported is the host of this
            // session.
            if (!parser.U32(from))
                return false;
            const BYTE* data = parser.Rest(rest);
            host.DeliverReceive(hostPlayer, nullptr, data, rest);
            return true;
        }
        case DplayWire::Voice: {
            if (!parser.U32(from) || !parser.U32(target))
                return false;
            const BYTE* frame = parser.Rest(rest);
            // Called under the lock, so that a sink taken away is never called again.
            std::lock_guard<std::mutex> hold(sinkLock);
            if (voiceSink)
                voiceSink(from, target, frame, rest);
            return true;
        }
        case DplayWire::Terminate: {
            if (!parser.U32(result))
                return false;
            const BYTE* data = parser.Rest(rest);
            // Copied before the link is closed, so the farewell data handed to Lost does not
            // depend on the link's storage.
            DplayWire::Bytes kept(data, data + rest);
            CloseLink(link);
            Lost(DPNERR_HOSTTERMINATEDSESSION, kept);
            return true;
        }
        default:
            return false;
        }
    }

    void OnLinkClosed(const DplayNet::LinkPtr&, bool) override
    {
        // A close before Welcome counts as a refusal by the host, later as a lost connection.
        // After a failed attempt neither applies, and Lost does nothing.
        if (connecting && !connected) {
            Fail(DPNERR_HOSTREJECTEDCONNECTION);
            return;
        }
        Lost(DPNERR_CONNECTIONLOST, {});
    }

    void OnTick() override
    {
        if (connecting && !connected && DplayNet::NowMs() > welcomeDeadline)
            Fail(DPNERR_TIMEDOUT);
    }

private:
    // On the session thread: reach the host and say hello.
    void Dial()
    {
        // Returns without a report: whoever cancelled, CancelAsyncOperation or Close, sends the
        // completion.
        if (!connecting || cancelRequested)
            return;
        uint32_t address = 0;
        if (!DplayNet::ResolveIPv4(hostName, address)) {
            fprintf(stderr, "DirectPlay: the host \"%s\" is not known\n", hostName.c_str());
            Fail(DPNERR_INVALIDHOSTADDRESS);
            return;
        }
        // Non-blocking, so that connect returns at once and the wait below can be interrupted.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
        if (fd < 0) {
            Fail(DPNERR_GENERIC);
            return;
        }
        int on = 1;
        // Small frames go out at once instead of being held back to be joined with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_addr.s_addr = address;
        remote.sin_port = htons(hostPort);
        bool reached = connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0;
        if (!reached && errno == EINPROGRESS) {
            unsigned long long deadline = DplayNet::NowMs() + kConnectWaitMs;
            while (!reached && !cancelRequested && !Stopping() && DplayNet::NowMs() < deadline) {
                pollfd wait = {fd, POLLOUT, 0};
                // Slices of 100 ms let a cancel or stop be noticed soon. A failed attempt wakes
                // the poll as well, so SO_ERROR has to tell success from refusal.
                if (poll(&wait, 1, 100) > 0) {
                    int error = 0;
                    socklen_t length = sizeof(error);
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error)
                        break;
                    reached = true;
                }
            }
        }
        if (!reached) {
            // No link owns the descriptor yet, so Fail could not close it.
            close(fd);
            Fail(cancelRequested ? DPNERR_USERCANCEL : DPNERR_NORESPONSE);
            return;
        }
        DplayNet::LinkPtr link = AddLink(fd);
        // From here on Fail closes the connection through pending.
        pending = link;
        welcomeDeadline = DplayNet::NowMs() + kWelcomeWaitMs;
        if (!DplayNet::SendFrame(*link, DplayWire::Frame(DplayWire::Hello, DplayWire::EncodeHello(hello))))
            Fail(DPNERR_NORESPONSE);
    }

    void Fail(HRESULT result)
    {
        if (pending)
            CloseLink(pending);
        pending = nullptr;
        // Lowered before the handler is told, so a cancel posted earlier finds nothing left to do.
        connecting = false;
        Complete(result);
    }

    void Complete(HRESULT result)
    {
        pending = nullptr;
        DPNMSG_CONNECT_COMPLETE message{};
        message.dwSize = sizeof(message);
        message.hAsyncOp = connectHandle;
        message.pvUserContext = connectContext;
        message.hResultCode = result;
        host.Call(DPN_MSGID_CONNECT_COMPLETE, &message);
        {
            // Stored under the lock, so the waiter cannot miss the wake-up between testing the
            // result and going to sleep.
            std::lock_guard<std::mutex> hold(doneLock);
            connectResult = result;
        }
        done.notify_all();
    }

    void Lost(HRESULT result, const DplayWire::Bytes& data)
    {
        // The exchange lets one caller through per session, so a Terminate followed by a closed
        // link is reported once.
        if (!connected.exchange(false))
            return;
        // Cleared before the handler is called; a Send from there gets DPNERR_NOCONNECTION.
        SetServer(nullptr);
        DPNMSG_TERMINATE_SESSION message{};
        message.dwSize = sizeof(message);
        message.hResultCode = result;
        // Points into the caller's copy and holds only for the duration of the handler call.
        message.pvTerminateData = data.empty() ? nullptr : const_cast<BYTE*>(data.data());
        message.dwTerminateDataSize = (DWORD)data.size();
        host.Call(DPN_MSGID_TERMINATE_SESSION, &message);
    }

    DplayHandlerHost host;
    std::atomic<bool> initialized{false}, connecting{false}, connected{false}, cancelRequested{false};
    std::string hostName;
    WORD hostPort = 0;
    DplayWire::HelloMessage hello;
    // Shown to the host only as the proof of its challenge.
    std::u16string password;
    DplayWire::Bytes connectData;
    bool answered = false;
    // Kept after the attempt has ended, so a late cancel gets DPNERR_CANNOTCANCEL.
    DPNHANDLE connectHandle = 0;
    PVOID connectContext = nullptr;
    std::mutex doneLock;
    std::condition_variable done;
    HRESULT connectResult = DPN_OK;
    unsigned long long welcomeDeadline = 0;
    // The link during the handshake. It moves to server on Welcome and is null outside an attempt.
    DplayNet::LinkPtr pending;
    DplayNet::LinkPtr Server()
    {
        std::lock_guard<std::mutex> hold(serverLock);
        return server;
    }
    void SetServer(DplayNet::LinkPtr link)
    {
        std::lock_guard<std::mutex> hold(serverLock);
        server = std::move(link);
    }
    // The connection to the host, read by senders on other threads.
    std::mutex serverLock;
    DplayNet::LinkPtr server;
    std::atomic<DPNID> localPlayer{0}, hostPlayer{0};
    std::mutex sinkLock;
    VoiceSink voiceSink;
};

} // namespace

IDirectPlay8Client* DplayNewClient()
{
    // Starts with one reference, which belongs to the caller and is given back with Release.
    return new DplayClient();
}
