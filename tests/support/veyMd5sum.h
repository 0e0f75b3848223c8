#pragma once
// The system's md5sum program as the reference digest of a file.
#include <string>

namespace VEY {
namespace Test {

// The 32 lower-case hexadecimal digits md5sum prints for the file; empty when it fails.
std::string Md5sumOfFile(const std::string& path);

} // namespace Test
} // namespace VEY
