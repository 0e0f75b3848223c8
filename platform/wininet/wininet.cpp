/*
 * Serves a small part of the WinINet API over libcurl, on the caller's thread. InternetOpenA
 * yields a session; InternetOpenUrlA copies what it needs from it, starts a transfer and waits for
 * the first body byte. InternetReadFile then drives the same transfer on, since bytes arrive only
 * while a call is inside Pump, where OnBody puts them in the reader's buffer or in the request's
 * pending store. Each handle given out sits in openHandles under handlesLock until
 * InternetCloseHandle removes and deletes it.
 */
#include "platform/wininet/wininet.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

// Connect and whole-transfer limits: a dead server must not hold a worker thread for long,
// while an update file on a slow line still has time to arrive.
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kTransferTimeoutSeconds = 600;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
// What the library receives at a time: large enough that a fast reply costs few rounds.
constexpr long kReceiveBufferBytes = 256 * 1024;
// How soon a wait notices that its session was closed.
constexpr int kPollMilliseconds = 100;

// The static_casts to the derived types rely on kind, so each constructor must pass its own. The
// destructor is virtual because InternetCloseHandle deletes through this base.
struct InternetHandle {
    enum class Kind { Session, Connection, Request };
    explicit InternetHandle(Kind k) : kind(k) {}
    virtual ~InternetHandle() = default;
    Kind kind;
};

struct Session : InternetHandle {
    Session() : InternetHandle(Kind::Session) {}
    // Closing the session ends the waits of its requests, also those of other threads.
    ~Session() override { closed->store(true); }
    // Shared with the session's requests, which can still read the flag after the Session itself
    // is deleted.
    std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
};

struct Connection : InternetHandle {
    Connection() : InternetHandle(Kind::Connection) {}
    std::string server;
    INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
};

