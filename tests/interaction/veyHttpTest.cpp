/*
 * Fetches pages from HTTP servers started by the tests themselves and checks both what veyHttp
 * hands back and what the servers were asked. A case usually builds a body, starts a
 * LoopbackHttpServer whose handler answers with it, fetches from server.Url and compares the reply
 * and the recorded requests. Many fetch cases loop over kWays, which holds the member Get and the
 * static GetUrl to the same results. The version checks use the same servers to pin the address
 * asked, the number read from the reply and the text appended to the product.
 */
#include "vey/interaction/veyHttp.h"
#include "tests/support/veyLoopbackHttpServer.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using VEY::veyHttp;
using VEY::Test::HttpReply;
using VEY::Test::HttpRequest;
using VEY::Test::LoopbackHttpServer;

namespace {

// The letters step by 11 modulo 26, so the text starts A, L, W, H and repeats only after 26 bytes.
// A block that is lost, doubled or shifted by a few bytes therefore changes the text, which a run
// of one letter would hide.
std::string Pattern(size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<char>('A' + (i * 11) % 26);
    return text;
}

// Both ways of fetching, so that every case runs through each.
struct Way {
    const char* name;
    std::function<bool(std::string&, const std::string&)> get;
};

// Get runs on a temporary object made for the one call, so no case inherits a session from the
// case before it. Neither entry passes a limit, so both run with the default one.
const Way kWays[] = {
    {"Get", [](std::string& reply, const std::string& url) { return veyHttp(false).Get(reply, url); }},
    {"GetUrl", [](std::string& reply, const std::string& url) { return veyHttp::GetUrl(reply, url.c_str()); }},
};

} // namespace

TEST(veyHttp, ReturnsTheWholeBodyOfASuccessfulReply)
{
    for (const Way& way : kWays) {
        for (size_t size : {0, 1, 48, 49, 50, 98, 100, 5000}) {
            std::string body = Pattern(size);
            // The handler refers to body instead of copying it. That holds because body is
            // declared first and so outlives the server.
            LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply::Text(body); });
            ASSERT_TRUE(server.Started());
            // Starting from a filled string shows that a fetch replaces the text. With size 0 the
            // result must be empty, not this leftover.
            std::string reply = "left over from before";
            EXPECT_TRUE(way.get(reply, server.Url("/top10.php"))) << way.name << " " << size;
            EXPECT_EQ(reply, body) << way.name << " " << size;
            EXPECT_EQ(server.Requests().size(), 1u);
        }
    }
}

TEST(veyHttp, KeepsZeroBytes)
{
    // The zeros sit at the first, two inner and the last position. Code that treated the reply as
    // a C string would end it at index 0 and return nothing, while the comparison here covers all
    // 100 bytes.
    std::string body = Pattern(100);
    body[0] = '\0';
    body[10] = '\0';
    body[60] = '\0';
    body[99] = '\0';
    for (const Way& way : kWays) {
        LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply::Text(body); });
        ASSERT_TRUE(server.Started());
        std::string reply;
        EXPECT_TRUE(way.get(reply, server.Url("/")));
        EXPECT_EQ(reply, body) << way.name;
    }
}

