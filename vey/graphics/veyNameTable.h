#pragma once
// Names to values, kept in the order they were added. Duplicates are allowed; Find gives
// the first entry of a name.
#include <string>
#include <utility>
#include <vector>

namespace VEY {

class veyNameTable {
public:
    void Add(const std::string& name, void* value);
    // Byte for byte, letter case counting; null when there is none.
    void* Find(const std::string& name) const;
    void* Find(const char* name) const;
    void Clear() { entries.clear(); }
    size_t GetCount() const { return entries.size(); }

private:
    std::vector<std::pair<std::string, void*>> entries;
};

} // namespace VEY
