// The extraction run of Tavrine: rows found, dates attached, the IP list written.
#pragma once

#include "LibList.h"
#include "RunContext.h"
#include "TextStore.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Tm_Month_List;

struct Tt_Data {
    std::string Address;     // as matched, leading zeros kept
    std::string Date;        // "YYYY/MM/DD" or empty
    std::string_view Detail; // the whole input line, as read, kept by the row list
};

// What the run asks of the program that shows its rows (window, command line, test).
class TExtractContext : public TRunContext {
public:
    // Rows the view currently shows, and bringing it up to Count rows (the view then
    // shows the last row, repaints and lets pending events run).
    virtual int ViewItemCount() const { return 0; }
    virtual void SetViewItemCount(int /*Count*/) {}
    // A date was attached to rows already shown.
    virtual void RepaintView() {}
    // False when status texts go nowhere: the run then does not build them.
    virtual bool ShowsStatus() const { return true; }
    // The run is over: the progress bar goes away.
    virtual void HideProgress() {}
};

class Tt_Data_List : public TListObject<Tt_Data> {
public:
    // Keeps a copy of Detail, one for rows added one after another with the same detail.
    Tt_Data& AddRow(std::string_view Address, std::string_view Date, std::string_view Detail);
    // Frees the rows and their details.
    void Clear();
    // The bytes of the details kept.
    std::size_t DetailBytes() const { return Details.Bytes(); }
    // From the last row backwards, gives Date to rows without one; stops at the first
    // row that has one. True when a row was filled.
    bool FillDates(std::string_view Date);
    // Unless Force, acts only when the row count is a multiple of 10.
    bool RefreshView(TExtractContext& Context, bool Force) const;

private:
    TTextStore Details;
    std::string_view LastDetail;
};

struct TExtractConditions {
    std::string LineCondition; // empty: every non-blank line
    std::string DateCondition; // empty: no dates
    int Level = 0;             // 0 all, else the first 1, 2 or 3 selected lines of a message
    // Rows keep a copy of their line; past this many bytes of copies the run fails rather
    // than exhausting memory.
    std::size_t DetailBytesLimit = std::size_t{2} << 30;
    // Threads that analyse the input, 0 for one per processor, and the bytes they take
    // at a time. The rows do not depend on either.
    int Workers = 0;
    std::size_t BlockBytes = std::size_t{1} << 20;
};

// The fixed pattern of addresses: four digit groups separated by dots (ForEachAddress
// finds its matches without the engine).
constexpr std::string_view AddressPattern = "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+";

// Result codes of a run.
constexpr int kRunCancelled = 0;
constexpr int kRunDone = 100;
constexpr int kRunStopped = 888;

// Where the IP list goes: a file, or the program's standard output (the command line's
// "-").
struct TListOutput {
    // Not explicit: every caller but the command line names a file (UTF-8).
    TListOutput(std::string FileName) : FileName(std::move(FileName)) {}
    static TListOutput StandardOutput();

    std::string FileName;
    bool ToStandardOutput = false;
};

// Walks InputFile (UTF-8 name), fills Rows and writes the IP list to Output. Returns
// kRunDone; raises EExecSuspend when stopped, and the error of a bad pattern, an
// unreadable input or an unwritable output. No IP list is written unless the run completes.
int ExtractAddresses(const std::string& InputFile, const TListOutput& Output,
                     const TExtractConditions& Conditions, const Tm_Month_List& Months,
                     Tt_Data_List& Rows, TExtractContext& Context);

// Puts Text (trimmed of blanks) first in History, removing an entry equal to it without
// regard to letter case, keeping at most 20. An empty Text is not stored. Returns Text.
std::string UpdateHistory(std::string_view Text, std::vector<std::string>& History);

bool IsIPv4Text(std::string_view Text);
