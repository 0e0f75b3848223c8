/*
 * Turns a Winsock or Win32 error number into readable text by scanning a constant table from the
 * top. GetErrorText touches no state and makes no system call, so it can run at any time, even
 * before Windows Sockets is started. The caller passes in the number, since nothing here asks the
 * system for the last error.
 */
#include "vey/interaction/veyNet.h"

namespace VEY {

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// Numbers below 1000 are general Win32 codes that overlapped I/O can report; those from 10004 up
// are the sockets' own. The scan compares every entry for equality, so the ascending order only
// helps the reader, but a code must appear once, because the first match wins.
const ErrorText kErrorTexts[] = {
    {0, "No error value yet."},
    {6, "Specified event object handle is invalid."},
    {8, "Ran out of memory."},
    {87, "One or more parameters is invalid."},
    {995, "Overlapped operation aborted"},
    {996, "Overlapped I/O event object not in signaled state."},
    {997, "Overlapped operations will complete later."},
    {10004, "Interrupted function call. "},
    {10013, "Permission denied. "},
    {10014, "Bad address. "},
    {10022, "Invalid argument. "},
    {10024, "Too many open files. "},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long. "},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannt send after socket shutdown."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10067, "Too many processes."},
    {10091, "Network subsyste, is unavailable."},
    {10092, "Winsock.dll version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {10101, "Graceful shutdown in progress."},
    {10107, "Generic error code"},
    {10109, "Class type not found."},
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "Nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
};

} // namespace

std::string veyNet::GetErrorText(int code)
{
    // For example, 10061 gives "veyNet: Connection refused.", while 10059 has no entry and falls
    // through to the unknown text. The entry's text is appended as it stands, trailing spaces
    // included.
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return std::string("veyNet: ") + entry.text;
    return "veyNet: Unknown error!";
}

} // namespace VEY
