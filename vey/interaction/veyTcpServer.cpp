/*
 * Runs a TCP server on one select thread that accepts clients, reads their messages and sends what
 * is queued for them. Each client has a slot and a peer at the same index, the peer holding its
 * unsent bytes and its frame reader; both tables are used under the lock. Listen stops any earlier
 * run, resizes the tables and starts the thread, and Stop ends it. SendTo queues a frame and tries
 * to send it at once; SelectLoop sends the rest when the socket can take more. A client dropped
 * from another thread is only marked, and the select thread closes it.
 */
#include "vey/interaction/veyTcpServer.h"
#include "vey/interaction/veyTcpWire.h"

#include <cstdio>
#include <cstring>

namespace VEY {

veyTcpServer::veyTcpServer()
{
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 0), &data) == 0;
    if (started) {
        listener = socket(AF_INET, type, protocol);
        if (listener != INVALID_SOCKET) {
            int reuse = 1;
            setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
        }
    }
    selectThread.SetProc(&veyTcpServer::SelectProc, this);
}

veyTcpServer::~veyTcpServer()
{
    Stop();
    if (listener != INVALID_SOCKET)
        closesocket(listener);
    if (started)
        WSACleanup();
}

// True only inside SelectLoop and the callbacks it makes, since the stored id goes back to 0 when
// the loop ends.
bool veyTcpServer::OnSelectThread() const
{
    return selectThreadId.load() == GetCurrentThreadId();
}

void veyTcpServer::Stop()
{
    stop = true;
    // A callback that stops the server must not join its own thread, which would wait for itself
    // forever. Only the flag is set then, and the clients stay open until another thread calls
    // Stop.
    if (OnSelectThread())
        return;
    // The thread sees the flag within one 100 ms select.
    joinLock.Enter();
    selectThread.Join(INFINITE);
    joinLock.Leave();
    CloseAllClients();
}

bool veyTcpServer::Listen(u_short port, DWORD clients)
{
    if (clients == 0 || OnSelectThread())
        return false;
    if (clients > kMaxClients) {
        OnError(WSAEINVAL);
        return false;
    }
    // The old thread has to be gone before the tables it walks are replaced.
    Stop();
    lock.Enter();
    slots.assign(clients, veyTcpClientSlot());
    peers.assign(clients, Peer());
    maxClients = clients;
    cursor = 0;
    connected = 0;
    lock.Leave();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    hostent* local = gethostbyname("");
    bool bound = false;
    if (local && local->h_length == 4 && local->h_addr_list && local->h_addr_list[0]) {
        memcpy(&address.sin_addr.S_un.S_addr, local->h_addr_list[0], 4);
        bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != SOCKET_ERROR;
    }
    if (!bound) {
        OnError(WSAGetLastError());
        lock.Enter();
        slots.clear();
        peers.clear();
        maxClients = 0;
        lock.Leave();
        return false;
    }
    if (listen(listener, (int)clients) == SOCKET_ERROR) {
        OnError(WSAGetLastError());
        return false;
    }
    // Stop above left the flag set; it must be cleared before the thread starts, or SelectLoop
    // would end at its first test.
    stop = false;
    selectThread.Start();
    return true;
}

// Takes one waiting client into a free slot and returns the slot's index, or -1 when the server is
// full or a step fails.
int veyTcpServer::Accept()
{
    lock.Enter();
    bool full = connected.load() >= maxClients;
    lock.Leave();
    if (full)
        return -1;
    // Not under the lock: called from another thread, accept may wait for a client.
    sockaddr_in peer{};
    int length = sizeof(peer);
    SOCKET s = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    if (s == INVALID_SOCKET) {
        OnError(WSAGetLastError());
        return -1;
    }
    // Sends and receives run with the lock held, so a socket that could block would hold up the
    // other clients and callers.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        OnError(WSAGetLastError());
        closesocket(s);
        return -1;
    }
    lock.Enter();
    int index = -1;
    // The search starts behind the slot given out last and wraps round, so a freed index is not
    // reused at once when others are free. With 4 slots, cursor 3 and slot 3 used, it tries 3,
    // then 0, takes 0 and leaves the cursor at 1.
    for (DWORD step = 0; step < maxClients && index < 0; ++step) {
        DWORD at = (cursor + step) % maxClients;
        if (!slots[at].IsUsed())
            index = (int)at;
    }
    if (index < 0) {
        // Another Accept took the last slot meanwhile.
        lock.Leave();
        closesocket(s);
        return -1;
    }
    cursor = ((DWORD)index + 1) % maxClients;
    veyTcpClientSlot& slot = slots[index];
    slot.Free();
    peers[index] = Peer();
    slot.socket = s;
    slot.id = index;
    slot.port = ntohs(peer.sin_port);
    const BYTE* b = reinterpret_cast<const BYTE*>(&peer.sin_addr.S_un.S_addr);
    snprintf(slot.address, sizeof(slot.address), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    ++connected;
    lock.Leave();
    return index;
}

