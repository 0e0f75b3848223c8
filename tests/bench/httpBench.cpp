// A 20 MiB download from a loopback server through veyHttp, against the curl program on the
// same server in the same run, rounds alternating: both speeds and their ratio.
#include "vey/interaction/veyHttp.h"
#include "tests/support/veyLoopbackHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBodySize = 20u * 1024 * 1024;
constexpr int kRounds = 15;

std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : text) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = (char)((x >> 24) | 1); // noise without zero bytes
    }
    return text;
}

// curl's own transfer time, so that starting the program is not counted against it; a negative
// time when it did not fetch the whole body.
double CurlSeconds(const std::string& url)
{
    std::string command = "curl -s -o /dev/null -w '%{size_download} %{time_total}' '" + url + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    unsigned long long size = 0;
    double seconds = -1;
    int read = fscanf(out, "%llu %lf", &size, &seconds);
    if (pclose(out) != 0 || read != 2 || size != kBodySize)
        return -1;
    return seconds;
}

} // namespace

int main()
{
    const std::string body = Pattern(kBodySize);
    VEY::Test::LoopbackHttpServer server(
        [&](const VEY::Test::HttpRequest&) { return VEY::Test::HttpReply::Text(body); }, 120.0);
    if (!server.Started()) {
        fprintf(stderr, "httpBench: the loopback server did not start\n");
        return 1;
    }
    const std::string url = server.Url("/bench.bin");
    double ours = 1e30, theirs = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        std::string reply;
        Clock::time_point start = Clock::now();
        bool fetched = VEY::veyHttp::GetUrl(reply, url.c_str(), kBodySize);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!fetched || reply != body) {
            fprintf(stderr, "httpBench: veyHttp did not fetch the whole body (%zu bytes)\n", reply.size());
            return 1;
        }
        ours = std::min(ours, seconds);

        double reference = CurlSeconds(url);
        if (reference <= 0) {
            fprintf(stderr, "httpBench: curl did not fetch the whole body\n");
            return 1;
        }
        theirs = std::min(theirs, reference);
    }
    double mebibytes = kBodySize / (1024.0 * 1024.0);
    printf("body      %.0f MiB over 127.0.0.1 (best of %d)\n", mebibytes, kRounds);
    printf("veyHttp   %8.1f MiB/s  (%.3f s)\n", mebibytes / ours, ours);
    printf("curl      %8.1f MiB/s  (%.3f s)\n", mebibytes / theirs, theirs);
    printf("ratio: %.3f\n", theirs / ours);
    return 0;
}
