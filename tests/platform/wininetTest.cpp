/*
 * Runs the wininet calls against small HTTP servers on the loopback address. A typical test gives
 * a server a lambda that builds the reply, opens a session and then a URL, and compares what the
 * read and query calls hand back with what the server sent. Where the outgoing side matters, the
 * test looks at the list of requests the server recorded. The helpers at the top read whole
 * bodies, run openssl for the TLS case and probe ports. Servers and sessions are locals, declared
 * server first, so in those tests the session closes before the server goes away.
 */
#include "platform/wininet/wininet.h"
#include "tests/support/veyLoopbackHttpServer.h"

#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Run passes it on so that the child inherits the
// environment of the test.
extern char** environ;

using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;

namespace {

// A session for the life of a test.
struct SessionFixture {
    // Opened as the fixture is constructed. It stays null if that fails, and the destructor then
    // has nothing to close.
    HINTERNET session = InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ~SessionFixture()
    {
        if (session)
            InternetCloseHandle(session);
    }
};

// Steps through the alphabet by 7, giving a, h, o, v, c and so on. As 7 and 26 share no factor,
// the text repeats only after 26 letters, so lost, doubled or swapped pieces show up when bodies
// are compared, unless they are shifted by a multiple of 26.
std::string Pattern(size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + (i * 7) % 26);
    return text;
}

// Gives 0 when the query fails. No HTTP status has that value, so a comparison with a real status
// then fails too.
DWORD StatusOf(HINTERNET request)
{
    DWORD status = 0;
    DWORD length = sizeof(status);
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr))
        return 0;
    return status;
}

// Reads the whole body in requests of `ask` bytes, recording what each read returned.
struct ReadOutcome {
    // One entry per read that returned data. The final read of zero bytes is not recorded.
    std::vector<DWORD> chunks;
    std::string body;
    // Tells a body that ended from one that broke off; in both cases the bytes read before are
    // kept in body.
    bool failed = false;
};

// A successful read of zero bytes means the end of the body, while a read that returns false means
// the transfer failed. Both end the loop, and only the second sets failed.
ReadOutcome ReadAll(HINTERNET request, DWORD ask)
{
    ReadOutcome outcome;
    std::vector<char> buffer(ask);
    for (;;) {
        // Filled with a value that is neither zero nor a likely count, so the check below proves
        // that a failing read writes 0 itself.
        DWORD got = 12345;
        if (!InternetReadFile(request, buffer.data(), ask, &got)) {
            outcome.failed = true;
            EXPECT_EQ(got, 0u);
            break;
        }
        if (got == 0)
            break;
        outcome.chunks.push_back(got);
        outcome.body.append(buffer.data(), got);
    }
    return outcome;
}

// Runs a program found through PATH, waits for it, and returns its exit code. The result is -1 if
// it could not be started or was ended by a signal, so only 0 means success.
int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the call. The cast is there because
    // posix_spawnp takes pointers to non-const char.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and errors of the child go to /dev/null, to keep them out of the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tries one TCP connection to the port on loopback and drops it at once. Each call uses a new
// socket, so it can be repeated until a server is listening.
bool Accepts(uint16_t port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(s);
    return ok;
}

// A TLS server on 127.0.0.1 with a certificate of its own that no authority signed.
class SelfSignedTlsServer {
public:
    // Each step that fails returns early and leaves ready false, which the test checks before it
    // goes on. The key and certificate have relative names, so they are written to the current
    // directory.
    SelfSignedTlsServer()
    {
        if (Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
                 "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
            return;
        port = LoopbackHttpServer::ClosedPort();
        std::string accept = "127.0.0.1:" + std::to_string(port);
        if (!server.Start({"openssl", "s_server", "-accept", accept, "-cert", "cert.pem", "-key", "key.pem", "-www",
                           "-quiet"},
                          "/dev/null"))
            return;
        // The started process needs a moment before it listens, so the port is probed every 20 ms
        // for up to 10 seconds. The last probe decides the value of ready.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Accepts(port) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready = Accepts(port);
    }
    bool ready = false;
    uint16_t port = 0;

private:
    VEY::Test::TestProcess server;
};

} // namespace

