/*
 * Owns one socket handle and one Windows Sockets start, paired with a clean-up in the destructor.
 * Create replaces an open handle, and Close can be repeated.
 */
#include "vey/interaction/veySocket.h"

#include <cstring>

namespace VEY {

veySocket::veySocket(int type_) : type(type_)
{
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

veySocket::~veySocket()
{
    // The handle must be closed while Windows Sockets is still running.
    Close();
    if (started)
        WSACleanup();
}

bool veySocket::Create()
{
    Close();
    handle = socket(AF_INET, type, protocol);
    return IsValid();
}

void veySocket::Close()
{
    if (handle != INVALID_SOCKET) {
        closesocket(handle);
        handle = INVALID_SOCKET;
    }
}

bool veySocket::ResolveHost(const char* name, veyIpAddress& address)
{
    if (!name)
        return false;
    // Winsock counts its starts, so this static call works without any veySocket alive and its
    // clean-up leaves theirs running.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0)
        return false;
    bool found = false;
    hostent* host = gethostbyname(name);
    if (host && host->h_length == 4 && host->h_addr_list && host->h_addr_list[0]) {
        BYTE bytes[4];
        // The host entry belongs to Winsock, so the address is copied out before the clean-up.
        memcpy(bytes, host->h_addr_list[0], 4);
        address = veyIpAddress(bytes[0], bytes[1], bytes[2], bytes[3]);
        found = true;
    }
    WSACleanup();
    return found;
}

} // namespace VEY
