#include "tavrine/LineAnalysis.h"

#include "common/LibStr.h"
#include "common/LineSplit.h"
#include "common/TextHash.h"
#include "tavrine/AddressRules.h"
#include "tavrine/AddressScan.h"
#include "tavrine/LongLineDetail.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tavrine {

bool IsBlankLine(std::string_view Line) {
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > 0x20)
            return false;
    return true;
}

namespace {

int CharLength(std::string_view Line, bool Ascii) {
    return Ascii ? static_cast<int>(Line.size()) : JLength(Line);
}

constexpr std::size_t kDateSlots = 1024;

std::size_t DateSlotOf(std::string_view Text) {
    return TextHash(Text) & (kDateSlots - 1);
}

} // namespace

// One user pattern over the lines of a block. A pattern that stays in its line and is
// all ASCII is searched over the bytes of the whole block, one call finding the next
// line that holds a match; each ASCII line gets exactly what a search of that line alone
// gives, since a match found inside a line is one the line alone has, and a line without
// one in the block has none alone. A line with other bytes (its characters are matched in
// their UTF-8 form), a match that crosses a line end, a search that runs out of its
// limits and a pattern that looks around its match are left to the line's own search.
class TLineAnalyser::TSearch {
public:
    explicit TSearch(const std::string& Pattern)
        : Pattern(Pattern),
          WholeBlocks(this->Pattern.StaysInItsLine() && this->Pattern.SearchesBytes()) {}

    // Before the first line of a block.
    void Start(std::string_view Block) {
        Text = Block;
        Have = Done = false;
        PerLine = !WholeBlocks;
    }

    // Whether a non-blank line has a match; Begin is where it lies in the block.
    TMatchResult Matches(std::string_view Line, bool LineAscii, std::size_t Begin,
                         TRegExpSubject& Subject) {
        const std::size_t End = Begin + Line.size();
        if (LineAscii && !PerLine)
            try {
                if (!Seek(Begin) || Found.Begin > End)
                    return TMatchResult::NoMatch;
                if (Found.End <= End)
                    return TMatchResult::Match;
            } catch (const ERegExpError&) {
                PerLine = true;
            }
        Subject.Assign(Line, LineAscii);
        try {
            return Pattern.Matches(Subject) ? TMatchResult::Match : TMatchResult::NoMatch;
        } catch (const ERegExpError&) {
            return TMatchResult::Failed;
        }
    }

