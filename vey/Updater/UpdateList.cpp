#include "vey/Updater/UpdateList.h"
#include "vey/Updater/UpdateRules.h"

#include <tinyxml.h>

namespace VEY {

namespace {

std::string Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

} // namespace

bool ParseUpdateList(const std::string& text, UpdateList& list)
{
    list = UpdateList();
    // TinyXML steps over a whole UTF-8 sequence without looking for the end, so a lead byte
    // last in the text would take it past the terminator; zero bytes after the text hold any
    // such step inside the copy.
    std::string padded = text.substr(0, text.find('\0'));
    padded.append(4, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str());
    if (document.Error())
        return false;
    const TiXmlElement* root = document.FirstChildElement("veyupdatelist");
    if (!root)
        return false;
    list.files = ParseListedFiles(root->Attribute("files"));
    list.game = Attribute(root, "game");
    list.version = Attribute(root, "version");
    for (const TiXmlElement* file = root->FirstChildElement("file"); file; file = file->NextSiblingElement("file")) {
        UpdateListEntry entry;
        entry.hash = Attribute(file, "hash");
        entry.size = Attribute(file, "size");
        const char* path = file->GetText();
        entry.path = path ? path : "";
        list.entries.push_back(entry);
    }
    return true;
}

} // namespace VEY
