// The score file reader on arbitrary bytes: what it keeps is saved and read back as the
// same best ten, and a damaged or unreadable file is never replaced.
#include "tests/fuzz/veyFuzzFiles.h"
#include "chompa/PlayerName.h"
#include "chompa/ScoreTable.h"

#include <cstdlib>
#include <iterator>
#include <string>

// Loads the input as a score file, adds one entry and saves the table elsewhere. If the load was
// usable, a second table reads the saved file and must match the first, entry by entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string fileName = VEY::Fuzz::OwnFileName("dat");
    static const std::string savedName = VEY::Fuzz::OwnFileName("dat", "saved");
    if (!VEY::Fuzz::WriteFile(fileName, data, size))
        std::abort();
    VEY::veyHtmlLog log;
    ScoreTable table;
    ScoreTable::LoadResult result = table.Load(log, fileName.c_str());
    // The file has just been written, so any result besides these two and Damaged is a failure.
    const bool usable = result == ScoreTable::LoadResult::Loaded || result == ScoreTable::LoadResult::Truncated;
    if (!usable && result != ScoreTable::LoadResult::Damaged)
        std::abort();
    table.BuildTop10Text();
    DWORD score = 0;
    // Low byte first, so 1, 2 gives 513; bytes a short input lacks stay zero.
    for (size_t i = 0; i < size && i < 4; ++i)
        score |= (DWORD)data[i] << (8 * i);
    table.Add("Fuzz", score);
    table.BuildTop10Text();

    // Removes the previous input's result, so the reload below can only see what this Save wrote.
    std::remove(savedName.c_str());
    if (table.Save(log, savedName.c_str()) != usable)
        std::abort();
    if (!usable)
        return 0;
    ScoreTable again;
    if (again.Load(log, savedName.c_str()) != ScoreTable::LoadResult::Loaded)
        std::abort();
    // Also keeps the walk below inside table.entries, as again is never the longer one.
    if (again.entries.size() != std::min(table.entries.size(), kScoresKept))
        std::abort();
    auto kept = table.entries.begin();
    for (const ScoreEntry& entry : again.entries) {
        // An entry without a name comes back under the default name.
        const std::string name = kept->name.empty() ? std::string(kDefaultPlayerName) : kept->name;
        if (entry.score != kept->score || entry.name != name)
            std::abort();
        ++kept;
    }
    return 0;
}