// Returns the whole frame's size once it is queued, even if the socket has taken only part of it
// so far; 0 means it was refused or the client was dropped.
DWORD veyTcpServer::SendTo(int index, const void* data, DWORD length)
{
    std::vector<BYTE> frame;
    if (!FrameMessage(data, length, frame)) {
        if (length > kTcpMaxMessage)
            OnError(WSAEMSGSIZE);
        return 0;
    }
    lock.Enter();
    if (index < 0 || (size_t)index >= slots.size() || !slots[index].IsUsed() || peers[index].closing) {
        lock.Leave();
        return 0;
    }
    Peer& peer = peers[index];
    DWORD taken = 0;
    int error = 0;
    // The limit is on unsent bytes: with 100 queued, 60 of them sent, and a frame of 12, the sum
    // is 52.
    if (peer.queued.size() + frame.size() - peer.sent > kTcpMaxQueued) {
        error = WSAENOBUFS;
    } else {
        // The time-out in SelectLoop counts from here, not from the last progress of an earlier
        // queue.
        if (peer.queued.empty())
            peer.movedAt = GetTickCount();
        peer.queued.insert(peer.queued.end(), frame.begin(), frame.end());
        taken = (DWORD)frame.size();
        // What is already waiting goes first; a frame that comes second waits behind it.
        if (peer.sent == 0 && peer.queued.size() == frame.size() && !Flush(index))
            taken = 0;
    }
    if (error) {
        // What went out of the queue cannot be taken back; the client's stream is lost.
        OnError(error);
        DropClient(index, true);
    }
    lock.Leave();
    return taken;
}

// Called with the lock held. The first peer.sent bytes of the queue have gone out already. False
// means the client was dropped; a socket that takes nothing for now still gives true.
bool veyTcpServer::Flush(int index)
{
    Peer& peer = peers[index];
    if (peer.sent >= peer.queued.size())
        return true;
    veyTcpSendResult result = SendNow(slots[index].socket, peer.queued.data() + peer.sent, peer.queued.size() - peer.sent);
    bytesSent += result.bytes;
    sendCalls += result.calls;
    if (result.calls > 1)
        extraSendCalls += result.calls - 1;
    if (result.error) {
        OnError(result.error);
        DropClient(index, true);
        return false;
    }
    if (result.bytes > 0) {
        peer.sent += result.bytes;
        peer.movedAt = GetTickCount();
    }
    if (peer.sent == peer.queued.size()) {
        peer.queued.clear();
        // With 1000 bytes queued and 600 sent, the front 600 are erased and 400 stay; with only
        // 400 sent nothing moves yet.
        peer.sent = 0;
    } else if (peer.sent > peer.queued.size() / 2) {
        // Keeps the moves of the unsent rest linear in what is sent.
        peer.queued.erase(peer.queued.begin(), peer.queued.begin() + (std::ptrdiff_t)peer.sent);
        peer.sent = 0;
    }
    return true;
}

// Holds the lock across the loop so that the table cannot change between clients; SendTo enters it
// again on the same thread. The total adds up the frames of all clients that took one.
DWORD veyTcpServer::Broadcast(const void* data, DWORD length)
{
    DWORD total = 0;
    lock.Enter();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].IsUsed())
            total += SendTo((int)i, data, length);
    lock.Leave();
    return total;
}

void veyTcpServer::CloseClient(int index)
{
    lock.Enter();
    if (index >= 0 && (size_t)index < slots.size() && slots[index].IsUsed())
        DropClient(index, false);
    lock.Leave();
}

// Called with the lock held. While the loop runs, other threads only mark the client, because the
// select thread may be waiting on that very socket. A request to tell is kept even if a later drop
// asks for none.
void veyTcpServer::DropClient(int index, bool tell)
{
    Peer& peer = peers[index];
    if (OnSelectThread() || !serving.load()) {
        if (tell)
            OnClientDisconnect(index);
        CloseSlot(index);
    } else {
        peer.closing = true;
        peer.tellClosing = peer.tellClosing || tell;
    }
}

// Called with the lock held, and makes no callback. The test for a free slot keeps a second close
// from lowering the connected count twice, and the socket is closed before Free forgets its
// handle.
void veyTcpServer::CloseSlot(int index)
{
    veyTcpClientSlot& slot = slots[index];
    if (!slot.IsUsed())
        return;
    closesocket(slot.socket);
    --connected;
    slot.Free();
    peers[index] = Peer();
}

void veyTcpServer::CloseAllClients()
{
    lock.Enter();
    for (size_t i = 0; i < slots.size(); ++i)
        CloseSlot((int)i);
    lock.Leave();
}

std::vector<veyTcpClientSlot> veyTcpServer::GetSlots() const
{
    lock.Enter();
    std::vector<veyTcpClientSlot> copy = slots;
    lock.Leave();
    return copy;
}

// Takes no lock, so the five numbers may belong to slightly different moments.
void veyTcpServer::GetStats(DWORD& sent, DWORD& calls, DWORD& extraCalls, DWORD& received, DWORD& packets) const
{
    sent = bytesSent;
    calls = sendCalls;
    extraCalls = extraSendCalls;
    received = bytesReceived;
    packets = packetsReceived;
}