    // The last match of a non-blank line, in bytes of Line.
    TMatchResult LastMatch(std::string_view Line, bool LineAscii, std::size_t Begin,
                           TRegExpSubject& Subject, std::size_t& Position, std::size_t& Length) {
        const std::size_t End = Begin + Line.size();
        if (LineAscii && !PerLine)
            try {
                TSpan Last;
                if (!Seek(Begin) || Found.Begin > End)
                    return TMatchResult::NoMatch;
                if (LastInLine(End, Last)) {
                    Position = Last.Begin - Begin;
                    Length = Last.End - Last.Begin;
                    return TMatchResult::Match;
                }
            } catch (const ERegExpError&) {
                PerLine = true;
            }
        Subject.Assign(Line, LineAscii);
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
        Have = From <= Text.size() && Pattern.Find(Text, true, From, Found.Begin, Found.End);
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

int64_t TLineAnalyser::RiseAfter(int Progress) const {
    // The first offset whose progress is above Progress: a division a percent, not a line.
    if (SetUp.InputBytes <= 0 || Progress >= 99)
        return INT64_MAX;
    return ((Progress + 1) * SetUp.InputBytes + 99) / 100;
}

void TLineAnalyser::Analyse(TAnalysedBlock& Block, const std::atomic<bool>& Cancelled) {
    Block.Marks.clear();
    Block.Addresses.clear();
    Block.LastLength = -1;

    PrevNonBlank = {};
    if (Dates) {
        // Dates read from a match depend on today, which is read once a block.
        Dates->ReadClock();
        if (Dates->Today() != SlotsDay) {
            SlotsDay = Dates->Today();
            DateSlots.assign(kDateSlots, TDateSlot{});
        }
    }
    const std::string_view Text = Block.Bytes;
    for (TSearch* S : {LineCondition.get(), DateCondition.get()})
        if (S)
            S->Start(Text);
    std::size_t Pos = 0;
    uint64_t Index = 0;
    int Progress = -1;
    int64_t Rise = 0; // where the progress goes above Progress
    Levels = TLocalLevels{};
    for (; Pos < Text.size(); ++Index) {
        if (Index % 1024 == 0 && Cancelled.load(std::memory_order_relaxed))
            return;
        TLine L;
        const std::size_t End = LineEnd(Text, Pos, L.Ascii);
        L.Text = Text.substr(Pos, End - Pos);
        L.Begin = Pos;
        const std::size_t Next = AfterLineEnd(Text, End);
        TLineMark Mark;
        Mark.Index = Index;
        Mark.Begin = Pos;
        Mark.Size = L.Text.size();
        const int64_t At = Block.Offset + static_cast<int64_t>(Pos);
        Mark.Progress = At >= Rise ? ProgressAt(At) : Progress;
        if (Mark.Progress != Progress)
            Rise = RiseAfter(Mark.Progress);
        bool Marked = AnalyseLine(Block, Mark, L);
        Marked |= Mark.Progress != Progress;
        Progress = Mark.Progress;
        if (!Mark.Blank)
            PrevNonBlank = L;
        if (Marked)
            Block.Marks.push_back(std::move(Mark));
        Pos = Next;
    }
    Block.LineCount = Index;
    KeepLines(Block);
    if (LineCondition && DateCondition && !PrevNonBlank.Text.empty())
        Block.LastLength = CharLength(PrevNonBlank.Text, PrevNonBlank.Ascii);
}

bool TLineAnalyser::AnalyseLine(TAnalysedBlock& Block, TLineMark& Mark, const TLine& Line) {
    Levels.EmptyRun = Mark.Empty() ? Levels.EmptyRun + 1 : 0;
    if (Levels.EmptyRun >= 2) {
        Levels.Known = true; // a new message: its levels count from here
        Levels.Count = 0;
    }
    Mark.Blank = IsBlankLine(Line.Text);
    if (Mark.Blank)
        return Mark.Empty() && SetUp.CountsLevels;
    bool Marked = false;
    if (LineCondition) {
        Mark.LineCondition = LineCondition->Matches(Line.Text, Line.Ascii, Line.Begin, LineSubject);
        Marked = Mark.LineCondition != TMatchResult::NoMatch;
    }
    if (DateCondition)
        Marked |= FindDate(Mark, Line);
    if (Mark.LineCondition == TMatchResult::Match)
        ++Levels.Count;
    if (!LineCondition || Mark.LineCondition == TMatchResult::Match)
        FindAddresses(Block, Mark, Line.Text);
    // A line past the level of a message that began in this block is never selected:
    // its addresses are not kept (the run copies them itself should it need them).
    Mark.Keep = !(SetUp.CountsLevels && Levels.Known && Levels.Count > SetUp.Level);
    return Marked || Mark.AddressCount > 0;
}

bool TLineAnalyser::FindDate(TLineMark& Mark, const TLine& Line) {
    std::size_t Position = 0, Length = 0;
    Mark.DateCondition =
        DateCondition->LastMatch(Line.Text, Line.Ascii, Line.Begin, LineSubject, Position, Length);
    if (Mark.DateCondition == TMatchResult::NoMatch)
        return false;
    // Lengths tell whether a line passed over is searched for its date at all.
    if (LineCondition) {
        Mark.Length = CharLength(Line.Text, Line.Ascii);
        Mark.PrevLength =
            PrevNonBlank.Text.empty() ? -1 : CharLength(PrevNonBlank.Text, PrevNonBlank.Ascii);
    }
    if (Mark.DateCondition == TMatchResult::Match)
        Mark.Date = DateOf(Line.Text.substr(Position, Length));
    return true;
}

const std::string& TLineAnalyser::DateOf(std::string_view Match) {
    // Logs repeat the same few dates: each match text is read once a block.
    TDateSlot& Slot = DateSlots[DateSlotOf(Match)];
    if (Slot.Used && Slot.Match == Match)
        return Slot.Date;
    Slot.Used = true;
    Slot.Match.assign(Match);
    Slot.Date.clear();
    std::size_t GroupPosition = 0, GroupLength = 0;
    if (TDateRecognizer::LastGroup(*DateGroup, Match, GroupPosition, GroupLength))
        Slot.Date = Dates->ParsedGroup(Match.substr(GroupPosition, GroupLength));
    return Slot.Date;
}

void TLineAnalyser::FindAddresses(TAnalysedBlock& Block, TLineMark& Mark, std::string_view Line) {
    Mark.FirstAddress = static_cast<uint32_t>(Block.Addresses.size());
    ForEachAddress(Line, [&](std::size_t Position, std::size_t Length) {
        if (IsIPv4Text(Line.substr(Position, Length)) && !IsIPv6Tail(Line, Position))
            Block.Addresses.push_back({Position, Length});
    });
    Mark.AddressCount = static_cast<uint32_t>(Block.Addresses.size() - Mark.FirstAddress);
}

void TLineAnalyser::KeepLines(TAnalysedBlock& Block) {
    const auto Kept = [](const TLineMark& Mark) {
        return Mark.AddressCount > 0 && Mark.Keep && Mark.Size <= kWholeLineBytes;
    };
    std::size_t Size = 0;
    for (const TLineMark& Mark : Block.Marks)
        Size += Kept(Mark) ? Mark.Size : 0;
    // Exactly the room the copies take: every page of it is touched.
    Block.Kept.reset(Size > 0 ? new char[Size] : nullptr);
    Block.KeptSize = 0;
    for (TLineMark& Mark : Block.Marks)
        if (Kept(Mark)) {
            Mark.KeptText = Block.Kept.get() + Block.KeptSize;
            std::memcpy(Block.Kept.get() + Block.KeptSize, Block.Bytes.data() + Mark.Begin,
                        Mark.Size);
            Block.KeptSize += Mark.Size;
        }
}

} // namespace tavrine
