/*
 * Fetches the body of a URL over WinINet and, on top of that, asks an update server for a
 * product's version number. Get uses the object's shared session and GetUrl opens one for the
 * single call, but both clear the reply and go through Fetch, which checks the status, enforces
 * the size limit and closes the request. The session handle is atomic, so Abort can take it away
 * while another thread is using it. CheckVersion builds its query from the product name, fetches
 * it with GetUrl and reads the number at the start of the answer.
 */
#include "vey/interaction/veyHttp.h"
#include "vey/core/veyBase64.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyDeploymentSettings.h"
#include "vey/core/veyIniFile.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace VEY {

namespace {

// What one read asks for.
constexpr DWORD kChunk = 64 * 1024;

HINTERNET OpenSynchronousSession()
{
    return InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

bool IsSuccessStatus(HINTERNET request)
{
    // HTTP_QUERY_FLAG_NUMBER makes WinINet write the status as a DWORD, so a DWORD and its size
    // are enough here.
    DWORD status = 0;
    DWORD length = sizeof(status);
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr))
        return false;
    return status >= 200 && status < 300;
}

std::string WithoutQuery(const char* url)
{
    // The query is left out of log lines; with no '?' or '#', find_first_of gives npos and substr
    // keeps the whole text.
    std::string text(url);
    return text.substr(0, text.find_first_of("?#"));
}

// Opens the URL, appends its body to reply and closes it again. An error page, a body that
// broke off or one longer than maxBytes is a failure: a caller must never take it for the
// server's answer.
bool Fetch(HINTERNET session, const char* url, std::string& reply, size_t maxBytes)
{
    HINTERNET request = InternetOpenUrlA(session, url, nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    if (!request)
        return false;
    bool complete = IsSuccessStatus(request);
    DWORD announced = 0;
    DWORD size = sizeof(announced);
    // A reply need not announce its length; then known stays false and only the read loop enforces
    // the limit.
    bool known = complete && HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced, &size, nullptr);
    if (known && announced > maxBytes) {
        fprintf(stderr, "veyHttp: the reply from %s announces %u bytes, more than the %zu expected; not read\n",
                WithoutQuery(url).c_str(), (unsigned)announced, maxBytes);
        complete = false;
    } else if (known) {
        reply.reserve(announced);
    }
    if (complete) {
        char buffer[kChunk];
        DWORD got = 0;
        // One byte beyond the limit is asked for, to tell a reply of exactly maxBytes from a longer one.
        size_t wanted = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
        for (;;) {
            // At the top of the loop reply holds at most maxBytes, so room is at least 1 for any
            // limit below SIZE_MAX. With maxBytes 65536, wanted is 65537: after 65536 bytes the
            // next read asks for one more, and getting 0 bytes means the reply fits exactly.
            size_t room = wanted - reply.size();
            if (!InternetReadFile(request, buffer, room < kChunk ? (DWORD)room : kChunk, &got)) {
                complete = false;
                break;
            }
            // A successful read of zero bytes marks the end of the body.
            if (got == 0)
                break;
            reply.append(buffer, got);
            if (reply.size() > maxBytes) {
                fprintf(stderr, "veyHttp: the reply from %s is longer than the %zu bytes expected; dropped\n",
                        WithoutQuery(url).c_str(), maxBytes);
                reply.resize(maxBytes);
                complete = false;
                break;
            }
        }
    }
    bool closed = InternetCloseHandle(request) != FALSE;
    return complete && closed;
}

// Base64 text holds '+', '/' and '=', which a query value must not carry as they are.
std::string PercentEncode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that values from 128 up give digit indexes of 0 to 15;
    // '=' (0x3D) becomes "%3D".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Leading white space, an optional sign, then digits up to the first other character; 0 when
// there are none. Values beyond int's range stop at its ends.
int LeadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps value far from overflowing long long however many digits
        // follow. The cap is one above INT_MAX so that "-2147483648" still comes out exactly.
        if (value > (long long)INT_MAX + 1)
            value = (long long)INT_MAX + 1;
    }
    if (negative)
        return (int)-value;
    return value > INT_MAX ? INT_MAX : (int)value;
}

} // namespace

veyHttp::veyHttp(bool async)
    : session(InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, async ? INTERNET_FLAG_ASYNC : 0))
{
}

veyHttp::~veyHttp()
{
    Abort();
}

void veyHttp::Abort()
{
    // The exchange hands the handle to one caller only, so a repeated Abort, or the destructor
    // after it, finds null and does not close it twice.
    HINTERNET open = session.exchange(nullptr);
    if (open)
        InternetCloseHandle(open);
}

bool veyHttp::Get(std::string& reply, std::string url, size_t maxBytes)
{
    // After Abort, or when the session could not be opened, this returns before reply is cleared,
    // so the caller's old text stays.
    HINTERNET open = session.load();
    if (!open)
        return false;
    reply.clear();
    return Fetch(open, url.c_str(), reply, maxBytes);
}

bool veyHttp::GetUrl(std::string& reply, const char* url, size_t maxBytes)
{
    reply.clear();
    HINTERNET own = OpenSynchronousSession();
    if (!own)
        return false;
    bool fetched = Fetch(own, url, reply, maxBytes);
    bool closed = InternetCloseHandle(own) != FALSE;
    return fetched && closed;
}

bool veyHttp::CheckVersion(std::string& product, int localVersion)
{
    veyIniFile ini(kConfigFileName);
    veyDeploymentSettings deployment;
    deployment.Load(ini);
    return CheckVersion(product, localVersion, deployment.GetUpdateServer());
}

bool veyHttp::CheckVersion(std::string& product, int localVersion, const std::string& updateServer)
{
    std::string script = JoinAddress(updateServer, "version.php");
    if (script.empty())
        return true;
    // The URL must be built before product gets the report appended below. A product "AB" is
    // "QUI=" in Base64 and is sent as "QUI%3D".
    std::string url = script + "?p=" + PercentEncode(Base64Encode(product.data(), product.size()));
    std::string reply;
    if (!GetUrl(reply, url.c_str()))
        return true;
    // An answer that does not start with a number counts as version 0.
    int remote = LeadingInteger(reply);
    product += "Data: \"" + reply + "\"   Version: " + std::to_string(localVersion) + " != " + std::to_string(remote);
    return remote == localVersion;
}

HINTERNET veyHttp::Connect(const char* serverName, DWORD_PTR context, INTERNET_PORT port)
{
    return InternetConnectA(session.load(), serverName, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, context);
}

// The caller owns the returned handle and releases it with CloseHandle.
HINTERNET veyHttp::OpenUrl(const char* url, DWORD_PTR context)
{
    return InternetOpenUrlA(session.load(), url, nullptr, 0, INTERNET_FLAG_HYPERLINK, context);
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
