#pragma once
// Notices a round's counters changed behind the rules' back (a memory editor, a stray
// write): the rules seal the counters after each change they make, and each step first
// checks that the counters still match their seal and hang together. A round that fails
// stays flagged until the next round starts, and a flagged round is not uploaded.
#include "chompa/GameRecords.h"
#include "platform/win32/winTypes.h"

#include <array>

class TamperGuard {
public:
    TamperGuard();

    // A new round: clears the flag and seals what is given.
    void Reset(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge);
    void Seal(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge);
    // False, and flagged from then on, when something changed since the last seal or the
    // counters contradict each other.
    bool Check(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge);
    bool IsFlagged() const { return flagged; }

private:
    static constexpr size_t kWords = 15;
    typedef std::array<DWORD, kWords> Words;
    static Words Gather(const RoundCounters& counters, DWORD score, DWORD level, DWORD specialCharge);
    static bool Consistent(const RoundCounters& counters, DWORD score);

    // The seal is kept masked so that a search for the score's value does not find it.
    Words sealed{};
    DWORD mask;
    bool flagged = false;
};
