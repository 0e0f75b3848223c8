#pragma once
// The update server's list of the product's files: root `veyupdatelist` with `files`, `game`
// and `version`, then one `file` element per file with `hash` and `size` and the path as text.
#include <string>
#include <vector>

namespace VEY {

struct UpdateListEntry {
    std::string hash;
    std::string size;
    std::string path;
};

struct UpdateList {
    unsigned files = 0; // for the progress bar
    std::string game;
    std::string version;
    std::vector<UpdateListEntry> entries; // in document order
};

// False when the text is no XML document or has no root `veyupdatelist`. Missing attributes
// and texts read as empty; other elements are passed over.
bool ParseUpdateList(const std::string& text, UpdateList& list);

} // namespace VEY
