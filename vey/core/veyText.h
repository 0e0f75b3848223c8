#pragma once
// Text helpers on the engine's growable 8-bit string.
#include <string>

namespace VEY {

// 'a'..'z' to 'A'..'Z' and back, in place; other bytes unchanged.
void ToUpperCase(std::string& text);
void ToLowerCase(std::string& text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// The text a standard stream writes (six significant digits for floating point, bools as 1 or 0).
std::string ToString(const char* value);
std::string ToString(char value);
std::string ToString(int value);
std::string ToString(unsigned value);
std::string ToString(bool value);
std::string ToString(float value);
std::string ToString(double value);

// A "," after every third digit from the right.
void InsertThousandsSeparators(std::string& digits);
// The value read as unsigned 32-bit, with thousands separators.
std::string FormatWithCommas(int value);

// Percent-escapes blank % & ? # < > " { } | \ ^ ~ [ ] `; with `doublePercent` the
// percent sign is doubled, for text that later passes through printf.
void UrlEscape(std::string& text, bool doublePercent);

} // namespace VEY