struct Request : InternetHandle {
    Request() : InternetHandle(Kind::Request) {}
    ~Request() override
    {
        // The easy handle leaves the multi handle before either is freed, as libcurl asks. The
        // header list goes last because libcurl uses it without copying. Null members are allowed,
        // so a half-built request can be deleted too.
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    std::shared_ptr<std::atomic<bool>> sessionClosed;
    curl_slist* headers = nullptr;
    std::string where; // the URL without its query, for messages
    // The unread body bytes start at offset, which never passes the size, so Available cannot
    // wrap.
    std::string pending;
    size_t offset = 0;
    // The caller's buffer while a read waits: body bytes go straight there, the rest to pending.
    BYTE* direct = nullptr;
    size_t directRoom = 0;
    size_t directGot = 0;
    // Once set, Pump makes no further transfer calls; result and error keep how the transfer
    // ended.
    bool done = false;
    CURLcode result = CURLE_OK;
    char error[CURL_ERROR_SIZE] = {};

    size_t Available() const { return pending.size() - offset; }
};

// Every open handle, so that a stale or foreign pointer is refused instead of followed.
std::mutex handlesLock;
std::unordered_set<InternetHandle*> openHandles;

HINTERNET Register(InternetHandle* handle)
{
    std::lock_guard<std::mutex> lock(handlesLock);
    openHandles.insert(handle);
    return handle;
}

// T must be the type that belongs to kind, as the cast is unchecked. The caller's pointer is only
// compared with the set's entries, so null or an unknown pointer gives null without being
// followed.
template <typename T>
T* Find(HINTERNET handle, InternetHandle::Kind kind)
{
    std::lock_guard<std::mutex> lock(handlesLock);
    auto it = openHandles.find(static_cast<InternetHandle*>(handle));
    if (it == openHandles.end() || (*it)->kind != kind)
        return nullptr;
    return static_cast<T*>(*it);
}

bool CurlReady()
{
    // The result is kept for the whole process: a failed initialisation is not tried again.
    static std::once_flag once;
    static CURLcode code = CURLE_FAILED_INIT;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

std::string WithoutQuery(const char* url)
{
    std::string text(url);
    size_t cut = text.find_first_of("?#");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

bool IsHttpUrl(const char* url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// The loopback host never goes through a proxy, whatever the environment says.
std::string NoProxyList()
{
    std::string list;
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = getenv(name);
        if (value && *value) {
            list = value;
            break;
        }
    }
    // libcurl takes the asterisk as every host only when it stands alone, so nothing may be
    // appended.
    if (list == "*")
        return list;
    if (!list.empty())
        list += ",";
    return list + "localhost,127.0.0.1,::1";
}

// With 100 bytes of room, 90 of them filled and 25 arriving, 10 go to the reader and 15 to
// pending. The return value must equal the bytes received, or libcurl ends the transfer with a
// write error.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Request* request = static_cast<Request*>(user);
    size_t bytes = size * count;
    size_t taken = 0;
    if (request->direct && request->directGot < request->directRoom) {
        taken = std::min(bytes, request->directRoom - request->directGot);
        memcpy(request->direct + request->directGot, data, taken);
        request->directGot += taken;
    }
    request->pending.append(data + taken, bytes - taken);
    return bytes;
}

// Runs the transfer until at least `wanted` body bytes wait (in pending, or in the caller's
// buffer while a read waits) or it has ended.
void Pump(Request& request, size_t wanted)
{
    // The bytes handed out are dropped only once they are most of what is held, so that a
    // reply read in small pieces costs time linear in its size.
    if (request.offset > 0 && (request.offset == request.pending.size() || request.offset >= request.pending.size() / 2)) {
        request.pending.erase(0, request.offset);
        request.offset = 0;
    }
    while (!request.done && request.Available() + request.directGot < wanted) {
        // Checked on every round; the poll below waits at most 100 ms, so a closed session is
        // noticed soon after.
        if (request.sessionClosed && request.sessionClosed->load()) {
            request.done = true;
            request.result = CURLE_ABORTED_BY_CALLBACK;
            snprintf(request.error, sizeof(request.error), "the session was closed");
            break;
        }
        int running = 0;
        CURLMcode code = curl_multi_perform(request.multi, &running);
        if (code == CURLM_OK) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(request.multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == request.easy) {
                    request.done = true;
                    request.result = message->data.result;
                }
            }
            // Tested again because the perform call may have brought enough bytes or the end;
            // waiting then would only delay the caller.
            if (!request.done && request.Available() + request.directGot < wanted)
                code = curl_multi_poll(request.multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
        // Catches a failure of either the perform or the poll call. The text is stored because the
        // result code alone would hide the multi handle's own error.
        if (code != CURLM_OK) {
            request.done = true;
            request.result = CURLE_RECV_ERROR;
            snprintf(request.error, sizeof(request.error), "%s", curl_multi_strerror(code));
        }
    }
}

// The pointer may lead into the request, so use it before the request is deleted.
const char* ErrorText(const Request& request)
{
    return request.error[0] ? request.error : curl_easy_strerror(request.result);
}

// A length of -1 means zero-terminated text. "A: 1\r\nB: 2" gives two lines: the empty piece
// between \r and \n fails end > start.
bool AddHeaders(Request& request, LPCSTR headers, DWORD headersLength)
{
    std::string text = headersLength == (DWORD)-1 ? std::string(headers) : std::string(headers, headersLength);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            // A failed append returns null and leaves the old list as it was, so the member is
            // replaced only after the check and the destructor can still free it.
            curl_slist* grown = curl_slist_append(request.headers, text.substr(start, end - start).c_str());
            if (!grown)
                return false;
            request.headers = grown;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags)
{
    (void)proxy;
    (void)proxyBypass;
    if (flags & INTERNET_FLAG_ASYNC) {
        fprintf(stderr, "InternetOpenA: asynchronous sessions are not supported\n");
        return nullptr;
    }
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) {
        fprintf(stderr, "InternetOpenA: unsupported access type %u\n", (unsigned)accessType);
        return nullptr;
    }
    // Done before any session exists, so InternetOpenUrlA, which needs a session, does not check
    // again.
    if (!CurlReady()) {
        fprintf(stderr, "InternetOpenA: the HTTP library did not initialise\n");
        return nullptr;
    }
    Session* session = new Session;
    session->agent = agent ? agent : "";
    session->accessType = accessType;
    return Register(session);
}

HINTERNET InternetOpenUrlA(HINTERNET sessionHandle, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context)
{
    (void)context;
    std::string agent;
    DWORD accessType;
    std::shared_ptr<std::atomic<bool>> sessionClosed;
    {
        // The lock is held while the fields are copied, since another thread may close the
        // session; afterwards the request needs only the shared flag.
        std::lock_guard<std::mutex> lock(handlesLock);
        auto it = openHandles.find(static_cast<InternetHandle*>(sessionHandle));
        if (it == openHandles.end() || (*it)->kind != InternetHandle::Kind::Session) {
            fprintf(stderr, "InternetOpenUrlA: not a session handle\n");
            return nullptr;
        }
        agent = static_cast<Session*>(*it)->agent;
        accessType = static_cast<Session*>(*it)->accessType;
        sessionClosed = static_cast<Session*>(*it)->closed;
    }
    if (!url || !IsHttpUrl(url)) {
        fprintf(stderr, "InternetOpenUrlA: not an http or https address: %s\n", url ? WithoutQuery(url).c_str() : "(null)");
        return nullptr;
    }

    // Registered only at the end, so the failure paths can delete it directly.
    Request* request = new Request;
    request->sessionClosed = sessionClosed;
    request->where = WithoutQuery(url);
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (!request->easy || !request->multi || (headers && !AddHeaders(*request, headers, headersLength))) {
        fprintf(stderr, "InternetOpenUrlA: %s: out of memory\n", request->where.c_str());
        delete request;
        return nullptr;
    }
    // Nothing is cached here, so every request reaches the network; a reload also asks any
    // cache on the way for a fresh copy.
    if (flags & INTERNET_FLAG_RELOAD) {
        for (const char* line : {"Cache-Control: no-cache", "Pragma: no-cache"})
            request->headers = curl_slist_append(request->headers, line);
    }

    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (!agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    // Set after the last append, because an empty list has no head to pass. libcurl keeps this
    // pointer, not a copy.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectSchemesFor(url));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    // Together with the next option: a transfer slower than 1 byte per second for 60 seconds is
    // ended.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    // libcurl keeps the addresses of the request and its error buffer, so a Request must stay in
    // place while easy lives.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->error);
    // An empty proxy string turns off proxies, also those named in the environment; otherwise
    // libcurl reads the environment's proxy variables.
    if (accessType == INTERNET_OPEN_TYPE_DIRECT)
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    else
        curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().c_str());
    curl_multi_add_handle(request->multi, easy);

    // Waiting for one body byte lets a failed connection show here as null. An HTTP error such as
    // 404 still gives a handle, as libcurl counts it as a completed transfer. So does a failure
    // after some bytes arrived; it shows once those bytes are read.
    Pump(*request, 1);
    if (request->done && request->result != CURLE_OK && request->Available() == 0) {
        fprintf(stderr, "InternetOpenUrlA: %s: %s\n", request->where.c_str(), ErrorText(*request));
        delete request;
        return nullptr;
    }
    return Register(request);
}

// Blocks until the buffer is full or the transfer has ended. TRUE with zero bytes for a non-zero
// toRead marks the end of the body.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD bytesRead)
{
    if (!bytesRead)
        return FALSE;
    *bytesRead = 0;
    Request* request = Find<Request>(file, InternetHandle::Kind::Request);
    if (!request) {
        fprintf(stderr, "InternetReadFile: not a URL handle\n");
        return FALSE;
    }
    if (toRead == 0)
        return TRUE;
    if (!buffer) {
        fprintf(stderr, "InternetReadFile: no buffer\n");
        return FALSE;
    }
    // What already waits is handed out first; the transfer then writes the rest of the
    // buffer itself, so that most of a large reply is copied once.
    size_t count = std::min(request->Available(), (size_t)toRead);
    memcpy(buffer, request->pending.data() + request->offset, count);
    request->offset += count;
    if (count < toRead && !request->done) {
        // With 30 bytes waiting and 100 asked for, 30 are copied above and the transfer fills the
        // other 70. pending is used up at this point, so bytes written directly stay in order.
        request->direct = static_cast<BYTE*>(buffer) + count;
        request->directRoom = toRead - count;
        request->directGot = 0;
        Pump(*request, request->directRoom);
        count += request->directGot;
        // The buffer belongs to the caller and is forgotten before returning; a directGot left
        // over would make the next Pump stop too early.
        request->direct = nullptr;
        request->directRoom = request->directGot = 0;
        size_t more = std::min(request->Available(), (size_t)toRead - count);
        memcpy(static_cast<BYTE*>(buffer) + count, request->pending.data() + request->offset, more);
        request->offset += more;
        count += more;
    }
    // Bytes come before errors: a transfer that broke off hands out what it received, and the next
    // call reports the failure.
    if (count > 0) {
        *bytesRead = (DWORD)count;
        return TRUE;
    }
    if (request->result != CURLE_OK) {
        fprintf(stderr, "InternetReadFile: %s: %s\n", request->where.c_str(), ErrorText(*request));
        return FALSE;
    }
    return TRUE;
}

BOOL HttpQueryInfoA(HINTERNET handle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index)
{
    (void)index;
    Request* request = Find<Request>(handle, InternetHandle::Kind::Request);
    if (!request || !bufferLength) {
        fprintf(stderr, "HttpQueryInfoA: not a URL handle\n");
        return FALSE;
    }
    DWORD level = infoLevel & ~HTTP_QUERY_FLAG_NUMBER;
    long status = 0;
    if (level == HTTP_QUERY_STATUS_CODE) {
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
    } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
        curl_off_t length = -1;
        curl_easy_getinfo(request->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl gives -1 when the length is unknown. Lengths above 4294967295 do not fit the
        // DWORD result and fail as well.
        if (length < 0 || length > (curl_off_t)0xFFFFFFFFu)
            return FALSE;
        status = (long)length;
    } else {
        fprintf(stderr, "HttpQueryInfoA: unsupported information level 0x%x\n", (unsigned)infoLevel);
        return FALSE;
    }
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return FALSE;
        }
        DWORD value = (DWORD)status;
        memcpy(buffer, &value, sizeof(value));
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    // The status 200 needs 4 bytes as text: a smaller buffer gets FALSE and length 4, while
    // success reports 3, without the terminating zero.
    std::string text = std::to_string(status);
    if (!buffer || *bufferLength < text.size() + 1) {
        *bufferLength = (DWORD)(text.size() + 1);
        return FALSE;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    *bufferLength = (DWORD)text.size();
    return TRUE;
}

// Makes no network connection: it checks its arguments and records the server and port.
HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port, LPCSTR userName,
                           LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context)
{
    (void)userName;
    (void)password;
    (void)flags;
    (void)context;
    if (!Find<Session>(session, InternetHandle::Kind::Session)) {
        fprintf(stderr, "InternetConnectA: not a session handle\n");
        return nullptr;
    }
    if (service != INTERNET_SERVICE_HTTP) {
        fprintf(stderr, "InternetConnectA: only the HTTP service is supported\n");
        return nullptr;
    }
    if (!serverName || !*serverName) {
        fprintf(stderr, "InternetConnectA: no server name\n");
        return nullptr;
    }
    Connection* connection = new Connection;
    connection->server = serverName;
    connection->port = port;
    return Register(connection);
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    InternetHandle* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(handlesLock);
        auto it = openHandles.find(static_cast<InternetHandle*>(handle));
        if (it != openHandles.end()) {
            found = *it;
            // Erased under the lock, so of two threads closing one handle only one goes on to
            // delete it.
            openHandles.erase(it);
        }
    }
    if (!found) {
        fprintf(stderr, "InternetCloseHandle: not an open handle\n");
        return FALSE;
    }
    // Deleting a session sets its closed flag, but its requests stay registered and need their own
    // close.
    delete found;
    return TRUE;
}

// Null counts as not https. The returned strings are literals, so the caller must not free them.
const char* RedirectSchemesFor(LPCSTR url)
{
    return url && strncasecmp(url, "https://", 8) == 0 ? "https" : "http,https";
}
