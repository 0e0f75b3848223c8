#pragma once
// The Windows Sockets 1.1 calls of the engine's TCP layer, with Winsock's constants, error
// codes and its fd_set: a counted array of at most FD_SETSIZE sockets.
#include "platform/win32/winTypes.h"
#include "platform/winsock/winsockErrors.h"

// The C library already declares u_char to u_long, timeval, fd_set and select for every
// program; its declarations come in first so that fd_set, the FD_ macros and select can
// take their Winsock meaning. Its u_long is wider than Windows' 32 bits, so stored addresses are ULONG.
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

typedef UINT_PTR SOCKET;
constexpr SOCKET INVALID_SOCKET = ~(SOCKET)0;
constexpr int SOCKET_ERROR = -1;

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)((low) & 0xff)) | ((WORD)((BYTE)((high) & 0xff))) << 8))
#endif

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

constexpr int SOL_SOCKET = 0xffff;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_RCVBUF = 0x1002;
constexpr int TCP_NODELAY = 0x0001;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;

constexpr LONG FIONREAD = (LONG)0x4004667Fu;
constexpr LONG FIONBIO = (LONG)0x8004667Eu;

constexpr int SOMAXCONN = 0x7fffffff;

constexpr ULONG INADDR_ANY = 0x00000000u;
constexpr ULONG INADDR_LOOPBACK = 0x7f000001u;
constexpr ULONG INADDR_NONE = 0xffffffffu;

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

// Port and address in network byte order.
struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

// Valid until the next gethostbyname of the same thread.
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

// Winsock's set: a count and an array. Adding to a full set leaves it unchanged and says so
// on stderr; a socket is never held twice.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64
struct WSA_fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
};
#define fd_set WSA_fd_set

void WSAFDSet(SOCKET s, fd_set* set);
void WSAFDClr(SOCKET s, fd_set* set);
int WSAFDIsSet(SOCKET s, const fd_set* set);
#define FD_SET(s, set) WSAFDSet((SOCKET)(s), (set))
#define FD_CLR(s, set) WSAFDClr((SOCKET)(s), (set))
#define FD_ISSET(s, set) WSAFDIsSet((SOCKET)(s), (set))
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
int setsockopt(SOCKET s, int level, int optionName, const char* optionValue, int optionLength);
int ioctlsocket(SOCKET s, LONG command, u_long* argument);

// The C library's select is out of reach past this point, so that no call ends up there.
#define select WSA_select
// nfds is ignored, as on Windows. On return each set holds only its ready sockets; the result
// is their total count, 0 on time-out, SOCKET_ERROR on failure. A null timeout waits for ever.
int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);

// The empty name (or null) is the local host.
hostent* gethostbyname(const char* name);
ULONG inet_addr(const char* text);

u_short htons(u_short value);
u_short ntohs(u_short value);
ULONG htonl(ULONG value);
ULONG ntohl(ULONG value);