// Returns the new total, so passing 0 just reads it.
DWORD veyTcpServer::CountReceived(DWORD bytes)
{
    return bytesReceived += bytes;
}

// Asks the socket itself, so after Listen with port 0 this gives the port the system picked. 0
// when the socket has no name yet.
u_short veyTcpServer::GetPort() const
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR)
        return 0;
    return ntohs(address.sin_port);
}

veyIpAddress veyTcpServer::GetAddress() const
{
    sockaddr_in address{};
    int length = sizeof(address);
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR)
        return veyIpAddress();
    // The address is in network order in memory, so its first byte is the first number of the
    // dotted form.
    const BYTE* b = reinterpret_cast<const BYTE*>(&address.sin_addr.S_un.S_addr);
    return veyIpAddress(b[0], b[1], b[2], b[3]);
}

DWORD veyTcpServer::SelectProc(void* parameter)
{
    static_cast<veyTcpServer*>(parameter)->SelectLoop();
    return 0;
}

void veyTcpServer::SelectLoop()
{
    selectThreadId = GetCurrentThreadId();
    serving = true;
    while (!stop.load()) {
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        lock.Enter();
        DWORD now = GetTickCount();
        for (size_t i = 0; i < slots.size(); ++i) {
            Peer& peer = peers[i];
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x00000100 it is 512 ms.
            if (slots[i].IsUsed() && !peer.closing && !peer.queued.empty() && now - peer.movedAt >= kTcpSendWaitMs) {
                OnError(WSAETIMEDOUT);
                peer.closing = peer.tellClosing = true;
            }
            // Marked clients are closed before the sets are filled, so select is not given their
            // sockets.
            if (peer.closing) {
                if (peer.tellClosing)
                    OnClientDisconnect((int)i);
                CloseSlot((int)i);
            }
        }
        // A pending client waits in the backlog until a slot is free.
        bool room = connected.load() < maxClients;
        if (room)
            FD_SET(listener, &readable);
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].IsUsed())
                continue;
            FD_SET(slots[i].socket, &readable);
            // An idle socket is nearly always writable; asking for it without queued bytes would
            // make select return at once on every pass.
            if (!peers[i].queued.empty())
                FD_SET(slots[i].socket, &writable);
        }
        lock.Leave();
        // Winsock's select fails when it is given no sockets at all, so that case sleeps instead.
        if (readable.fd_count == 0) {
            Sleep(100);
            continue;
        }
        timeval step = {0, 100000};
        int ready = select(0, &readable, writable.fd_count ? &writable : nullptr, nullptr, &step);
        if (ready == SOCKET_ERROR) {
            OnError(WSAGetLastError());
            Sleep(100);
            continue;
        }
        if (ready == 0)
            continue;
        // The lock was free during select, so another thread may have marked clients; used and
        // closing are tested again for each slot.
        lock.Enter();
        for (size_t i = 0; i < slots.size() && !stop.load(); ++i)
            if (slots[i].IsUsed() && !peers[i].closing && FD_ISSET(slots[i].socket, &writable))
                Flush((int)i);
        for (size_t i = 0; i < slots.size() && !stop.load(); ++i)
            if (slots[i].IsUsed() && !peers[i].closing && FD_ISSET(slots[i].socket, &readable))
                ReadClient((int)i);
        // After the reads, so that a socket number closed above and given again to a new
        // client is never read on this pass's readiness.
        if (room && !stop.load() && FD_ISSET(listener, &readable)) {
            int index = Accept();
            if (index >= 0)
                OnClientConnect(index);
        }
        lock.Leave();
    }
    serving = false;
    selectThreadId = 0;
}

// Called with the lock held, and does one recv per pass, so a busy client leaves the others their
// turn. A message cut by the chunk's end waits in the peer's reader.
void veyTcpServer::ReadClient(int index)
{
    veyTcpClientSlot& slot = slots[index];
    SOCKET s = slot.socket;
    char chunk[kTcpChunk];
    int got = recv(s, chunk, sizeof(chunk), 0);
    if (got > 0) {
        peers[index].reader.Feed(reinterpret_cast<BYTE*>(chunk), (size_t)got, [&](veyTcpPacket& packet) {
            ++packetsReceived;
            bytesReceived += packet.size;
            OnReceive(index, packet);
            // OnReceive may have dropped this client or stopped the server; what is left of the
            // chunk is then not delivered.
            return slot.IsUsed() && !peers[index].closing && slot.socket == s && !stop.load();
        });
        return;
    }
    if (got < 0) {
        int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK)
            return;
        OnError(error);
    }
    // Reached when the other end closed (recv gave 0) or after a real error. The callback comes
    // first, while the slot still shows the client's address; it may close the client itself,
    // hence the socket test after it.
    OnClientDisconnect(index);
    if (slot.socket == s)
        CloseSlot(index);
}

} // namespace VEY
