#include "tavrine/LineAnalysis.h"

#include "common/LibStr.h"
#include "tavrine/AddressScan.h"
#include "tavrine/AddressText.h"
#include "tavrine/InputText.h"

#include <algorithm>

namespace tavrine {

bool IsBlankLine(std::string_view Line) {
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > 0x20)
            return false;
    return true;
}

namespace {

int CharLength(std::string_view Line) {
    return IsAsciiText(Line) ? static_cast<int>(Line.size()) : JLength(Line);
}

} // namespace

// One user pattern over the lines of a block. A pattern that stays in its line is
// searched over the whole block, one call finding the next line that holds a match;
// each line gets exactly what a search of that line alone gives, since a match found
// inside a line is one the line alone has, and a line without one in the block has none
// alone. A match that crosses a line end, a search that runs out of its limits, and a
// pattern that looks around its match are left to the search of the line alone.
class TLineAnalyser::TSearch {
public:
    explicit TSearch(const std::string& Pattern)
        : Pattern(Pattern), WholeBlocks(this->Pattern.StaysInItsLine()) {}

    // Before the first line of a block: Matched is what the matcher sees of all of it.
    void Start(std::string_view Matched, bool AllAscii) {
        Text = Matched;
        Ascii = AllAscii;
        Have = Done = false;
        PerLine = !WholeBlocks;
    }

    // Line is the line's Shift_JIS text, [Begin, End) its place in Matched.
    TMatchResult Matches(std::string_view Line, std::size_t Begin, std::size_t End,
                         TRegExpSubject& Subject) {
        if (!PerLine)
            try {
                if (!Seek(Begin) || Found.Begin > End)
                    return TMatchResult::NoMatch;
                if (Found.End <= End)
                    return TMatchResult::Match;
            } catch (const ERegExpError&) {
                PerLine = true;
            }
        Subject.Assign(Line);
        try {
            return Pattern.Matches(Subject) ? TMatchResult::Match : TMatchResult::NoMatch;
        } catch (const ERegExpError&) {
            return TMatchResult::Failed;
        }
    }

    // The last match of the line, in bytes of Line.
    TMatchResult LastMatch(std::string_view Line, std::size_t Begin, std::size_t End,
                           TRegExpSubject& Subject, std::size_t& Position, std::size_t& Length) {
        Subject.Assign(Line);
        if (!PerLine)
            try {
                TSpan Last;
                if (!Seek(Begin) || Found.Begin > End)
                    return TMatchResult::NoMatch;
                if (LastInLine(End, Last)) {
                    Position = Subject.SjisOffset(Last.Begin - Begin);
                    Length = Subject.SjisOffset(Last.End - Begin) - Position;
                    return TMatchResult::Match;
                }
            } catch (const ERegExpError&) {
                PerLine = true;
            }
        try {
            return Pattern.LastMatch(Subject, Position, Length) ? TMatchResult::Match
                                                                : TMatchResult::NoMatch;
        } catch (const ERegExpError&) {
            return TMatchResult::Failed;
        }
    }

private:
    struct TSpan {
        std::size_t Begin = 0, End = 0;
    };

    // Makes Found the first match at or after From; false when there is none. A match
    // found from an earlier place that begins at or after From is that match.
    bool Seek(std::size_t From) {
        if (Have && Found.Begin >= From)
            return true;
        if (Done)
            return false;
        FindFrom(From);
        return Have;
    }

    void FindFrom(std::size_t From) {
        Have = From <= Text.size() && Pattern.Find(Text, Ascii, From, Found.Begin, Found.End);
        Done = !Have;
    }

    // Walks the matches of the line ending at End from Found on, as a search of the line
    // alone walks them; false when one crosses the line's end.
    bool LastInLine(std::size_t End, TSpan& Last) {
        while (Have && Found.Begin <= End) {
            if (Found.End > End)
                return false;
            Last = Found;
            FindFrom(TRegExp::NextStart(Text, Found.Begin, Found.End));
        }
        return true;
    }

    TRegExp Pattern;
    const bool WholeBlocks;
    std::string_view Text;
    bool Ascii = true;
    bool PerLine = true;
    bool Have = false; // Found holds the next match
    bool Done = false; // the block holds no more matches
    TSpan Found;
};

TLineAnalyser::TLineAnalyser(const TAnalysisSetUp& SetUp) : SetUp(SetUp) {
    if (!SetUp.LineCondition.empty())
        LineCondition = std::make_unique<TSearch>(SetUp.LineCondition);
    if (!SetUp.DateCondition.empty()) {
        DateCondition = std::make_unique<TSearch>(SetUp.DateCondition);
        DateGroup.emplace(TDateRecognizer::GroupPattern);
        Dates.emplace(SetUp.Months, SetUp.Clock);
    }
}

TLineAnalyser::~TLineAnalyser() = default;