// The limit is inclusive: with a limit of 1000, a body of 1000 bytes is fetched and one of 1001
// fails. For a body that never ends, the limit is what ends the read.
TEST(veyHttp, AReplyLongerThanItsLimitFailsSoon)
{
    struct Case {
        const char* name;
        size_t bodySize;
        bool endless;
        size_t limit;
        bool fetched;
    };
    const Case cases[] = {
        {"exactly the limit", 1000, false, 1000, true},
        {"one byte over", 1001, false, 1000, false},
        {"a short reply under the default limit", veyHttp::kShortReplyLimit, false, veyHttp::kShortReplyLimit, true},
        {"an endless reply, the default limit", 4096, true, veyHttp::kShortReplyLimit, false},
        {"an endless reply, a file's limit", 4096, true, 8u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply answer = HttpReply::Text(Pattern(c.bodySize));
        answer.endless = c.endless;
        LoopbackHttpServer server([&](const HttpRequest&) { return answer; });
        ASSERT_TRUE(server.Started());
        auto start = std::chrono::steady_clock::now();
        std::string reply;
        // Rows that carry kShortReplyLimit leave the argument out, so they test the default value
        // itself and not just a limit of the same size.
        bool fetched = c.limit == veyHttp::kShortReplyLimit ? veyHttp(false).Get(reply, server.Url("/"))
                                                             : veyHttp(false).Get(reply, server.Url("/"), c.limit);
        EXPECT_EQ(fetched, c.fetched);
        // This holds for failed fetches too: whatever is left in the reply never exceeds the
        // limit.
        EXPECT_LE(reply.size(), c.limit);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // GetUrl makes a second request to the same server, after the time check, so the five
        // seconds cover a single fetch.
        if (c.limit != veyHttp::kShortReplyLimit) {
            std::string viaUrl;
            EXPECT_EQ(veyHttp::GetUrl(viaUrl, server.Url("/").c_str(), c.limit), c.fetched);
        }
    }
}

TEST(veyHttp, FollowsARedirect)
{
    for (const Way& way : kWays) {
        // A path other than /moved is answered with the redirect, so the text can only come from a
        // second request made by following it.
        LoopbackHttpServer server([](const HttpRequest& request) {
            return request.path == "/moved" ? HttpReply::Text("here now") : HttpReply::Redirect("/moved");
        });
        ASSERT_TRUE(server.Started());
        std::string reply;
        EXPECT_TRUE(way.get(reply, server.Url("/old")));
        EXPECT_EQ(reply, "here now") << way.name;
    }
}

TEST(veyHttp, ReportsErrorRepliesAndCutOffRepliesAsFailures)
{
    std::string body = Pattern(100);
    struct Case {
        const char* name;
        int status;
        size_t sent;
        // A null pointer means that the first `sent` bytes of the body are expected. An error
        // status expects an empty reply although its page was sent in full, so an error page is
        // never mistaken for content.
        const char* expectedReply;
    } cases[] = {
        {"404 with a page", 404, 100, ""},
        {"500 with a page", 500, 100, ""},
        {"503", 503, 100, ""},
        {"redirect without a location", 302, 100, ""},
        {"cut after 60 of 100 bytes", 200, 60, nullptr},
        {"cut after 49 of 100 bytes", 200, 49, nullptr},
        {"cut before the body", 200, 0, ""},
    };
    for (const Way& way : kWays) {
        for (const Case& c : cases) {
            LoopbackHttpServer server([&](const HttpRequest&) {
                HttpReply reply = HttpReply::Text(body, c.status);
                reply.sendBytes = c.sent;
                return reply;
            });
            ASSERT_TRUE(server.Started());
            std::string reply = "old";
            EXPECT_FALSE(way.get(reply, server.Url("/addchompascore.php?p=x"))) << way.name << ": " << c.name;
            // What did arrive of a cut-off body stays for the caller to look at.
            std::string expected = c.expectedReply ? c.expectedReply : body.substr(0, c.sent);
            EXPECT_EQ(reply, expected) << way.name << ": " << c.name;
        }
    }
}

TEST(veyHttp, FailsWithAnEmptyReplyWhenNothingAnswers)
{
    // The three addresses fail at different stages: nobody listens on the port, the name cannot be
    // resolved (.invalid is reserved for that), and there is no address at all. Each must also
    // clear the old text.
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/version.php",
        "http://no.such.host.invalid/getxml.php?p=x",
        "",
    };
    for (const Way& way : kWays) {
        for (const std::string& url : urls) {
            std::string reply = "old";
            EXPECT_FALSE(way.get(reply, url)) << way.name << " " << url;
            EXPECT_EQ(reply, "") << way.name << " " << url;
        }
    }
    // A null address can only be given to GetUrl, because Get takes a std::string, so this case
    // stands outside the loop.
    std::string reply = "old";
    EXPECT_FALSE(veyHttp::GetUrl(reply, nullptr));
}

