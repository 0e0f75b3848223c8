#pragma once
// The engine's HTTP client: the body of a URL fetched with a GET, as text, past any cache.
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

    // True when the whole body of a reply with a 2xx status arrived; reply then holds its text.
    // A failure leaves what arrived before it in reply.
    bool Get(std::string& reply, std::string url);
    // Get through a session of its own.
    static bool GetUrl(std::string& reply, const char* url);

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
