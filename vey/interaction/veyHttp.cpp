#include "vey/interaction/veyHttp.h"

#include <cstring>

namespace VEY {

namespace {

constexpr DWORD kChunk = 49;

HINTERNET OpenSynchronousSession()
{
    return InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

bool IsSuccessStatus(HINTERNET request)
{
    DWORD status = 0;
    DWORD length = sizeof(status);
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr))
        return false;
    return status >= 200 && status < 300;
}

// Opens the URL, appends its body to reply and closes it again. An error page or a body that
// broke off is a failure: a caller must never take it for the server's answer.
bool Fetch(HINTERNET session, const char* url, std::string& reply)
{
    HINTERNET request = InternetOpenUrlA(session, url, nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    if (!request)
        return false;
    bool complete = IsSuccessStatus(request);
    if (complete) {
        // One byte more than is asked for keeps the chunk's text terminated.
        char buffer[kChunk + 1];
        memset(buffer, 0, sizeof(buffer));
        DWORD got = 0;
        for (;;) {
            if (!InternetReadFile(request, buffer, kChunk, &got)) {
                complete = false;
                break;
            }
            if (got == 0)
                break;
            reply += buffer;
            memset(buffer, 0, sizeof(buffer));
        }
    }
    bool closed = InternetCloseHandle(request) != FALSE;
    return complete && closed;
}

} // namespace

veyHttp::veyHttp(bool async)
    : session(InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, async ? INTERNET_FLAG_ASYNC : 0))
{
}

veyHttp::~veyHttp()
{
    if (session)
        InternetCloseHandle(session);
}

bool veyHttp::Get(std::string& reply, std::string url)
{
    if (!session)
        return false;
    reply.clear();
    return Fetch(session, url.c_str(), reply);
}

bool veyHttp::GetUrl(std::string& reply, const char* url)
{
    reply.clear();
    HINTERNET own = OpenSynchronousSession();
    if (!own)
        return false;
    bool fetched = Fetch(own, url, reply);
    bool closed = InternetCloseHandle(own) != FALSE;
    return fetched && closed;
}

HINTERNET veyHttp::Connect(const char* serverName, DWORD_PTR context, INTERNET_PORT port)
{
    return InternetConnectA(session, serverName, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, context);
}

HINTERNET veyHttp::OpenUrl(const char* url, DWORD_PTR context)
{
    return InternetOpenUrlA(session, url, nullptr, 0, INTERNET_FLAG_HYPERLINK, context);
}

bool veyHttp::CloseHandle(HINTERNET handle)
{
    return InternetCloseHandle(handle) != FALSE;
}

HINTERNET veyHttp::OpenSession()
{
    return OpenSynchronousSession();
}

} // namespace VEY
