// The bulk investigation: every address line of a file looked up with the cache first and
// referrals followed, one result row per address, start and end lines in the log.
#pragma once

#include "quellar/db/SrvPriorDb.h"
#include "quellar/investigate/Lookup.h"
#include "quellar/investigate/ResultRows.h"

#include <string>
#include <vector>

namespace quellar {

// What a run counted: the addresses looked up, those the cache answered, those no server
// answered, and the lines passed over, by reason.
struct TInvestigationTally {
    int Looked = 0;
    int Hits = 0;
    int Unanswered = 0;
    int OldDate = 0;   // older than the age limit
    int NoAddress = 0; // no dotted address in the first field (blank lines not counted)
    int BadDate = 0;   // a date that could not be read
    // Parallel run only: addresses asked while another address stored their covering
    // range, and addresses whose walk in turn went another way than foreseen; both asked
    // servers that one address at a time would not have asked.
    int Races = 0;
    int Reordered = 0;
};

struct TInvestigation {
    TLookupServices& Services;
    Tm_SrvPrior_Db& Priority;
    std::vector<std::string> Servers; // the configured servers, in order
    int32_t AgeLimit = 0;             // days (negative): older lines are passed over
    bool BlacklistTarget = true;      // lookups record their line's date for the blacklist
    TInvestigationTally Tally;        // set by the run, also when it was stopped
    // Several addresses in flight at once (at most MaxInFlight), each server at its own
    // pace; false: one address at a time.
    bool Parallel = false;
    int MaxInFlight = 64;
};

// Looks up every address line of FileName (UTF-8) into Rows and returns the number of
// TResultCode::Finished. A row
// no server answered shows its server followed by UnansweredMark(); the summary counts
// such rows and the lines passed over.
// Raises EExecSuspend when stopped; the cache's and the file's errors pass through. The
// server statistics are saved however the run ends.
int RunInvestigation(TInvestigation& Run, const std::string& FileName, Tt_Data_List& Rows,
                     TResultView& View);

// Pattern (UTF-8 in the source, "%d" in it) with Count, in Shift_JIS: a count of the
// status bar and the summary line.
std::string CountText(const char* Pattern, int Count);

// The age limit of a bulk run: the more negative of the two day counts, at most 0.
int32_t InvestigationAgeLimit(int32_t DayDbIP32, int32_t DayDbCached);

} // namespace quellar
