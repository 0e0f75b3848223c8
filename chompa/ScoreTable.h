#pragma once
// The local top ten in scores.dat: a run of entries of a name length byte (1..25), the name
// and a little-endian 32-bit score, best first, at most ten written.
#include "platform/win32/winTypes.h"
#include "vey/core/veyHtmlLog.h"

#include <list>
#include <string>

constexpr const char* kScoreFileName = "scores.dat";
constexpr size_t kMaxScoreNameLength = 25;
constexpr size_t kScoresKept = 10;
// What is read of the file: a top ten of the longest names, and as much again as a margin.
// Anything beyond it is damage, so a huge file costs no more than this.
constexpr size_t kScoreFileLimit = 2 * kScoresKept * (1 + kMaxScoreNameLength + 4);

struct ScoreEntry {
    std::string name;
    DWORD score = 0;
    // The entry of the last recorded round.
    bool isNew = false;
};

class ScoreTable {
public:
    enum class LoadResult {
        Loaded,     // read to its end
        Missing,    // no file yet: an empty table, saved at the end
        Truncated,  // the file ended inside an entry: the whole entries before it stand
        Damaged,    // a bad length, or more than kScoreFileLimit bytes: what came before (or the
                    // head) is shown, the file is never overwritten
        Unreadable, // there but not readable: nothing is overwritten either
    };

    LoadResult Load(VEY::veyHtmlLog& log, const char* fileName = kScoreFileName);
    // False, with a log line, when the file was not loaded or cannot be written.
    bool Save(VEY::veyHtmlLog& log, const char* fileName = kScoreFileName);
    // Stable, best first; equal scores keep their order.
    void Sort();
    // Marks only this entry new.
    void Add(const std::string& name, DWORD score);
    // "Local Top 10:\n" and a line for each of the best ten, the new entry's rank in green.
    std::string BuildTop10Text();

    // The file's bytes for the best ten; a name is cut to 25 bytes and an empty one (which
    // would end the file and lose every entry after it) becomes the default name.
    static std::string Encode(const std::list<ScoreEntry>& entries);

    std::list<ScoreEntry> entries;
    // The file was read (or found missing) and may be replaced.
    bool loaded = false;
};
