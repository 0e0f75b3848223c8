/*
 * Changes the case of strings, compares them, turns values into text, groups digits and escapes
 * text for URLs. Number formatting goes through Streamed, and FormatWithCommas adds the separators
 * to its output.
 */
#include "vey/core/veyText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

namespace VEY {

namespace {

template <class T>
std::string Streamed(const T& value)
{
    std::ostringstream text;
    // A global locale could otherwise add digit grouping or a decimal comma.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

} // namespace

void ToUpperCase(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
}

void ToLowerCase(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative char values.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

std::string ToString(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string ToString(char value)
{
    return std::string(1, value);
}

std::string ToString(int value)
{
    return Streamed(value);
}

std::string ToString(unsigned value)
{
    return Streamed(value);
}

std::string ToString(bool value)
{
    return value ? "1" : "0";
}

std::string ToString(float value)
{
    return Streamed(value);
}

std::string ToString(double value)
{
    return Streamed(value);
}

void InsertThousandsSeparators(std::string& digits)
{
    if (digits.size() <= 3)
        return;
    // Works from the right so that insertions do not shift the positions still to come: "1234567"
    // gets a comma at 4, then at 1. Position 0 ends the loop, so "123456" gains no leading comma.
    for (size_t position = digits.size() - 3; position > 0; position = position > 3 ? position - 3 : 0)
        digits.insert(position, 1, ',');
}

std::string FormatWithCommas(int value)
{
    // -1 comes out as 4,294,967,295.
    std::string text = ToString((unsigned)value);
    InsertThousandsSeparators(text);
    return text;
}

void UrlEscape(std::string& text, bool doublePercent)
{
    static const char escaped[] = " %&?#<>\"{}|\\^~[]`";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // strchr also finds the terminating zero, so a zero byte has to be excluded first.
        if (c != '\0' && std::strchr(escaped, c)) {
            char code[4];
            std::snprintf(code, sizeof(code), "%X", (unsigned)(unsigned char)c);
            // With doubling "a b" becomes "a%%20b", which printf turns into "a%20b".
            result += doublePercent ? "%%" : "%";
            result += code;
        } else {
            result += c;
        }
    }
    text = result;
}

} // namespace VEY
