/*
 * Searches entries one by one from the front, so lookups slow as the table grows.
 */
#include "vey/graphics/veyNameTable.h"

namespace VEY {

void veyNameTable::Add(const std::string& name, void* value)
{
    entries.emplace_back(name, value);
}

void* veyNameTable::Find(const std::string& name) const
{
    for (const auto& entry : entries) {
        if (entry.first == name)
            return entry.second;
    }
    return nullptr;
}

void* veyNameTable::Find(const char* name) const
{
    // Null cannot build a std::string, so it counts as not found.
    return name ? Find(std::string(name)) : nullptr;
}

} // namespace VEY
