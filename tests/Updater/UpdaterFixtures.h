#pragma once
// What the update server's files look like, made in the test: contents packed as the server
// sends them and their digests from the system's md5sum.
#include <string>

namespace VEY {
namespace Test {

// The zlib stream (with header) of the content.
std::string ZlibStream(const std::string& content);
// The Base64 text of the zlib stream, as a file request's reply carries it.
std::string PackedReply(const std::string& content);
// md5sum's digest of the bytes.
std::string Md5Of(const std::string& content);

} // namespace Test
} // namespace VEY
