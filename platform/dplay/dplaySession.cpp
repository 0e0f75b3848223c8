/*
 * Runs the TCP connections of a session on one thread and lets other threads hand it frames and
 * jobs. SendFrame writes to the socket itself when nothing waits ahead; what the socket does not
 * take stays in the link's queue until Loop flushes it. Loop also accepts connections, runs posted
 * jobs and passes received bytes through ReadLink and the link's reader to OnFrame. Links are
 * shared, so a copy held past CloseLink stays valid and shows its end by an fd of -1.
 */
#include "platform/dplay/dplaySession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace DplayNet {

unsigned long long NowMs()
{
    return (unsigned long long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Under the link's write lock.
bool SendQueued(Link& link)
{
    while (link.sent < link.queued.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the process.
        ssize_t sent = send(link.fd, link.queued.data() + link.sent, link.queued.size() - link.sent, MSG_NOSIGNAL);
        if (sent > 0) {
            link.sent += (size_t)sent;
            link.movedAt = NowMs();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        link.failed = true;
        return false;
    }
    // With 1000 bytes queued and 400 sent, nothing moves and sent stays 400; at 600 sent, the last
    // 400 move to the front.
    if (link.sent == link.queued.size()) {
        link.queued.clear();
        link.sent = 0;
    } else if (link.sent > link.queued.size() / 2) {
        // Keeps the moves of the unsent rest linear in what is sent.
        link.queued.erase(link.queued.begin(), link.queued.begin() + (std::ptrdiff_t)link.sent);
        link.sent = 0;
    }
    link.waiting = !link.queued.empty();
    return true;
}

} // namespace

bool SendFrame(Link& link, const DplayWire::Bytes& frame)
{
    std::lock_guard<std::mutex> hold(link.writeLock);
    if (link.fd < 0 || link.failed)
        return false;
    if (link.queued.size() - link.sent + frame.size() > kMaxQueued) {
        fprintf(stderr, "DirectPlay: a peer takes nothing of what is sent to it; its connection is dropped\n");
        link.failed = true;
        // The session thread sees the end of the stream and closes the link as lost.
        shutdown(link.fd, SHUT_RDWR);
        return false;
    }
    // While the queue is empty movedAt keeps the time of the last send; without a fresh start Loop
    // could take the new bytes for stalled ones.
    if (link.queued.empty())
        link.movedAt = NowMs();
    link.queued.insert(link.queued.end(), frame.begin(), frame.end());
    link.bytesSent += (DWORD)frame.size();
    ++link.framesSent;
    // A frame behind others waits its turn on the session thread.
    if (link.queued.size() == frame.size() && !SendQueued(link)) {
        // Shut down, not closed: the session thread may be polling this descriptor, and its number
        // must not be reused under it.
        shutdown(link.fd, SHUT_RDWR);
        return false;
    }
    link.waiting = !link.queued.empty();
    return true;
}

bool FlushLink(Link& link)
{
    std::lock_guard<std::mutex> hold(link.writeLock);
    if (link.fd < 0)
        return false;
    return SendQueued(link);
}

bool ResolveIPv4(const std::string& host, uint32_t& address)
{
    in_addr parsed{};
    if (inet_aton(host.c_str(), &parsed)) {
        address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// A derived class has to stop the thread in its own destructor: by the time this one runs, its
// OnFrame and OnLinkClosed are gone, and a running Loop would call pure virtual methods.
Session::~Session()
{
    StopThread();
}

WORD Session::Listen(uint32_t address, WORD port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) {
        fprintf(stderr, "DirectPlay: no socket to host on: %s\n", strerror(errno));
        return 0;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(port);
    socklen_t length = sizeof(local);
    // getsockname writes the bound address back into local, so for port 0 the result is the port
    // the system picked.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        fprintf(stderr, "DirectPlay: cannot host on port %u: %s\n", port, strerror(errno));
        close(fd);
        return 0;
    }
    listener = fd;
    return ntohs(local.sin_port);
}

bool Session::StartThread()
{
    if (running.load())
        return true;
    // Non-blocking at both ends: Loop can read until the pipe is empty, and a writer never hangs
    // on a full one.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "DirectPlay: no wake-up pipe: %s\n", strerror(errno));
        return false;
    }
    // Cleared before the thread starts, or Loop could see the old true and end at once.
    stopping = false;
    running = true;
    thread = std::thread([this] { Loop(); });
    return true;
}

bool Session::JoinThread()
{
    stopping = true;
    // A thread cannot join itself. A job or handler that asks gets false, and Loop ends when it
    // next checks stopping.
    if (OnThread())
        return false;
    if (wake[1] >= 0) {
        char b = 1;
        (void)!write(wake[1], &b, 1);
    }
    if (thread.joinable())
        thread.join();
    running = false;
    return true;
}

void Session::StopThread()
{
    if (!JoinThread())
        return;
    for (const LinkPtr& link : AllLinks())
        CloseLink(link);
    if (listener >= 0)
        close(listener);
    listener = -1;
    for (int& fd : wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    std::lock_guard<std::mutex> hold(jobsLock);
    jobs.clear();
}

void Session::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(jobsLock);
        jobs.push_back(std::move(job));
    }
    // A failed write to a full pipe does no harm, as the bytes already there wake the thread. A
    // job posted before StartThread finds no pipe and runs in Loop's first pass.
    if (wake[1] >= 0) {
        char b = 1;
        (void)!write(wake[1], &b, 1);
    }
}

LinkPtr Session::AddLink(int fd)
{
    LinkPtr link = std::make_shared<Link>();
    link->fd = fd;
    link->openedAt = NowMs();
    std::lock_guard<std::recursive_mutex> hold(linksLock);
    links[fd] = link;
    return link;
}

void Session::CloseLink(const LinkPtr& link)
{
    {
        // The entry goes before the descriptor is closed: afterwards the system may give the same
        // number to a new connection, which AddLink stores under that key.
        std::lock_guard<std::recursive_mutex> hold(linksLock);
        auto it = links.find(link->fd);
        if (it != links.end() && it->second == link)
            links.erase(it);
    }
    // A sender waiting for room wakes on the shutdown and lets go of the lock.
    if (link->fd >= 0)
        shutdown(link->fd, SHUT_RDWR);
    // Waits for a sender to finish, so that no send runs on a closed or reused descriptor.
    std::lock_guard<std::mutex> hold(link->writeLock);
    if (link->fd >= 0)
        close(link->fd);
    link->fd = -1;
}

LinkPtr Session::FindLink(DPNID id)
{
    std::lock_guard<std::recursive_mutex> hold(linksLock);
    for (auto& entry : links)
        if (entry.second->admitted && entry.second->id == id)
            return entry.second;
    return nullptr;
}

std::vector<LinkPtr> Session::AllLinks()
{
    std::lock_guard<std::recursive_mutex> hold(linksLock);
    std::vector<LinkPtr> all;
    for (auto& entry : links)
        all.push_back(entry.second);
    return all;
}

void Session::Loop()
{
    threadId = std::this_thread::get_id();
    while (!stopping.load()) {
        std::vector<pollfd> waits;
        // The order counts below: the pipe is waits[0], a listener waits[1], and the links follow
        // in the order of polled, so polled[i] belongs to waits[first + i].
        waits.push_back({wake[0], POLLIN, 0});
        if (listener >= 0)
            waits.push_back({listener, POLLIN, 0});
        std::vector<LinkPtr> polled = AllLinks();
        unsigned long long now = NowMs();
        for (const LinkPtr& link : polled) {
            if (link->waiting && now - link->movedAt > kSendWaitMs) {
                fprintf(stderr, "DirectPlay: a peer took nothing for %llu s; its connection is dropped\n",
                        kSendWaitMs / 1000);
                link->failed = true;
                shutdown(link->fd, SHUT_RDWR);
            }
            // POLLOUT is asked for only while bytes wait; an idle socket is nearly always writable
            // and would make poll return at once on each pass.
            waits.push_back({link->fd, (short)(POLLIN | (link->waiting ? POLLOUT : 0)), 0});
        }
        int ready = poll(waits.data(), waits.size(), 100);
        if (ready < 0 && errno != EINTR) {
            fprintf(stderr, "DirectPlay: waiting on the session failed: %s\n", strerror(errno));
            break;
        }
        // Drained before the jobs run: a job posted later leaves a byte that wakes the next poll.
        // Draining afterwards could swallow that byte and leave the job until the timeout.
        if (waits[0].revents) {
            char drain[64];
            while (read(wake[0], drain, sizeof(drain)) > 0) {
            }
        }
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> hold(jobsLock);
                if (jobs.empty())
                    break;
                // Taken out under the lock but run without it, so that a job may call Post itself.
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            if (stopping.load())
                break;
        }
        size_t first = 1;
        if (listener >= 0) {
            if (waits[1].revents & POLLIN) {
                int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    int on = 1;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                    OnAccepted(AddLink(fd));
                }
            }
            first = 2;
        }
        for (size_t i = 0; i < polled.size() && !stopping.load(); ++i) {
            // Closed by a job or a handler meanwhile.
            if (polled[i]->fd != waits[first + i].fd)
                continue;
            if ((waits[first + i].revents & POLLOUT) && !FlushLink(*polled[i]))
                shutdown(polled[i]->fd, SHUT_RDWR);
            if (polled[i]->fd == waits[first + i].fd && (waits[first + i].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadLink(polled[i]);
        }
        if (!stopping.load())
            OnTick();
    }
    threadId = std::thread::id();
}

void Session::ReadLink(const LinkPtr& link)
{
    // One read per pass keeps a busy peer from holding up the others; poll reports again whatever
    // is left in the socket.
    BYTE chunk[4096];
    ssize_t got = recv(link->fd, chunk, sizeof(chunk), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (got <= 0) {
        // After a local shutdown recv may return 0 like an orderly close, so failed decides that
        // the link counts as lost.
        bool error = got < 0 || link->failed;
        CloseLink(link);
        OnLinkClosed(link, error);
        return;
    }
    link->bytesReceived += (DWORD)got;
    bool keep = true;
    bool readable = link->reader.Feed(chunk, (size_t)got, [&](DplayWire::Kind kind, const BYTE* body, size_t size) {
        ++link->framesReceived;
        // The handler may have closed the link itself. The fd check then stops the reader, and no
        // OnLinkClosed follows below.
        keep = OnFrame(link, kind, body, size) && link->fd >= 0;
        return keep;
    });
    if (!readable)
        fprintf(stderr, "DirectPlay: a peer sent a frame that cannot be read; its connection is closed\n");
    if ((!readable || !keep) && link->fd >= 0) {
        CloseLink(link);
        OnLinkClosed(link, true);
    }
}

} // namespace DplayNet
