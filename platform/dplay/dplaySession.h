#pragma once
// The session layer under the DirectPlay objects: one thread per session that waits on the
// listening socket (host), the connections and a wake-up pipe, runs the jobs posted to it and
// hands each whole frame to the object. Every handler call happens on that thread.
#include "platform/dplay/dplayWire.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace DplayNet {

struct Link {
    int fd = -1;
    DPNID id = 0;
    PVOID context = nullptr;
    std::atomic<bool> admitted{false};
    // Host side, while joining: the challenge sent to this client, once its hello came.
    bool challenged = false;
    DplayWire::ChallengeBytes challenge{};
    unsigned long long openedAt = 0;
    DplayWire::Reader reader;
    // Held by a sender while it hands over a frame, by the session thread while it sends what
    // waits, and to close.
    std::mutex writeLock;
    // Frame bytes the socket has not taken yet, from `sent` on (under writeLock), and when
    // they last moved.
    DplayWire::Bytes queued;
    size_t sent = 0;
    std::atomic<bool> waiting{false};
    std::atomic<unsigned long long> movedAt{0};
    // A send failed or the queue ran full: the session thread closes the link as lost.
    std::atomic<bool> failed{false};
    std::atomic<DWORD> bytesSent{0}, framesSent{0}, bytesReceived{0}, framesReceived{0};
};
typedef std::shared_ptr<Link> LinkPtr;

unsigned long long NowMs();

// What a link keeps for a peer that reads too slowly before it is let go.
constexpr size_t kMaxQueued = 4 * DplayWire::kMaxFrame;
// How long queued bytes may stand still before the link is let go.
constexpr unsigned long long kSendWaitMs = 10000;

// Sends what the socket takes now and leaves the rest to the session thread, so that no
// sender waits on a peer that stops reading; false when the link failed or its queue ran full.
bool SendFrame(Link& link, const DplayWire::Bytes& frame);
// On the session thread: sends what the socket takes of the queue; false when the link failed.
bool FlushLink(Link& link);

// IPv4 address in network order of a host name or dotted address; false when it has none.
bool ResolveIPv4(const std::string& host, uint32_t& address);

class Session {
public:
    Session() = default;
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

protected:
    // Listening socket on address:port (network order; port 0: the system picks). The port
    // bound, in host order, or 0 with the reason on stderr.
    WORD Listen(uint32_t address, WORD port);
    bool StartThread();
    // From any other thread: the thread ends and every link is closed. From the session
    // thread it only asks the thread to end.
    // Stops and joins the thread; false (and nothing waited for) on the thread itself.
    bool JoinThread();
    // JoinThread, then closes every link and the listener.
    void StopThread();
    bool OnThread() const { return std::this_thread::get_id() == threadId.load(); }
    bool Running() const { return running.load(); }
    bool Stopping() const { return stopping.load(); }
    void Post(std::function<void()> job);
    // The link is closed and forgotten; OnLinkClosed is not called for it.
    void CloseLink(const LinkPtr& link);
    LinkPtr AddLink(int fd);
    LinkPtr FindLink(DPNID id);
    std::vector<LinkPtr> AllLinks();

    virtual void OnAccepted(const LinkPtr& link) { (void)link; }
    // False drops the link (OnLinkClosed follows).
    virtual bool OnFrame(const LinkPtr& link, DplayWire::Kind kind, const BYTE* body, size_t size) = 0;
    // The peer closed (error false) or the connection failed or sent what cannot be read.
    virtual void OnLinkClosed(const LinkPtr& link, bool error) = 0;
    // Once per pass of the thread, at least every 100 ms.
    virtual void OnTick() {}

    int listener = -1;
    std::recursive_mutex linksLock;

private:
    void Loop();
    void ReadLink(const LinkPtr& link);

    std::map<int, LinkPtr> links;
    std::thread thread;
    std::atomic<std::thread::id> threadId{std::thread::id()};
    std::atomic<bool> stopping{false}, running{false};
    int wake[2] = {-1, -1};
    std::mutex jobsLock;
    std::deque<std::function<void()>> jobs;
};

} // namespace DplayNet
