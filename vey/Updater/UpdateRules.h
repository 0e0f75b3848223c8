#pragma once
// What the updater decides without touching a file or the network: names, addresses, the
// paths a list may name, sizes and progress.
#include <cstdint>
#include <string>

namespace VEY {

// No file of the product comes near this; a larger listed size is refused before anything is
// reserved for it.
constexpr uint32_t kMaxUpdateFileSize = 512u * 1024u * 1024u;

// The longest update list taken: far more than kDefaultListedFiles entries need.
constexpr size_t kMaxUpdateListSize = 4u * 1024u * 1024u;

// The list's file count when it gives none (or 0).
constexpr unsigned kDefaultListedFiles = 1000;

// The path under which the list delivers a new copy of the updater.
constexpr const char* kUpdaterCopyName = "updater.bin";
constexpr const char* kUpdaterProgramName = "updater.exe";
constexpr const char* kConfigProgramName = "veyConfig.exe";
constexpr const char* kSelfUpdateSwitch = "/update";

// "chompa.exe" -> "chompa": the characters before the first '.', all of them without one.
std::string ProductFromExecutable(const std::string& executable);

// True for a path that names a file inside the installation folder: not empty, relative (no
// leading '/' or '\', no drive letter, no ':' at all), no ".." component and a file name at its
// end. '/' and '\' both separate components.
bool IsInstallationPath(const std::string& path);

// The local file a listed path is compared with: the running updater for its new copy, the
// path itself otherwise.
std::string LocalFileName(const std::string& path);

// A listed size: decimal digits only, at most kMaxUpdateFileSize. False for anything else.
bool ParseFileSize(const char* text, uint32_t& size);

// The list's `files` value: its leading decimal digits; 0, none or an absurd count reads as
// kDefaultListedFiles.
unsigned ParseListedFiles(const char* text);

// count of files (in whole percent, truncated), never above 100.
int UpdateProgress(unsigned count, unsigned files);

// Downloaded files are run, so the server must prove who it is: https only, except a loopback
// host, which never leaves the machine.
bool IsAllowedUpdateServer(const std::string& address);

// A query value as RFC 3986 wants it: unreserved characters as they are, every other byte %XX.
std::string PercentEncode(const std::string& text);

// The update list's and one file's request addresses under the server's base address.
std::string UpdateListUrl(const std::string& server, const std::string& product);
std::string UpdateFileUrl(const std::string& server, const std::string& product, const std::string& path);

} // namespace VEY
