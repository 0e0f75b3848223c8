/*
 * Answers HTTP requests on a background thread with replies that a test scripts, including
 * deliberately broken ones. The constructor binds and listens before it starts the thread, so a
 * client can connect as soon as it returns. Serve accepts a connection and passes it to Answer,
 * which reads the head, records the request, calls the handler and writes the reply. The request
 * list is shared with the test's thread under a mutex, and an atomic flag asks the loops to end.
 */
#include "tests/support/veyLoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace VEY {
namespace Test {

namespace {

using Clock = std::chrono::steady_clock;

// No request of a test is larger; a longer head is answered with 431.
constexpr size_t kMaxHead = 64 * 1024;
// Counted from the start of Answer, and shared by the reading of the head and an endless reply.
constexpr int kConnectionSeconds = 10;

const char* ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// send may take just part of the data, so the rest is offered again until it is gone. MSG_NOSIGNAL
// turns a client that hung up into a false result instead of a SIGPIPE that would end the test
// program.
bool SendAll(int connection, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t sent = send(connection, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A percent sign without two hexadecimal digits after it is kept as it stands: "%41b" gives "Ab",
// while "100%" and "%4" stay unchanged.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Takes the head without its closing blank line. False means that the first line lacks two spaces;
// the method and the HTTP version are not checked.
bool ParseHead(const std::string& head, HttpRequest& request)
{
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    size_t a = first.find(' ');
    size_t b = first.find(' ', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return false;
    request.method = first.substr(0, a);
    // In "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4, "/a?x=1", which then splits into the path "/a" and the query "x=1".
    request.target = first.substr(a + 1, b - a - 1);
    size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    size_t start = lineEnd + 2;
    while (start < head.size()) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(start, end - start);
        size_t colon = line.find(':');
        // A line without a colon is passed over. Blanks before the value are removed, but those
        // after it stay.
        if (colon != std::string::npos) {
            size_t value = line.find_first_not_of(" \t", colon + 1);
            request.headers.emplace_back(line.substr(0, colon),
                                         value == std::string::npos ? "" : line.substr(value));
        }
        start = end + 2;
    }
    return true;
}

} // namespace

std::string HttpRequest::Header(const std::string& name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return header.second;
    return "";
}

bool HttpRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

// Pairs are split before decoding, so an encoded "%26" inside a value does not end it. The first
// match wins, and a name without '=' gives the same empty string as a missing one.
std::string HttpRequest::QueryValue(const std::string& name) const
{
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        if (PercentDecode(pair.substr(0, equals)) == name)
            return equals == std::string::npos ? "" : PercentDecode(pair.substr(equals + 1));
        start = end + 1;
    }
    return "";
}

HttpReply HttpReply::Text(const std::string& body, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.emplace_back("Content-Type", "text/plain");
    return reply;
}

HttpReply HttpReply::Redirect(const std::string& location, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", location);
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer(Handler h, double lifetimeSeconds)
    : handler(std::move(h)), lifetime(lifetimeSeconds)
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reports, so servers in
    // parallel tests do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        listener = -1;
        return;
    }
    // Set after every step succeeded, since Started goes by it, and before the thread exists, so
    // the port needs no lock.
    port = ntohs(address.sin_port);
    thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag comes first so that the loops can end, then the join; the listener is closed last
    // because the thread polls it until then.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        close(listener);
}

std::string LoopbackHttpServer::Url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(port) + pathAndQuery;
}

std::vector<HttpRequest> LoopbackHttpServer::Requests() const
{
    // Returns a copy, so the caller can walk it while the server goes on adding requests.
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

uint16_t LoopbackHttpServer::ClosedPort()
{
    // A port the system just handed out and that is closed again without a listen.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t result = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        result = ntohs(address.sin_port);
    close(s);
    return result;
}

void LoopbackHttpServer::Serve()
{
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(lifetime));
    while (!stopping && Clock::now() < deadline) {
        pollfd p{listener, POLLIN, 0};
        // The short wait lets the loop look at the stop flag and the lifetime about every 50 ms
        // even when no client comes.
        if (poll(&p, 1, 50) <= 0)
            continue;
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Answer(connection);
        close(connection);
    }
}

// Returning early sends no reply; Serve then closes the connection, and the client sees it end.
void LoopbackHttpServer::Answer(int connection)
{
    auto deadline = Clock::now() + std::chrono::seconds(kConnectionSeconds);
    std::string head;
    char chunk[4096];
    size_t end;
    // The head may arrive split at any byte, even inside the blank line, so the whole text
    // gathered so far is searched again.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (stopping || Clock::now() >= deadline || head.size() > kMaxHead)
            return;
        pollfd p{connection, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return;
        head.append(chunk, static_cast<size_t>(got));
        // Not HTTP (a TLS hello, say): no request line starts that way.
        if (head[0] < 'A' || head[0] > 'Z')
            return;
    }
    // Drops the blank line and whatever came after it, so a request body does not reach the
    // handler.
    head.resize(end);

    HttpRequest request;
    HttpReply reply;
    if (!ParseHead(head, request)) {
        reply = HttpReply::Text("bad request", 400);
    } else {
        {
            // Recorded before the handler runs, so the request is listed even if the reply fails.
            // The lock is let go first, which lets a handler call Requests without a deadlock.
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(request);
        }
        reply = handler ? handler(request) : HttpReply::Text("", 404);
    }

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
    for (const auto& header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    if (reply.endless) {
        out += "Connection: close\r\n\r\n";
        // An empty body ends the loop after the headers, as there is nothing to repeat.
        for (bool going = SendAll(connection, out.data(), out.size()); going && !stopping && Clock::now() < deadline;)
            going = !reply.body.empty() && SendAll(connection, reply.body.data(), reply.body.size());
        return;
    }
    if (reply.chunkSize > 0)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";

    // The default sendBytes is the largest size_t, so the whole body is sent unless a test asks
    // for less.
    size_t bodyBytes = reply.sendBytes < reply.body.size() ? reply.sendBytes : reply.body.size();
    bool cut = bodyBytes < reply.body.size();
    if (reply.chunkSize == 0) {
        out.append(reply.body, 0, bodyBytes);
    } else {
        // A cut-off chunked reply stops inside a chunk and never sends the last one.
        for (size_t at = 0; at < reply.body.size(); at += reply.chunkSize) {
            size_t size = reply.body.size() - at < reply.chunkSize ? reply.body.size() - at : reply.chunkSize;
            char sizeLine[32];
            snprintf(sizeLine, sizeof(sizeLine), "%zx\r\n", size);
            out += sizeLine;
            if (at + size > bodyBytes) {
                out.append(reply.body, at, bodyBytes - at);
                break;
            }
            out.append(reply.body, at, size);
            out += "\r\n";
        }
        if (!cut && reply.lastChunk)
            out += "0\r\n\r\n";
    }
    SendAll(connection, out.data(), out.size());
}

} // namespace Test
} // namespace VEY
