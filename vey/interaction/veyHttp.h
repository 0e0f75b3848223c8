#pragma once
// The engine's HTTP client: the body of a URL fetched with a GET, past any cache. A reply is
// taken byte for byte (zero bytes too) up to a limit its caller sets.
#include "platform/wininet/wininet.h"

#include <atomic>
#include <string>

namespace VEY {

class veyHttp {
public:
    // Every caller asks for a synchronous session.
    explicit veyHttp(bool async);
    ~veyHttp();
    veyHttp(const veyHttp&) = delete;
    veyHttp& operator=(const veyHttp&) = delete;

    // What a short text reply may hold: a score server's answer, the global top ten, a version.
    static constexpr size_t kShortReplyLimit = 64 * 1024;

    // True when the whole body of a reply with a 2xx status arrived and is at most maxBytes
    // long; reply then holds it. A failure leaves what arrived before it in reply; a longer
    // reply fails with its reason on stderr once maxBytes have been read.
    bool Get(std::string& reply, std::string url, size_t maxBytes = kShortReplyLimit);
    // Get through a session of its own.
    static bool GetUrl(std::string& reply, const char* url, size_t maxBytes = kShortReplyLimit);

    // Asks the update server which version of the product is current: true when it is
    // localVersion, and also when no answer came. An answer is appended to product as a report.
    // The server's base address is the deployment's UpdateServer in ./vey.cfg; an empty one
    // means none is deployed, and nothing is asked.
    static bool CheckVersion(std::string& product, int localVersion);
    static bool CheckVersion(std::string& product, int localVersion, const std::string& updateServer);

    // Closes the session from any thread: a Get running on another thread fails at once, and so
    // does every later one.
    void Abort();

    HINTERNET Connect(const char* serverName, DWORD_PTR context, INTERNET_PORT port);
    HINTERNET OpenUrl(const char* url, DWORD_PTR context);
    static bool CloseHandle(HINTERNET handle);
    static HINTERNET OpenSession();

private:
    std::atomic<HINTERNET> session;
};

} // namespace VEY