int TLineAnalyser::ProgressAt(int64_t Offset) const {
    if (SetUp.InputBytes <= 0)
        return 0;
    return static_cast<int>(std::min<int64_t>(Offset * 100 / SetUp.InputBytes, 99));
}

void TLineAnalyser::Analyse(TAnalysedBlock& Block, const std::atomic<bool>& Cancelled) {
    Block.Marks.clear();
    Block.Addresses.clear();
    Block.LastLength = -1;
    PrevNonBlank = {};
    if (Dates)
        Dates->ReadClock();
    const std::string_view Text = Block.Bytes;
    // The patterns see the whole block in its matcher form once, whatever they search.
    std::string_view Matched = Text;
    bool Ascii = true;
    if (LineCondition || DateCondition) {
        BlockSubject.Assign(Text);
        Ascii = BlockSubject.IsAscii();
        Matched = BlockSubject.Matched();
    }
    for (TSearch* S : {LineCondition.get(), DateCondition.get()})
        if (S)
            S->Start(Matched, Ascii);
    std::size_t Pos = 0, MatchedPos = 0;
    std::string_view Line, MatchedLine;
    uint64_t Index = 0;
    int Progress = -1;
    for (; NextLineOf(Text, Pos, Line); ++Index) {
        if (Index % 1024 == 0 && Cancelled.load(std::memory_order_relaxed))
            return;
        // Line ends are the same bytes in both forms, so the lines walk in step.
        if (!Ascii)
            NextLineOf(Matched, MatchedPos, MatchedLine);
        else
            MatchedLine = Line;
        const auto MatchedBegin = static_cast<std::size_t>(MatchedLine.data() - Matched.data());
        TLineMark Mark;
        Mark.Index = Index;
        Mark.Begin = static_cast<std::size_t>(Line.data() - Text.data());
        Mark.Size = Line.size();
        Mark.Progress = ProgressAt(Block.Offset + static_cast<int64_t>(Mark.Begin));
        bool Marked =
            AnalyseLine(Block, Mark, Line, MatchedBegin, MatchedBegin + MatchedLine.size());
        Marked |= Mark.Progress != Progress;
        Progress = Mark.Progress;
        if (!Mark.Blank)
            PrevNonBlank = Line;
        if (Marked)
            Block.Marks.push_back(std::move(Mark));
    }
    Block.LineCount = Index;
    if (LineCondition && DateCondition && !PrevNonBlank.empty())
        Block.LastLength = CharLength(PrevNonBlank);
}

bool TLineAnalyser::AnalyseLine(TAnalysedBlock& Block, TLineMark& Mark, std::string_view Line,
                                std::size_t MatchedBegin, std::size_t MatchedEnd) {
    Mark.Blank = IsBlankLine(Line);
    if (Mark.Blank)
        return Mark.Empty() && SetUp.CountsLevels;
    bool Marked = false;
    if (LineCondition) {
        Mark.LineCondition = LineCondition->Matches(Line, MatchedBegin, MatchedEnd, LineSubject);
        Marked = Mark.LineCondition != TMatchResult::NoMatch;
    }
    if (DateCondition)
        Marked |= FindDate(Mark, Line, MatchedBegin, MatchedEnd);
    if (!LineCondition || Mark.LineCondition == TMatchResult::Match)
        FindAddresses(Block, Mark, Line);
    return Marked || Mark.AddressCount > 0;
}

bool TLineAnalyser::FindDate(TLineMark& Mark, std::string_view Line, std::size_t MatchedBegin,
                             std::size_t MatchedEnd) {
    std::size_t Position = 0, Length = 0;
    Mark.DateCondition =
        DateCondition->LastMatch(Line, MatchedBegin, MatchedEnd, LineSubject, Position, Length);
    if (Mark.DateCondition == TMatchResult::NoMatch)
        return false;
    // Lengths tell whether a line passed over is searched for its date at all.
    if (LineCondition) {
        Mark.Length = CharLength(Line);
        Mark.PrevLength = PrevNonBlank.empty() ? -1 : CharLength(PrevNonBlank);
    }
    if (Mark.DateCondition != TMatchResult::Match)
        return true;
    const std::string_view Match = Line.substr(Position, Length);
    std::size_t GroupPosition = 0, GroupLength = 0;
    if (TDateRecognizer::LastGroup(*DateGroup, Match, GroupPosition, GroupLength))
        Mark.Date = Dates->ParsedGroup(Match.substr(GroupPosition, GroupLength));
    return true;
}

void TLineAnalyser::FindAddresses(TAnalysedBlock& Block, TLineMark& Mark, std::string_view Line) {
    Mark.FirstAddress = static_cast<uint32_t>(Block.Addresses.size());
    ForEachAddress(Line, [&](std::size_t Position, std::size_t Length) {
        if (IsIPv4Text(Line.substr(Position, Length)))
            Block.Addresses.push_back({Position, Length});
    });
    Mark.AddressCount = static_cast<uint32_t>(Block.Addresses.size() - Mark.FirstAddress);
}

} // namespace tavrine
