// The INI reader on arbitrary file bytes: every read gives its default or a value cut to the
// buffer, and a write of one key leaves every other key reading as before.
#include "tests/fuzz/veyFuzzFiles.h"
#include "vey/core/veyIniFile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace VEY;

namespace {

struct Name {
    const char* section;
    const char* key;
};

// Short names the search reaches, the engine's own, and blanks and case around them.
const Name kNames[] = {
    {"s", "a"}, {"s", "b"}, {" S ", " A "}, {"", "a"}, {"Video", "Resolution"}, {"Deployment", "UpdateServer"},
};

struct Reading {
    std::string text;
    bool found;
    INT number;
    float real;

    bool operator==(const Reading& other) const
    {
        // NaN reads back as NaN.
        bool sameReal = real == other.real || (real != real && other.real != other.real);
        return text == other.text && found == other.found && number == other.number && sameReal;
    }
};

Reading Read(const veyIniFile& file, const Name& name)
{
    Reading r;
    char small[8];
    std::memset(small, 'x', sizeof(small));
    r.found = file.GetString(small, sizeof(small), name.section, name.key, "dflt");
    if (std::memchr(small, '\0', sizeof(small)) == nullptr)
        std::abort();
    r.found = file.GetString(r.text, name.section, name.key, "default") && r.found;
    r.number = file.GetInt(name.section, name.key, -7);
    r.real = file.GetFloat(name.section, name.key, -7.0f);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string fileName = Fuzz::OwnFileName("ini");
    if (!Fuzz::WriteFile(fileName, data, size))
        std::abort();
    veyIniFile file(fileName.c_str());
    std::vector<Reading> before;
    for (const Name& name : kNames)
        before.push_back(Read(file, name));

    // The input's first line as the value of a key of its own section.
    std::string value(reinterpret_cast<const char*>(data), size);
    value = value.substr(0, value.find_first_of("\r\n"));
    value = value.substr(0, value.find('\0'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '"' ||
                              value.front() == '\''))
        value.erase(0, 1);
    if (!file.WriteString("Fuzz", "Key", value.c_str()))
        std::abort();
    std::string stored;
    file.GetString(stored, "Fuzz", "Key", "");
    if (stored != value.substr(0, stored.size()))
        std::abort();
    for (size_t i = 0; i < before.size(); ++i)
        if (!(Read(file, kNames[i]) == before[i]))
            std::abort();
    // Removing it leaves the others too.
    if (!file.WriteString("Fuzz", "Key", nullptr))
        std::abort();
    for (size_t i = 0; i < before.size(); ++i)
        if (!(Read(file, kNames[i]) == before[i]))
            std::abort();
    return 0;
}
