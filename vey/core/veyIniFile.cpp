#include "vey/core/veyIniFile.h"

#include "platform/win32/winFiles.h"
#include "vey/core/veyFiles.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace VEY {

namespace {

// Two objects of one program may write the same file; each write reads, changes and
// replaces the whole file, so writes within the process take turns.
std::mutex writeLock;

struct Line {
    std::string text;
    std::string end; // the line's own line end, kept as found; empty on a last line without one
};

struct Document {
    std::vector<Line> lines;
    std::string lineEnd = "\n"; // for new lines: the file's first line end
    bool byteOrderMark = false;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

Document Parse(const std::vector<BYTE>& bytes)
{
    Document doc;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.byteOrderMark = true;
        text.remove_prefix(3);
    }
    bool firstEnd = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        Line line;
        if (stop == std::string_view::npos) {
            line.text = std::string(text.substr(start));
            start = text.size();
        } else {
            size_t endLength = (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1;
            line.text = std::string(text.substr(start, stop - start));
            line.end = std::string(text.substr(stop, endLength));
            start = stop + endLength;
            if (firstEnd) {
                doc.lineEnd = line.end;
                firstEnd = false;
            }
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::string Serialize(const Document& doc)
{
    std::string out;
    if (doc.byteOrderMark)
        out += "\xEF\xBB\xBF";
    for (const Line& line : doc.lines)
        out += line.text + line.end;
    return out;
}

// The name of a section header line ("[name]"; a missing ']' ends the name at the line end).
std::optional<std::string_view> SectionOf(const std::string& line)
{
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    text.remove_prefix(1);
    size_t close = text.find(']');
    if (close != std::string_view::npos)
        text = text.substr(0, close);
    return Trim(text);
}

// The key of a "key=value" line; comments and headers have none.
std::optional<std::string_view> KeyOf(const std::string& line)
{
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[')
        return std::nullopt;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    std::string_view key = Trim(text.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    return key;
}

// The first line of a section body and the line after it, for every header of that name.
std::vector<std::pair<size_t, size_t>> SectionBodies(const Document& doc, std::string_view section)
{
    std::vector<std::pair<size_t, size_t>> bodies;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        auto name = SectionOf(doc.lines[i].text);
        if (!name || !SameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < doc.lines.size() && !SectionOf(doc.lines[end].text))
            ++end;
        bodies.emplace_back(i + 1, end);
        i = end - 1;
    }
    return bodies;
}

// Every line holding the key in a section of that name, in file order.
std::vector<size_t> KeyLines(const Document& doc, std::string_view section, std::string_view key)
{
    std::vector<size_t> found;
    for (auto [first, end] : SectionBodies(doc, section))
        for (size_t i = first; i < end; ++i) {
            auto name = KeyOf(doc.lines[i].text);
            if (name && SameName(*name, key))
                found.push_back(i);
        }
    return found;
}

std::string_view ValueOf(const std::string& line)
{
    std::string_view value = Trim(std::string_view(line).substr(line.find('=') + 1));
    // A value in matching quotes reads without them, as the private-profile functions give it.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// The stored text of a key; nothing when there is no file, section or key.
std::optional<std::string> ReadValue(const char* fileName, const char* section, const char* key)
{
    if (!fileName || !section || !key)
        return std::nullopt;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(fileName, bytes))
        return std::nullopt;
    Document doc = Parse(bytes);
    std::vector<size_t> lines = KeyLines(doc, Trim(section), Trim(key));
    if (lines.empty())
        return std::nullopt;
    return std::string(ValueOf(doc.lines[lines.front()].text));
}

// Copies at most size - 1 characters and terminates; the number copied.
DWORD CopyCut(char* buffer, DWORD size, std::string_view text)
{
    if (!buffer || size == 0)
        return 0;
    size_t count = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

// The private-profile string read: the stored value, or the default when it is missing.
DWORD ProfileString(const char* fileName, const char* section, const char* key, const char* defaultText,
                    char* buffer, DWORD size)
{
    std::optional<std::string> value = ReadValue(fileName, section, key);
    return CopyCut(buffer, size, value ? std::string_view(*value) : std::string_view(defaultText ? defaultText : ""));
}

// The leading decimal integer, wrapping as 32-bit arithmetic does.
INT LeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    return static_cast<INT>(negative ? 0u - value : value);
}

// The leading decimal number as the C conversion reads it in the C locale; 0 when none.
float LeadingFloat(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    if (i < text.size() && text[i] == '+' && !(i + 1 < text.size() && text[i + 1] == '-'))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    float value = 0.0f;
    auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Beyond float's range: huge magnitudes become infinite, tiny ones zero.
        std::string_view number(first, static_cast<size_t>(stop - first));
        size_t exponent = number.find_first_of("eE");
        bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        bool negative = !number.empty() && number.front() == '-';
        value = tiny ? 0.0f : HUGE_VALF;
        return negative ? -value : value;
    }
    return error == std::errc() ? value : 0.0f;
}

bool BreaksLines(const char* text)
{
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

bool ApplyWrite(Document& doc, std::string_view section, const char* key, const char* value)
{
    if (!key) {
        auto bodies = SectionBodies(doc, section);
        for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(it->first - 1),
                            doc.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
        return !bodies.empty();
    }
    std::string_view name = Trim(key);
    std::vector<size_t> found = KeyLines(doc, section, name);
    if (!value) {
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*it));
        return !found.empty();
    }
    if (!found.empty()) {
        // Keep the line's own key spelling and spacing; only the value changes.
        std::string& text = doc.lines[found.front()].text;
        size_t valueStart = text.find('=') + 1;
        while (valueStart < text.size() && IsBlank(text[valueStart]))
            ++valueStart;
        std::string updated = text.substr(0, valueStart) + value;
        if (updated == text)
            return false;
        text = updated;
        return true;
    }

    Line entry{std::string(name) + "=" + value, doc.lineEnd};
    auto bodies = SectionBodies(doc, section);
    size_t at;
    if (!bodies.empty()) {
        // After the section's last key, so comments heading the next section stay with it.
        at = bodies.front().first;
        for (size_t i = bodies.front().first; i < bodies.front().second; ++i)
            if (KeyOf(doc.lines[i].text))
                at = i + 1;
    } else {
        if (!doc.lines.empty()) {
            if (doc.lines.back().end.empty())
                doc.lines.back().end = doc.lineEnd;
            if (!Trim(doc.lines.back().text).empty())
                doc.lines.push_back(Line{std::string(), doc.lineEnd});
        }
        doc.lines.push_back(Line{"[" + std::string(section) + "]", doc.lineEnd});
        at = doc.lines.size();
    }
    if (at > 0 && doc.lines[at - 1].end.empty())
        doc.lines[at - 1].end = doc.lineEnd;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

} // namespace

veyIniFile::veyIniFile()
    : fileName(nullptr)
{
}

veyIniFile::veyIniFile(const char* fileName)
    : fileName(fileName)
{
}

void veyIniFile::SetFileName(const char* name)
{
    fileName = name;
}

BOOL veyIniFile::WriteString(const char* section, const char* key, const char* value) const
{
    if (!fileName || !section)
        return FALSE;
    std::string_view sectionName = Trim(section);
    if (BreaksLines(section) || sectionName.find(']') != std::string_view::npos)
        return FALSE;
    if (key) {
        std::string_view keyName = Trim(key);
        if (keyName.empty() || BreaksLines(key) || keyName.find('=') != std::string_view::npos ||
            keyName.front() == ';' || keyName.front() == '[')
            return FALSE;
    }
    if (BreaksLines(value))
        return FALSE;

    std::lock_guard<std::mutex> hold(writeLock);
    std::vector<BYTE> bytes;
    // A file that exists but cannot be read is never overwritten.
    if (!ReadWholeFile(fileName, bytes) && FileExists(fileName))
        return FALSE;
    Document doc = Parse(bytes);
    if (!ApplyWrite(doc, sectionName, key, value))
        return TRUE;
    std::string text = Serialize(doc);
    return WriteWholeFile(fileName, text.data(), (DWORD)text.size()) ? TRUE : FALSE;
}

BOOL veyIniFile::WriteInt(const char* section, const char* key, INT value) const
{
    char text[16];
    auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return WriteString(section, key, text);
}

BOOL veyIniFile::WriteFloat(const char* section, const char* key, float value) const
{
    // "%f" of the largest float needs 46 characters.
    char text[64];
    auto result = std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return FALSE;
    *result.ptr = '\0';
    return WriteString(section, key, text);
}

bool veyIniFile::GetString(char* buffer, DWORD size, const char* section, const char* key, const char* defaultText) const
{
    const char* fallback = defaultText ? defaultText : "";
    if (!fileName) {
        CopyCut(buffer, size, fallback);
        return true;
    }
    if (ProfileString(fileName, section, key, fallback, buffer, size) > 0)
        return true;
    CopyCut(buffer, size, fallback);
    return false;
}

bool veyIniFile::GetString(std::string& text, const char* section, const char* key, const char* defaultText) const
{
    char buffer[kIniStringBufferSize];
    bool result = GetString(buffer, sizeof(buffer), section, key, defaultText);
    text = buffer;
    return result;
}

bool veyIniFile::GetString(std::string& text, const veyTextKey& key) const
{
    std::vector<char> buffer(key.bufferSize ? key.bufferSize : 1, '\0');
    bool result = GetString(buffer.data(), static_cast<DWORD>(buffer.size()), key.section, key.name, key.defaultValue);
    text = buffer.data();
    return result;
}

INT veyIniFile::GetInt(const char* section, const char* key, INT defaultValue) const
{
    std::optional<std::string> value = ReadValue(fileName, section, key);
    if (!value || value->empty())
        return defaultValue;
    return LeadingInt(*value);
}

float veyIniFile::GetFloat(const char* section, const char* key, float defaultValue) const
{
    // A missing key gives the default itself, not the default's six-decimal text read back;
    // a key present with an empty value holds no number and reads as 0.
    std::optional<std::string> value = ReadValue(fileName, section, key);
    if (!value)
        return defaultValue;
    char buffer[19];
    CopyCut(buffer, sizeof(buffer), *value);
    return LeadingFloat(buffer);
}

bool veyIniFile::GetBool(const char* section, const char* key, bool defaultValue) const
{
    return GetInt(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace VEY
