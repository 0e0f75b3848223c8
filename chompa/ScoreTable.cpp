/*
 * Reads, ranks and writes the local scores as length-prefixed binary entries. Load fills the list
 * and sets loaded only when the file may be replaced later, and Save refuses until then, so a file
 * that could not be understood is kept. Add leaves the list unsorted; Save and BuildTop10Text sort
 * it before taking the best ten.
 */
#include "chompa/ScoreTable.h"

#include "chompa/PlayerName.h"
#include "platform/win32/winFiles.h"
#include "vey/core/veyFiles.h"
#include "vey/core/veyText.h"

#include <vector>

// Entries are appended to the list, which is not cleared first.
ScoreTable::LoadResult ScoreTable::Load(VEY::veyHtmlLog& log, const char* fileName)
{
    if (!FileExists(fileName)) {
        log.AddLine("No score file yet; the local top ten starts empty.");
        loaded = true;
        return LoadResult::Missing;
    }
    std::vector<BYTE> bytes;
    bool longer = false;
    if (!VEY::ReadFileHead(fileName, kScoreFileLimit, bytes, longer)) {
        log.AddLine("<font color=\"red\">Failed reading score file.</font> Doesn't exist?");
        return LoadResult::Unreadable;
    }
    size_t at = 0;
    LoadResult result = LoadResult::Loaded;
    while (at < bytes.size()) {
        size_t length = bytes[at];
        // A zero length ends the list, and whatever follows it is ignored.
        if (length == 0)
            break;
        if (length > kMaxScoreNameLength) {
            log.AddLine("<font color=\"red\">Damaged score file!</font>");
            return LoadResult::Damaged;
        }
        if (bytes.size() - at < 1 + length + 4) {
            // With longer set, the cut comes from the read limit and not from the file's end, so
            // this is left to the damage branch after the loop.
            if (longer)
                break;
            log.AddLine("<font color=\"red\">The score file ends inside an entry;</font> the entries before it are kept.");
            result = LoadResult::Truncated;
            break;
        }
        const BYTE* name = &bytes[at + 1];
        // A name ends at a zero byte inside its length, but the score still follows the full
        // length.
        size_t nameLength = 0;
        while (nameLength < length && name[nameLength] != 0)
            ++nameLength;
        const BYTE* s = name + length;
        ScoreEntry entry;
        entry.name.assign((const char*)name, nameLength);
        // Low byte first: 0x39 0x30 0x00 0x00 gives 12345.
        entry.score = (DWORD)s[0] | ((DWORD)s[1] << 8) | ((DWORD)s[2] << 16) | ((DWORD)s[3] << 24);
        entries.push_back(entry);
        at += 1 + length + 4;
    }
    Sort();
    if (longer) {
        // The entries of its head are shown; the file itself is left as it is.
        log.AddLine("<font color=\"red\">Damaged score file!</font> It is longer than a top ten; only its head is read.");
        return LoadResult::Damaged;
    }
    loaded = true;
    return result;
}

// Takes the first ten in the order given, so the caller sorts first.
std::string ScoreTable::Encode(const std::list<ScoreEntry>& list)
{
    std::string bytes;
    size_t written = 0;
    for (const ScoreEntry& entry : list) {
        if (written++ == kScoresKept)
            break;
        // The cut at a zero byte comes before the empty test, so a name that begins with one also
        // gets the default name.
        std::string name = entry.name.substr(0, entry.name.find('\0'));
        if (name.empty())
            name = kDefaultPlayerName;
        if (name.size() > kMaxScoreNameLength)
            name.resize(kMaxScoreNameLength);
        bytes += (char)name.size();
        bytes += name;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += (char)((entry.score >> shift) & 0xFF);
    }
    return bytes;
}

bool ScoreTable::Save(VEY::veyHtmlLog& log, const char* fileName)
{
    if (!loaded) {
        log.AddLine("Can't save scores without opening them first.");
        return false;
    }
    Sort();
    std::string bytes = Encode(entries);
    if (!VEY::WriteWholeFile(fileName, bytes.data(), (DWORD)bytes.size())) {
        log.AddLine("<font color=\"red\">Failed to save score file!</font> Access Denied");
        return false;
    }
    return true;
}

void ScoreTable::Sort()
{
    entries.sort([](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
}

void ScoreTable::Add(const std::string& name, DWORD score)
{
    for (ScoreEntry& entry : entries)
        entry.isNew = false;
    ScoreEntry entry;
    entry.name = name;
    entry.score = score;
    entry.isNew = true;
    entries.push_back(entry);
}

std::string ScoreTable::BuildTop10Text()
{
    Sort();
    std::string text = "Local Top 10:\n";
    int rank = 0;
    for (const ScoreEntry& entry : entries) {
        // The list may hold more than ten entries; the rest stay in memory but are not shown.
        if (++rank > (int)kScoresKept)
            break;
        text += std::string(entry.isNew ? "&3" : "") + "#" + std::to_string(rank) + ".&9 " + entry.name + " &9" +
                VEY::FormatWithCommas((int)entry.score) + "\n";
    }
    return text;
}