TEST(veyHttp, GetWithoutASessionFailsAtOnce)
{
    // An asynchronous session is refused by this platform, which leaves the object without one.
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("unused"); });
    ASSERT_TRUE(server.Started());
    veyHttp http(true);
    std::string reply = "untouched";
    EXPECT_FALSE(http.Get(reply, server.Url("/")));
    // Unlike a fetch that fails on the way, a call without a session returns before it clears the
    // reply.
    EXPECT_EQ(reply, "untouched");
    EXPECT_TRUE(server.Requests().empty());
}

TEST(veyHttp, EveryGetReachesTheServerAsVey)
{
    // The number makes each answer different. A reply served from a cache would repeat "reply 1"
    // for the second fetch of the same address, and the count of requests would fall short of
    // three.
    int count = 0;
    LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply::Text("reply " + std::to_string(++count)); });
    ASSERT_TRUE(server.Started());
    veyHttp http(false);
    std::string url = server.Url("/top10.php");
    std::string first, second, third;
    EXPECT_TRUE(http.Get(first, url));
    EXPECT_TRUE(http.Get(second, url));
    EXPECT_TRUE(veyHttp::GetUrl(third, url.c_str()));
    EXPECT_EQ(first, "reply 1");
    EXPECT_EQ(second, "reply 2");
    EXPECT_EQ(third, "reply 3");
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const HttpRequest& request : seen) {
        EXPECT_EQ(request.Header("User-Agent"), "VEY");
        EXPECT_EQ(request.target, "/top10.php");
    }
}

TEST(veyHttp, OpensAndClosesHandlesOfItsOwn)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("opened"); });
    ASSERT_TRUE(server.Started());
    veyHttp http(false);
    HINTERNET request = http.OpenUrl(server.Url("/").c_str(), 5);
    ASSERT_NE(request, nullptr);
    char buffer[16] = {};
    DWORD got = 0;
    // One byte of the buffer is held back, which leaves room for 15. The text is then built from
    // the count in got, not from a terminator.
    EXPECT_TRUE(InternetReadFile(request, buffer, sizeof(buffer) - 1, &got));
    EXPECT_EQ(std::string(buffer, got), "opened");
    EXPECT_TRUE(veyHttp::CloseHandle(request));
    // The first close ends the handle's life, so closing it again must report failure.
    EXPECT_FALSE(veyHttp::CloseHandle(request));

    HINTERNET connection = http.Connect("127.0.0.1", 1, server.Port());
    EXPECT_NE(connection, nullptr);
    EXPECT_TRUE(veyHttp::CloseHandle(connection));

    HINTERNET session = veyHttp::OpenSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(veyHttp::CloseHandle(session));
}

// The number is read from the start of the reply: leading blanks and a sign are accepted, reading
// stops at the first other character, no digits give 0, and too large a value becomes 2147483647.
// So "  \t42 and more" counts as 42. The report quotes the reply unchanged and prints "!=" even
// when both numbers are equal; only the return value tells them apart.
TEST(veyHttpCheckVersion, ComparesTheServersVersionAndReportsIt)
{
    struct Case {
        const char* reply;
        int local;
        bool same;
        const char* report; // appended to the product text
    } cases[] = {
        {"7", 7, true, "Data: \"7\"   Version: 7 != 7"},
        {"8\n", 7, false, "Data: \"8\n\"   Version: 7 != 8"},
        {"  \t42 and more", 42, true, "Data: \"  \t42 and more\"   Version: 42 != 42"},
        {"-3", -3, true, "Data: \"-3\"   Version: -3 != -3"},
        {"+5", 5, true, "Data: \"+5\"   Version: 5 != 5"},
        {"no number", 0, true, "Data: \"no number\"   Version: 0 != 0"},
        {"", 1, false, "Data: \"\"   Version: 1 != 0"},
        {"99999999999", 1, false, "Data: \"99999999999\"   Version: 1 != 2147483647"},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply::Text(c.reply); });
        ASSERT_TRUE(server.Started());
        std::string product = "Chompa";
        EXPECT_EQ(veyHttp::CheckVersion(product, c.local, server.Url("")), c.same) << c.reply;
        EXPECT_EQ(product, std::string("Chompa") + c.report);
        auto seen = server.Requests();
        ASSERT_EQ(seen.size(), 1u);
        // The base address has no slash at its end here, so the call must add one. The six letters
        // of the product fill two base64 groups exactly, which leaves no padding to escape.
        EXPECT_EQ(seen[0].target, "/version.php?p=Q2hvbXBh");
    }
}

