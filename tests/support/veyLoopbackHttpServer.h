#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests that talk to a web service: it answers each
// request through a handler on its own thread, one connection at a time, closing the
// connection after every reply, and stops when destroyed or when its lifetime runs out.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VEY {
namespace Test {

struct HttpRequest {
    std::string method;
    std::string target; // as sent: path and query
    std::string path;
    std::string query; // after '?', still percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of a header, its name matched without regard to case; empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // A query value by name, percent-decoding applied ('+' stays '+'); empty when absent.
    std::string QueryValue(const std::string& name) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Body bytes sent before the connection is closed; less than the body makes a cut-off reply.
    size_t sendBytes = static_cast<size_t>(-1);
    // Sent with chunked transfer coding in chunks of this size (0: with Content-Length).
    size_t chunkSize = 0;
    // With chunks: whether the closing zero-size chunk is sent.
    bool lastChunk = true;
    // The body sent again and again, with neither a length nor chunks, until the client goes
    // (or the connection's time runs out).
    bool endless = false;

    static HttpReply Text(const std::string& body, int status = 200);
    static HttpReply Redirect(const std::string& location, int status = 302);
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LoopbackHttpServer(Handler handler, double lifetimeSeconds = 60.0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool Started() const { return port != 0; }
    uint16_t Port() const { return port; }
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    std::string Url(const std::string& pathAndQuery = "/") const;
    std::vector<HttpRequest> Requests() const;

    // A port on 127.0.0.1 that nothing listens on, for refused connections.
    static uint16_t ClosedPort();

private:
    void Serve();
    void Answer(int connection);

    Handler handler;
    double lifetime;
    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::vector<HttpRequest> requests;
    std::thread thread;
};

} // namespace Test
} // namespace VEY
