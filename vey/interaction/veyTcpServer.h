#pragma once
// A TCP server for a fixed number of clients, served by one select thread. Messages are
// framed as veyTcpWire.h says; the callbacks run on the select thread, with the server's
// lock held, so they may send to and close clients themselves.
//
// No send waits: what a client's socket does not take at once waits in that client's queue,
// which the select thread sends as the client reads, so a client that stops reading never
// holds up the others. A client whose queue outgrows kTcpMaxQueued, or that takes nothing for
// kTcpSendWaitMs, is let go.
//
// A class that overrides the callbacks calls Stop in its own destructor, so that the
// thread is gone before the overrides are.
#include "platform/winsock/winsock.h"
#include "vey/core/veyCriticalSection.h"
#include "vey/core/veyThread.h"
#include "vey/interaction/veyIpAddress.h"
#include "vey/interaction/veyTcpFrameReader.h"
#include "vey/interaction/veyTcpClientSlot.h"
#include "vey/interaction/veyTcpPacket.h"

#include <atomic>
#include <vector>

namespace VEY {

class veyTcpServer {
public:
    // The select set holds the listening socket and one socket per client.
    static constexpr DWORD kMaxClients = FD_SETSIZE - 1;

    veyTcpServer();
    virtual ~veyTcpServer();
    veyTcpServer(const veyTcpServer&) = delete;
    veyTcpServer& operator=(const veyTcpServer&) = delete;

    virtual void OnClientConnect(int slot) { (void)slot; }
    // Before the slot is freed.
    virtual void OnClientDisconnect(int slot) { (void)slot; }
    virtual void OnReceive(int slot, veyTcpPacket& packet)
    {
        (void)slot;
        (void)packet;
    }
    virtual void OnError(int winsockError) { (void)winsockError; }
    virtual void OnReserved() {}

    // Binds to the first address of the local host name. False for 0 clients, more than
    // kMaxClients, or when called from the select thread.
    bool Listen(u_short port, DWORD maxClients);
    // The slot the next pending client took, or -1 (also when every slot is used).
    int Accept();
    // Bytes of the frame taken, its length field included (sent now or queued for the client);
    // 0 for a free slot and for a message longer than 65535 bytes. A client whose send fails
    // or whose queue is full is closed.
    DWORD SendTo(int slot, const void* data, DWORD length);
    DWORD Broadcast(const void* data, DWORD length);
    // From another thread than the select thread the slot is freed at the thread's next pass.
    void CloseClient(int slot);
    // Ends the select thread and closes every client; safe more than once.
    void Stop();

    DWORD GetClientCount() const { return connected.load(); }
    // A copy of the slots taken under the lock: the select thread frees slots at any time.
    std::vector<veyTcpClientSlot> GetSlots() const;
    bool IsStopped() const { return stop.load(); }
    void GetStats(DWORD& bytesSent, DWORD& sendCalls, DWORD& extraSendCalls, DWORD& bytesReceived,
                  DWORD& packetsReceived) const;
    DWORD CountReceived(DWORD bytes);
    // Where Listen bound, for a port chosen by the system (port 0).
    u_short GetPort() const;
    veyIpAddress GetAddress() const;

private:
    // What the server keeps for a client beside what it shows in its slot.
    struct Peer {
        // The messages of this client being put together.
        veyTcpFrameReader reader;
        // Closed by another thread: the select thread frees it at its next pass.
        bool closing = false;
        bool tellClosing = false;
        // Frame bytes the socket has not taken yet, from `sent` on.
        std::vector<BYTE> queued;
        size_t sent = 0;
        // When the queue last moved, while it is not empty.
        DWORD movedAt = 0;
    };

    static DWORD SelectProc(void* parameter);
    // Sends what the client's socket takes of its queue; false when the client was dropped.
    bool Flush(int index);
    void SelectLoop();
    void ReadClient(int index);
    // Closes now when on the select thread or with none serving, else at its next pass.
    void DropClient(int index, bool tell);
    void CloseSlot(int index);
    void CloseAllClients();
    bool OnSelectThread() const;

    SOCKET listener = INVALID_SOCKET;
    int type = SOCK_STREAM;
    int protocol = IPPROTO_TCP;
    // Guards the slots: the select thread against senders and closers on other threads.
    mutable veyCriticalSection lock;
    std::atomic<bool> stop{false};
    DWORD cursor = 0;
    std::atomic<DWORD> connected{0};
    DWORD maxClients = 0;
    std::vector<veyTcpClientSlot> slots;
    std::vector<Peer> peers;
    veyThread selectThread;
    std::atomic<DWORD> bytesSent{0}, sendCalls{0}, extraSendCalls{0}, bytesReceived{0}, packetsReceived{0};

    std::atomic<bool> serving{false};
    std::atomic<DWORD> selectThreadId{0};
    veyCriticalSection joinLock;
    bool started = false;
};

} // namespace VEY
