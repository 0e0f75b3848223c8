// MD5 of a 256 MiB file, against md5sum in the same run: both speeds and their ratio.
#include "vey/Updater/MD5.h"
#include "tests/support/veyMd5sum.h"
#include "tests/support/veyTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = 256u * 1024 * 1024;
constexpr int kRounds = 3;

bool WriteNoiseFile(const std::string& name)
{
    FILE* file = fopen(name.c_str(), "wb");
    if (!file)
        return false;
    std::vector<unsigned char> block(1 << 20);
    // The generator only shifts and xors its state, so it must not start at zero, or it would stay
    // there.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    // Writes whole 1 MiB blocks, 256 of them; the file has exactly kFileSize bytes because that is
    // a multiple of the block.
    for (size_t written = 0; written < kFileSize; written += block.size()) {
        for (unsigned char& byte : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            byte = (unsigned char)(x >> 56);
        }
        if (fwrite(block.data(), 1, block.size(), file) != block.size()) {
            fclose(file);
            return false;
        }
    }
    // Buffered bytes may reach the disk only on closing, so a failure here also counts as a failed
    // write.
    return fclose(file) == 0;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    VEY::Test::ScopedTempDir dir;
    const std::string name = "bench.bin";
    if (!WriteNoiseFile(name)) {
        fprintf(stderr, "md5Bench: cannot write %s in %s\n", name.c_str(), dir.Path().c_str());
        return 1;
    }
    // One untimed pass of each brings the file into the page cache for both.
    std::string expected = VEY::Test::Md5sumOfFile(name);
    if (expected.empty()) {
        fprintf(stderr, "md5Bench: md5sum did not run\n");
        return 1;
    }

    // Larger than any real time, so the first round replaces both.
    double ours = 1e30, theirs = 1e30;
    std::string digest;
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point start = Clock::now();
        MD5 md5;
        md5.update(fopen(name.c_str(), "rb"));
        md5.finalize();
        digest = md5.hex_digest().get();
        ours = std::min(ours, Seconds(start));

        start = Clock::now();
        std::string reference = VEY::Test::Md5sumOfFile(name);
        theirs = std::min(theirs, Seconds(start));
        // A reference that differs from the first one empties expected. No digest equals an empty
        // string, so the comparison after the loop then fails.
        if (reference != expected)
            expected.clear();
    }
    if (digest != expected) {
        fprintf(stderr, "md5Bench: digests differ: MD5 %s, md5sum %s\n", digest.c_str(), expected.c_str());
        return 1;
    }
    double mebibytes = kFileSize / (1024.0 * 1024.0);
    printf("file      %.0f MiB, digest %s (best of %d)\n", mebibytes, digest.c_str(), kRounds);
    printf("MD5       %8.1f MiB/s  (%.3f s)\n", mebibytes / ours, ours);
    printf("md5sum    %8.1f MiB/s  (%.3f s)\n", mebibytes / theirs, theirs);
    // Times are inverse to speeds, so md5sum's time goes on top: 0.5 s against 0.4 s for MD5 gives
    // 1.250, and above 1 MD5 is the faster.
    printf("ratio: %.3f\n", theirs / ours);
    return 0;
}
