// What the extraction run needs to know of each line that depends on nothing but the
// line: its length, whether it is blank, what the two user patterns find in it and where
// its addresses are. Worked out block by block, apart from the run's own walk, so that
// several blocks can be analysed at once.
#pragma once

#include "tavrine/TRegExp.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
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

struct TLineFacts {
    std::size_t Begin = 0; // the line in the block's bytes, without its end
    std::size_t Size = 0;
    int Length = 0;     // characters when dates are searched, else 0 or 1 (empty or not)
    bool Blank = false; // nothing but blanks and control bytes
    TMatchResult LineCondition = TMatchResult::NotSearched;
    TMatchResult DateCondition = TMatchResult::NotSearched;
    bool HasDateGroup = false;     // the date condition's last match holds a date group
    std::size_t GroupPosition = 0; // the last date group in that match, bytes in the line
    std::size_t GroupLength = 0;
    uint32_t FirstAddress = 0; // the line's addresses in TAnalysedBlock::Addresses
    uint32_t AddressCount = 0;
};

struct TAddressSpan {
    std::size_t Position; // bytes in the line
    std::size_t Length;
};

struct TAnalysedBlock {
    std::string Bytes; // whole lines of the input, their ends included
    std::vector<TLineFacts> Lines;
    std::vector<TAddressSpan> Addresses;

    std::string_view Line(const TLineFacts& Facts) const {
        return std::string_view(Bytes).substr(Facts.Begin, Facts.Size);
    }
};

// Nothing but blanks and control bytes (none of them can be part of a double-byte character).
bool IsBlankLine(std::string_view Line);

// The run's patterns, compiled for one thread.
class TLineAnalyser {
public:
    // Empty conditions are not searched. Raises ERegExpError for a pattern that does not
    // compile.
    TLineAnalyser(const std::string& LineCondition, const std::string& DateCondition);

    // Splits Block.Bytes into lines and fills Block.Lines and Block.Addresses. Returns
    // early, leaving the block incomplete, once Cancelled is set.
    void Analyse(TAnalysedBlock& Block, const std::atomic<bool>& Cancelled);

private:
    void AnalyseLine(TAnalysedBlock& Block, TLineFacts& Facts);
    void FindDate(TLineFacts& Facts, std::string_view Line);
    void FindAddresses(TAnalysedBlock& Block, TLineFacts& Facts, std::string_view Line);

    std::optional<TRegExp> LineCondition;
    std::optional<TRegExp> DateCondition;
    std::optional<TRegExp> DateGroup;
    TRegExpSubject Subject;
};

} // namespace tavrine
