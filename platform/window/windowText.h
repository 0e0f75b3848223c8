#pragma once
// Text between SDL (UTF-8) and the engine (8-bit, Windows-1252).
#include <string>

// Each character that Windows-1252 has becomes its byte. Others (and broken UTF-8 sequences)
// become the replacement byte, or are dropped when it is 0.
std::string Utf8ToAnsi(const std::string& utf8, char replacement);

// Each byte as its character in UTF-8; the five bytes Windows-1252 leaves undefined map to
// the control characters of the same number, as Windows converts them.
std::string AnsiToUtf8(const std::string& ansi);

// Line ends as Windows text has them: every "\n" not already after "\r" becomes "\r\n".
std::string ToWindowsLineEnds(const std::string& text);
