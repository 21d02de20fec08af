// What the extraction run needs to know of a block of whole lines, worked out apart from
// the run's own walk so that several blocks can be analysed at once. Only the lines that
// can change the run's state are marked, and the first line of the block; every line
// between two marks is known to be neither empty (when levels are counted), nor selected
// with addresses, nor a line either condition finds anything in, and to leave the
// progress where it was.
#pragma once

#include "common/Clock.h"
#include "tavrine/RecognizeDate.h"
#include "tavrine/TRegExp.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

enum class TMatchResult : uint8_t {
    NotSearched,
    NoMatch,
    Match,
    Failed, // the search ran out of its limits; the run fails if it needs this result
};

struct TLineMark {
    uint64_t Index = 0;    // the line's number in its block
    std::size_t Begin = 0; // the line in the block's bytes, without its end
    std::size_t Size = 0;
    int Progress = 0;   // the run's progress at the line, in percent
    bool Blank = false; // nothing but blanks and control bytes (an empty line too)
    TMatchResult LineCondition = TMatchResult::NotSearched;
    TMatchResult DateCondition = TMatchResult::NotSearched;
    // For a line the date condition matched or failed on, when lines are selected: its
    // length in characters, and that of the non-blank line before it in the block (-1
    // when the block has none before it).
    int Length = 0;
    int PrevLength = -1;
    // The date the date condition's last match names, not yet checked against the run's
    // current date; empty when the match names none.
    std::string Date;
    uint32_t FirstAddress = 0; // the line's addresses in TAnalysedBlock::Addresses
    uint32_t AddressCount = 0;
    // A copy of a line with addresses in TAnalysedBlock::Kept (which keeps its place
    // when the run takes it over); a line longer than a whole detail has none.
    const char* KeptText = nullptr;
    bool Keep = true; // the line may be selected

    bool Empty() const { return Size == 0; }
};

struct TAddressSpan {
    std::size_t Position; // bytes in the line
    std::size_t Length;
};

struct TAnalysedBlock {
    std::string Bytes;  // whole lines of the input, their ends included
    int64_t Offset = 0; // where Bytes begin in the input
    uint64_t LineCount = 0;
    // The length in characters of the block's last non-blank line, when the run needs
    // lengths; -1 when it does not or there is none.
    int LastLength = -1;
    std::vector<TLineMark> Marks;
    std::vector<TAddressSpan> Addresses;
    // Copies of the lines with addresses, made by the thread that analysed the block, so
    // that the rows can refer to them when the block's bytes are read over; the run
    // takes the buffer over when a row refers to it.
    std::unique_ptr<char[]> Kept;
    std::size_t KeptSize = 0;

    std::string_view Line(const TLineMark& Mark) const {
        return std::string_view(Bytes).substr(Mark.Begin, Mark.Size);
    }
};

// Nothing but blanks and control bytes (none of them can be part of a double-byte character).
bool IsBlankLine(std::string_view Line);

// What every analysing thread is given.
struct TAnalysisSetUp {
    std::string LineCondition; // empty: every non-blank line is selected
    std::string DateCondition; // empty: no dates
    bool CountsLevels = false; // empty lines must be marked
    int Level = 0;
    int64_t InputBytes = 0; // for the progress
    const Tm_Month_List& Months;
    const TClock& Clock;
};

// The run's patterns, compiled for one thread.
class TLineAnalyser {
public:
    // Raises ERegExpError for a pattern that does not compile.
    explicit TLineAnalyser(const TAnalysisSetUp& SetUp);
    ~TLineAnalyser();
    TLineAnalyser(const TLineAnalyser&) = delete;
    TLineAnalyser& operator=(const TLineAnalyser&) = delete;

    // Marks the lines of Block.Bytes and finds their addresses. Returns early, leaving
    // the block incomplete, once Cancelled is set.
    void Analyse(TAnalysedBlock& Block, const std::atomic<bool>& Cancelled);

private:
    class TSearch;
    struct TLine {
        std::string_view Text; // without its end
        bool Ascii = true;
        std::size_t Begin = 0; // in the block
    };
    struct TDateSlot {
        bool Used = false;
        std::string Match; // a date condition's match
        std::string Date;  // the date it names, or empty
    };

    bool AnalyseLine(TAnalysedBlock& Block, TLineMark& Mark, const TLine& Line);
    bool FindDate(TLineMark& Mark, const TLine& Line);
    const std::string& DateOf(std::string_view Match);
    void FindAddresses(TAnalysedBlock& Block, TLineMark& Mark, std::string_view Line);
    void KeepLines(TAnalysedBlock& Block);
    int ProgressAt(int64_t Offset) const;
    int64_t RiseAfter(int Progress) const;

    TAnalysisSetUp SetUp;
    std::unique_ptr<TSearch> LineCondition;
    std::unique_ptr<TSearch> DateCondition;
    std::optional<TRegExp> DateGroup;
    std::optional<TDateRecognizer> Dates;
    TRegExpSubject LineSubject;
    TLine PrevNonBlank; // the last non-blank line walked in the block
    // The level count of the run where the block alone tells it: after two empty lines.
    struct TLocalLevels {
        int EmptyRun = 0;
        bool Known = false;
        int Count = 0;
    } Levels;
    std::vector<TDateSlot> DateSlots; // direct-mapped by a hash of the match
    TDateTime SlotsDay = -1;          // the day they were read on
};

} // namespace tavrine