// A read must fill the buffer across the pieces the network delivers. With 100 bytes sent in
// chunks of 7 and reads of 49, the sizes must be 49, 49 and 2, just as without chunks.
TEST(InternetReadFile, HandsOutTheBodyInTheSizesAsked)
{
    struct Case {
        size_t bodySize;
        DWORD ask;
        size_t chunkedBy; // 0: sent with Content-Length
    } cases[] = {
        {0, 49, 0},
        {49, 49, 0},
        {100, 49, 0},
        {100, 49, 7},
        {1, 1, 0},
        {300000, 4096, 0},
        {300000, 1000, 65536},
        {3000000, 65536, 0},
        {3000000, 100000, 16384},
    };
    for (const Case& c : cases) {
        std::string body = Pattern(c.bodySize);
        // The lambda refers to body and c, so both must live as long as the server. body is
        // declared before it and is therefore destroyed after it.
        LoopbackHttpServer server([&](const HttpRequest&) {
            HttpReply reply = HttpReply::Text(body);
            reply.chunkSize = c.chunkedBy;
            return reply;
        });
        ASSERT_TRUE(server.Started());
        SessionFixture s;
        HINTERNET request = InternetOpenUrlA(s.session, server.Url("/body").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        ASSERT_NE(request, nullptr) << c.bodySize;
        ReadOutcome outcome = ReadAll(request, c.ask);
        EXPECT_FALSE(outcome.failed) << c.bodySize;
        EXPECT_EQ(outcome.body, body) << c.bodySize;
        // Every read but the last is full; the last holds the rest.
        std::vector<DWORD> expected;
        // For 100 bytes and reads of 49, left goes 100, 51, 2, 0. The amount taken is never more
        // than left, so the unsigned value cannot wrap. An empty body expects no entries at all.
        for (size_t left = c.bodySize; left > 0; left -= expected.back())
            expected.push_back(left < c.ask ? (DWORD)left : c.ask);
        EXPECT_EQ(outcome.chunks, expected) << c.bodySize;
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST(HttpQueryInfoA, GivesTheStatusAsNumberAndAsText)
{
    // An error status such as 404 or 500 is still a reply: the open succeeds, and the caller
    // learns of the error only by asking for the status.
    for (int status : {200, 204, 404, 500, 503}) {
        LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply::Text("reply", status); });
        ASSERT_TRUE(server.Started());
        SessionFixture s;
        HINTERNET request = InternetOpenUrlA(s.session, server.Url("/").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        ASSERT_NE(request, nullptr) << status;
        EXPECT_EQ(StatusOf(request), (DWORD)status);

        char text[8] = {};
        // Too small on purpose: three digits and the zero byte need 4. The failing call reports
        // that size, while the successful one below reports 3, without the zero byte.
        DWORD length = 2;
        EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
        EXPECT_EQ(length, 4u) << "the size needed, with its zero byte";
        length = sizeof(text);
        ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
        EXPECT_EQ(std::string(text), std::to_string(status));
        EXPECT_EQ(length, 3u);

        DWORD number = 0;
        // A number needs the full size of a DWORD, so a buffer of 2 bytes is refused rather than
        // filled in part.
        length = 2;
        EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST(HttpQueryInfoA, GivesTheAnnouncedLengthOfTheBodyOnlyWhenThereIsOne)
{
    // 0 sends the body with a Content-Length header. 10 sends it in chunks, which carry no total,
    // so the query has to fail instead of making up a length.
    for (size_t chunkedBy : {0u, 10u}) {
        LoopbackHttpServer server([&](const HttpRequest&) {
            HttpReply reply = HttpReply::Text(Pattern(12345));
            reply.chunkSize = chunkedBy;
            return reply;
        });
        ASSERT_TRUE(server.Started());
        SessionFixture s;
        HINTERNET request = InternetOpenUrlA(s.session, server.Url("/").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        ASSERT_NE(request, nullptr);
        DWORD length = 0, size = sizeof(length);
        BOOL known = HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr);
        EXPECT_EQ(known != FALSE, chunkedBy == 0) << chunkedBy;
        if (known) {
            EXPECT_EQ(length, 12345u);
        }
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST(InternetOpenUrlA, FollowsRedirectsToTheFinalReply)
{
    LoopbackHttpServer server([&](const HttpRequest& request) {
        if (request.path == "/first")
            return HttpReply::Redirect("/second", 301);
        if (request.path == "/second")
            return HttpReply::Redirect("/final?x=1", 302);
        if (request.path == "/final")
            return HttpReply::Text("arrived");
        // Reached by /loop, which is thus sent back to itself without end.
        return HttpReply::Redirect("/loop");
    });
    ASSERT_TRUE(server.Started());
    SessionFixture s;
    HINTERNET request = InternetOpenUrlA(s.session, server.Url("/first").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(StatusOf(request), 200u);
    EXPECT_EQ(ReadAll(request, 49).body, "arrived");
    InternetCloseHandle(request);
    // Taken before /loop is opened, as that would add further requests to the record.
    std::vector<HttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    // The target keeps the query string, so this shows that it survived the redirect. The lambda
    // above matches on the path, which is without it.
    EXPECT_EQ(seen[2].target, "/final?x=1");

    // A redirect that never ends is no reply.
    EXPECT_EQ(InternetOpenUrlA(s.session, server.Url("/loop").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), nullptr);
}

TEST(InternetReadFile, FailsWhenTheReplyIsCutOff)
{
    struct Case {
        const char* name;
        // Counts bytes of the body alone, as the comparison with body.substr below relies on. With
        // 60 sent in chunks of 50, the cut falls 10 bytes into the second chunk.
        size_t sent;
        size_t chunkSize;
        // When false, all 100 bytes arrive but the closing chunk does not. The read must still
        // fail, since the end of the body was never confirmed.
        bool lastChunk;
        // With nothing of the body sent, the open itself returns null, so there is no handle to
        // read from or to close.
        bool opens;
    } cases[] = {
        {"cut after 60 of 100 bytes", 60, 0, true, true},
        {"cut after 49 of 100 bytes", 49, 0, true, true},
        {"cut after 99 of 100 bytes", 99, 0, true, true},
        {"chunked, cut inside the second chunk", 60, 50, true, true},
        {"chunked, closing chunk missing", 100, 50, false, true},
        {"cut before the body", 0, 0, true, false},
    };
    std::string body = Pattern(100);
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const HttpRequest&) {
            HttpReply reply = HttpReply::Text(body);
            reply.sendBytes = c.sent;
            reply.chunkSize = c.chunkSize;
            reply.lastChunk = c.lastChunk;
            return reply;
        });
        ASSERT_TRUE(server.Started());
        SessionFixture s;
        HINTERNET request = InternetOpenUrlA(s.session, server.Url("/").c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        if (!c.opens) {
            EXPECT_EQ(request, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(request, nullptr) << c.name;
        // With 60 bytes sent, reads of 49 and 11 succeed before one fails. With 49 sent, the first
        // read is full and only the next one can show the cut.
        ReadOutcome outcome = ReadAll(request, 49);
        EXPECT_TRUE(outcome.failed) << c.name;
        // What did arrive is handed out before the failure.
        EXPECT_EQ(outcome.body, body.substr(0, c.sent)) << c.name;
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST(InternetOpenUrlA, ReturnsNullWhenThereIsNoReply)
{
    SessionFixture s;
    ASSERT_NE(s.session, nullptr);
    uint16_t closed = LoopbackHttpServer::ClosedPort();
    ASSERT_NE(closed, 0);
    // In turn: a port with no listener, a host name under the reserved top-level name invalid, a
    // scheme that is not served, and two texts that are no URL. The null pointer is tested apart
    // because a std::string cannot hold it.
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(closed) + "/",
        "http://host.that.does.not.resolve.invalid/",
        "ftp://127.0.0.1/file",
        "not a url",
        "",
    };
    for (const std::string& url : urls)
        EXPECT_EQ(InternetOpenUrlA(s.session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), nullptr) << url;
    EXPECT_EQ(InternetOpenUrlA(s.session, nullptr, nullptr, 0, 0, 0), nullptr);
}

TEST(InternetOpenUrlA, FailsHttpsToAServerWithoutTls)
{
    // A plain HTTP server cannot complete a TLS handshake.
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("plain"); });
    ASSERT_TRUE(server.Started());
    SessionFixture s;
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // Null also shows that the call does not fall back to plain HTTP, which this server would have
    // answered.
    EXPECT_EQ(InternetOpenUrlA(s.session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), nullptr);
}

TEST(InternetOpenUrlA, RefusesACertificateNoAuthoritySigned)
{
    // Declared before the server, so it is destroyed after it.
    VEY::Test::ScopedTempDir dir;
    SelfSignedTlsServer server;
    ASSERT_TRUE(server.ready) << "openssl could not start a TLS server";
    SessionFixture s;
    std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/";
    // A null handle alone could also come from a failed connection. The captured error text has to
    // mention the certificate to show that this was the reason.
    testing::internal::CaptureStderr();
    HINTERNET request = InternetOpenUrlA(s.session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(request, nullptr);
    EXPECT_NE(said.find("certificate"), std::string::npos) << said;
}

TEST(InternetOpenUrlA, SendsTheAgentAndReachesTheServerEveryTime)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("fresh"); });
    ASSERT_TRUE(server.Started());
    SessionFixture s;
    std::string url = server.Url("/same?p=1");
    // The same URL is opened four times, and the server must see four requests, so no reply may
    // come from a local cache, with or without the reload flag.
    for (DWORD flags : {INTERNET_FLAG_RELOAD, INTERNET_FLAG_RELOAD, INTERNET_FLAG_HYPERLINK, INTERNET_FLAG_HYPERLINK}) {
        HINTERNET request = InternetOpenUrlA(s.session, url.c_str(), nullptr, 0, flags, 0);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(ReadAll(request, 49).body, "fresh");
        InternetCloseHandle(request);
    }
    std::vector<HttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, "GET");
        EXPECT_EQ(seen[i].target, "/same?p=1");
        EXPECT_EQ(seen[i].Header("User-Agent"), "VEY");
    }
    // A reload also tells caches on the way to fetch it anew.
    EXPECT_EQ(seen[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen[0].Header("Pragma"), "no-cache");
    // Index 2 is the first request made without INTERNET_FLAG_RELOAD.
    EXPECT_FALSE(seen[2].HasHeader("Cache-Control"));
}

TEST(InternetOpenUrlA, SendsTheCallersHeaders)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text(""); });
    ASSERT_TRUE(server.Started());
    SessionFixture s;
    const char headers[] = "X-One: 1\r\nX-Two: two\r\n";
    // A length of -1 means that the header text runs to its zero byte, so both headers are sent.
    HINTERNET request = InternetOpenUrlA(s.session, server.Url().c_str(), headers, (DWORD)-1, 0, 0);
    ASSERT_NE(request, nullptr);
    InternetCloseHandle(request);
    // The first 8 characters are exactly "X-One: 1", without the line end. That header must still
    // arrive, and nothing after it.
    request = InternetOpenUrlA(s.session, server.Url().c_str(), headers, 8, 0, 0);
    ASSERT_NE(request, nullptr);
    InternetCloseHandle(request);
    std::vector<HttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("X-One"), "1");
    EXPECT_EQ(seen[0].Header("X-Two"), "two");
    EXPECT_EQ(seen[1].Header("X-One"), "1");
    EXPECT_FALSE(seen[1].HasHeader("X-Two"));
}