// Base64 can contain + and =, which have meanings of their own in a query. "~~~" gives "fn5+" and
// must be sent as "fn5%2B"; an unescaped + is commonly read back as a space. The base here already
// ends in a slash, which must not be doubled.
TEST(veyHttpCheckVersion, SendsTheProductAsAnEscapedQueryValue)
{
    struct Case {
        const char* product;
        const char* query; // as sent
        const char* base64;
    } cases[] = {
        {"~~~", "p=fn5%2B", "fn5+"},
        {"~~", "p=fn4%3D", "fn4="},
        {"Chompa 1.0 ~?", "p=Q2hvbXBhIDEuMCB%2BPw%3D%3D", "Q2hvbXBhIDEuMCB+Pw=="},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("1"); });
        ASSERT_TRUE(server.Started());
        std::string product = c.product;
        EXPECT_TRUE(veyHttp::CheckVersion(product, 1, server.Url("/updates/")));
        auto seen = server.Requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].path, "/updates/version.php");
        EXPECT_EQ(seen[0].query, c.query);
        EXPECT_EQ(seen[0].QueryValue("p"), c.base64);
    }
}

// True also stands for "could not tell": the local version 3 differs from the 9 on the error page,
// yet no difference is reported. Only the missing report text shows the caller that nothing was
// compared.
TEST(veyHttpCheckVersion, WithoutAnAnswerKeepsTheTextAndReportsNoDifference)
{
    LoopbackHttpServer missing([](const HttpRequest&) { return HttpReply::Text("9", 404); });
    ASSERT_TRUE(missing.Started());
    const std::string bases[] = {
        missing.Url(""),
        "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()),
        "", // not deployed: nothing is asked
    };
    for (const std::string& base : bases) {
        std::string product = "Chompa";
        EXPECT_TRUE(veyHttp::CheckVersion(product, 3, base)) << base;
        EXPECT_EQ(product, "Chompa") << base;
    }
    // Only the first base points at this server, and it is asked once, without a second try after
    // the 404.
    EXPECT_EQ(missing.Requests().size(), 1u);
}

TEST(veyHttpCheckVersion, FindsTheUpdateServerInTheConfigurationFile)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::Text("12"); });
    ASSERT_TRUE(server.Started());
    VEY::Test::ScopedTempDir dir;

    // The order matters: the first check must run before vey.cfg is written. The second check then
    // has to find the new file, so a missing configuration may not be remembered between calls.
    std::string product = "Chompa";
    EXPECT_TRUE(veyHttp::CheckVersion(product, 11)) << "no vey.cfg: not deployed";
    EXPECT_EQ(product, "Chompa");

    VEY::Test::WriteFileText("vey.cfg", "[Deployment]\nUpdateServer=" + server.Url("/") + "\n");
    EXPECT_FALSE(veyHttp::CheckVersion(product, 11));
    EXPECT_EQ(product, "ChompaData: \"12\"   Version: 11 != 12");
    auto seen = server.Requests();
    // A single request proves that the first check asked nobody.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/version.php");
}
