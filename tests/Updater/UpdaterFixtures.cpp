/*
 * Makes the packed replies and digests that the updater tests serve and list. A reply is content
 * compressed with zlib and then Base64 encoded.
 */
#include "tests/Updater/UpdaterFixtures.h"
#include "tests/support/veyMd5sum.h"
#include "tests/support/veyTestSupport.h"
#include "vey/core/veyBase64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace VEY {
namespace Test {

std::string ZlibStream(const std::string& content)
{
    // compressBound gives the largest size the result can have, so the buffer cannot be too small.
    // The length goes in as capacity and comes back as the bytes used.
    std::vector<Bytef> out(compressBound(content.size()));
    uLongf length = out.size();
    int code = compress2(out.data(), &length, reinterpret_cast<const Bytef*>(content.data()), content.size(), 9);
    EXPECT_EQ(code, Z_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string PackedReply(const std::string& content)
{
    std::string stream = ZlibStream(content);
    return Base64Encode(stream.data(), stream.size());
}

std::string Md5Of(const std::string& content)
{
    // Outside the current folder, which the test may be checking for stray files.
    static std::atomic<unsigned> serial{0};
    // The process id and the counter keep parallel test processes and threads from sharing a file.
    std::string name = "/tmp/vey-md5-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    FILE* file = std::fopen(name.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file)
        return std::string();
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    std::string digest = Md5sumOfFile(name);
    std::remove(name.c_str());
    return digest;
}

} // namespace Test
} // namespace VEY