// Wrong, foreign and closed handles must make the calls fail with null or FALSE. The order matters
// near the end, where the session is used again after it was closed.
TEST(InternetHandles, AreCheckedBeforeUse)
{
    EXPECT_EQ(InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC), nullptr);
    EXPECT_EQ(InternetOpenA("VEY", 77, nullptr, nullptr, 0), nullptr);

    HINTERNET session = InternetOpenA("VEY", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    char buffer[8];
    // Starts nonzero so that the check below shows the failing read setting it to 0.
    DWORD got = 5;
    EXPECT_FALSE(InternetReadFile(session, buffer, sizeof(buffer), &got));
    EXPECT_EQ(got, 0u);
    // The address of an ordinary int: not null, but never given out as a handle.
    int notAHandle = 0;
    EXPECT_EQ(InternetOpenUrlA(&notAHandle, "http://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_FALSE(InternetReadFile(&notAHandle, buffer, sizeof(buffer), &got));

    // The host name cannot resolve, yet a handle is returned, so connecting here only records the
    // target and does not contact it.
    HINTERNET connection = InternetConnectA(session, "example.invalid", 8080, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 7);
    EXPECT_NE(connection, nullptr);
    EXPECT_EQ(InternetConnectA(session, "example.invalid", 21, nullptr, nullptr, 1, 0, 0), nullptr);
    EXPECT_EQ(InternetConnectA(session, "", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    EXPECT_EQ(InternetOpenUrlA(connection, "http://127.0.0.1/", nullptr, 0, 0, 0), nullptr) << "not a session";
    EXPECT_TRUE(InternetCloseHandle(connection));

    EXPECT_TRUE(InternetCloseHandle(session));
    EXPECT_FALSE(InternetCloseHandle(session)) << "closed twice";
    EXPECT_FALSE(InternetCloseHandle(nullptr));
    EXPECT_EQ(InternetConnectA(session, "example.invalid", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
}

// A request must not depend on its session handle staying open. The 120 bytes take reads of 49, 49
// and 22, all made after the session was closed.
TEST(InternetOpenUrlA, KeepsWorkingAfterItsSessionIsClosed)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text(Pattern(120)); });
    ASSERT_TRUE(server.Started());
    HINTERNET session = InternetOpenA("VEY", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET request = InternetOpenUrlA(session, server.Url().c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(InternetCloseHandle(session));
    EXPECT_EQ(ReadAll(request, 49).body, Pattern(120));
    EXPECT_TRUE(InternetCloseHandle(request));
}

// The result is the list of schemes a redirect may lead to, chosen by the scheme of the URL first
// asked for. An https address in either case of letters allows https alone, while httpsx shows
// that a mere prefix does not count. Null gets the wider list.
TEST(InternetOpenUrlA, AnHttpsRequestIsRedirectedOnlyToHttps)
{
    struct Case {
        const char* url;
        const char* schemes;
    } cases[] = {
        {"https://scores.example/top10.php", "https"},
        {"HTTPS://scores.example/", "https"},
        {"http://127.0.0.1:8080/list", "http,https"},
        {"httpsx://odd", "http,https"},
        {nullptr, "http,https"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(RedirectSchemesFor(c.url), c.schemes) << (c.url ? c.url : "null");
}
