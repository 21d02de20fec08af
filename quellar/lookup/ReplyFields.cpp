#include "quellar/lookup/ReplyFields.h"

#include "common/LibConv.h"
#include "common/LibStr.h"
#include "quellar/lookup/Address.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace quellar {

namespace {

// Offset of the first (Last = false) or last blank of S that starts a character; npos
// when there is none.
std::size_t BlankAt(std::string_view S, bool Last) {
    std::size_t Found = std::string_view::npos;
    for (std::size_t i = 0; i < S.size(); i += static_cast<std::size_t>(CharSize(S, i)))
        if (S[i] == ' ') {
            Found = i;
            if (!Last)
                break;
        }
    return Found;
}

std::string_view FirstWord(std::string_view S) {
    return S.substr(0, BlankAt(S, false)); // S is trimmed, so no empty word leads
}

// The trimmed text before the key split at its last word: {words before, last word}.
std::pair<std::string_view, std::string_view> SplitLastWord(std::string_view Before) {
    Before = TrimBlanks(Before, TBlanks::ControlsAndSpace);
    const std::size_t Blank = BlankAt(Before, true);
    if (Blank == std::string_view::npos)
        return {{}, Before};
    return {TrimBlanks(Before.substr(0, Blank), TBlanks::ControlsAndSpace),
            Before.substr(Blank + 1)};
}

bool IsRangeText(std::string_view Text) {
    std::string Start, End;
    return NormalizeRange(Text, false, Start, End);
}

enum class TRowResult { NoMatch, Value };

// Applies one row whose key was found at KeyPos of the folded line.
TRowResult ApplyRow(const Tm_Key& Row, std::string_view Line, std::string_view Mapped,
                    std::size_t KeyPos, std::string& Value) {
    const std::size_t MappedEnd = KeyPos + Row.Key.size();
    const std::string_view Rest = TrimBlanks(
        Line.substr(ReceivedOffset(Line, Mapped, MappedEnd, true)), TBlanks::ControlsAndSpace);
    const std::string& Kind = Row.Value;
    if (Kind.empty()) {
        Value = Rest;
    } else if (Kind == "$ip$") {
        const std::string_view Word =
            FirstWord(TrimBlanks(Mapped.substr(MappedEnd), TBlanks::ControlsAndSpace));
        if (!IsRangeText(Word))
            return TRowResult::NoMatch;
        Value = Word;
    } else if (Kind == "$jp$") {
        Value = "JP";
    } else if (Kind == "$net$" || Kind == "$org$") {
        const std::string_view Before = TrimBlanks(
            Line.substr(0, ReceivedOffset(Line, Mapped, KeyPos, false)), TBlanks::ControlsAndSpace);
        // The one-line layout begins with the holder; an attribute line ("Parent:  NET74
        // (NET-74-0-0-0-0)") names the parent network, not this one's holder.
        if (FirstWord(Before).ends_with(':'))
            return TRowResult::NoMatch;
        const auto [Words, Last] = SplitLastWord(Before);
        Value = Kind == "$net$" ? Last : Words;
    } else if (Kind == "$email$") {
        Value = Rest.ends_with('.') ? Rest.substr(0, Rest.size() - 1) : Rest;
    } else {
        // A line that kept its size kept every character's: its folded rest is the rest's
        // folding, and most lines are so, so no second folding is needed.
        const bool Folded =
            Line.size() == Mapped.size()
                ? TrimBlanks(Mapped.substr(MappedEnd), TBlanks::ControlsAndSpace).starts_with(Kind)
                : MapString(Rest).starts_with(Kind);
        if (!Folded)
            return TRowResult::NoMatch;
        Value = Rest;
    }
    return TRowResult::Value;
}

// Tries every row on one line; true when a row gave the value (possibly empty). MayHold(r)
// false says row r's key is not on the line, so it is not searched for there.
template <class TMayHold>
bool MatchLine(const Tm_Key_List& Table, std::string_view Line, std::string_view Mapped,
               std::string& Value, int* Row, TMayHold MayHold) {
    for (int r = 0; r < Table.Count(); ++r) {
        if (Row != nullptr)
            *Row = r;
        if (!MayHold(r))
            continue;
        const Tm_Key& Key = Table[r];
        const std::size_t Pos = FindKey(Mapped, Key.Key);
        if (Pos != std::string_view::npos &&
            ApplyRow(Key, Line, Mapped, Pos, Value) == TRowResult::Value)
            return true;
    }
    return false;
}

// The rows whose Key and Value are both set, folded again through AddKey.
void CopyPairs(const Tm_Key_List& Table, Tm_Key_List& Pairs) {
    for (int r = 0; r < Table.Count(); ++r) {
        const Tm_Key& Key = Table[r];
        if (!Key.Key.empty() && !Key.Value.empty())
            AddKey(Pairs, Key.Key, Key.Value, Key.Param);
    }
}

template <class TReply> bool FoundIn(const Tm_Key_List& Table, const TReply& Text, bool PairsOnly) {
    if (!PairsOnly)
        return !FindKeyValue(Table, Text).empty();
    Tm_Key_List Pairs;
    CopyPairs(Table, Pairs);
    return !FindKeyValue(Pairs, Text).empty();
}

const std::string& RangeKeyParam(const Tm_Key_List& KeysRange, std::string_view Mapped,
                                 std::size_t& KeyEnd) {
    static const std::string None;
    for (int r = 0; r < KeysRange.Count(); ++r) {
        const Tm_Key& Key = KeysRange[r];
        const std::size_t Pos = FindKey(Mapped, Key.Key);
        if (Pos != std::string_view::npos) {
            KeyEnd = Pos + Key.Key.size();
            return Key.Param;
        }
    }
    KeyEnd = std::string_view::npos;
    return None;
}

std::string RangeAfterKey(const Tm_Key_List& KeysRange, std::string_view Mapped) {
    std::size_t KeyEnd = 0;
    const std::string& Param = RangeKeyParam(KeysRange, Mapped, KeyEnd);
    if (KeyEnd == std::string_view::npos)
        return {};
    std::string_view Rest = Mapped.substr(KeyEnd);
    if (StrToIntLoose(Param) != 0) {
        // The rest of the handle goes; without a blank nothing does.
        const std::size_t Blank = BlankAt(Rest, false);
        if (Blank != std::string_view::npos)
            Rest.remove_prefix(Blank + 1);
    }
    return JRemoveChars(TrimBlanks(Rest, TBlanks::ControlsAndSpace), " ");
}

std::string RangeOfBareLine(std::string_view Line) {
    std::string Text = MapString(JRemoveChars(TrimBlanks(Line, TBlanks::ControlsAndSpace), " "));
    return IsRangeText(Text) ? Text : std::string();
}

// Forced normalisation of the collected texts, each distinct line once.
std::string JoinRanges(const std::vector<std::string>& Texts) {
    std::string Result;
    std::unordered_set<std::string> Seen;
    std::string Start, End;
    for (const std::string& Text : Texts) {
        if (!NormalizeRange(Text, true, Start, End))
            continue;
        std::string Line = FormatRange(Start, End);
        if (Seen.insert(Line).second)
            Result += Line + "\r\n";
    }
    return Result;
}

} // namespace

std::string FindKeyValue(const Tm_Key_List& Table, std::string_view Reply, TKeyScan& Scan,
                         bool Resume, int* Row) {
    if (Row != nullptr)
        *Row = -1;
    const int First = Resume ? std::max(Scan.Line, 0) : 0;
    Scan.Line = First;
    TLineCursor Cursor(Reply);
    std::string Mapped, Value;
    int Index = 0;
    for (std::string_view Line; Cursor.Next(Line); ++Index) {
        if (Index < First)
            continue;
        Scan.Line = Index + 1;
        MapLine(Line, Mapped);
        if (MatchLine(Table, Line, Mapped, Value, Row, [](int) { return true; }))
            return Value;
    }
    return {};
}

namespace {

// The lines of a reply that hold some row's key, in order: lines that hold no key of any
// row give nothing. Each row remembers the next line that holds its key, so a walk goes
// from one such line to the next. Tables are short: their places fit on the stack.
class TKeyedLines {
public:
    TKeyedLines(const Tm_Key_List& Table, const TMappedReply& Reply, int First)
        : Table(Table), Reply(Reply), Rows(static_cast<std::size_t>(Table.Count())),
          ManyPlaces(Rows > Places.size() ? Rows : 0),
          Next(Rows > Places.size() ? ManyPlaces.data() : Places.data()) {
        for (std::size_t r = 0; r < Rows; ++r)
            Next[r] = SameKeyAsBefore(r) ? Next[r - 1] : Reply.FindLine(Key(r), First);
    }
    TKeyedLines(const TKeyedLines&) = delete;
    TKeyedLines& operator=(const TKeyedLines&) = delete;

    // The next line holding a key; LineCount() when there is none.
    int Line() const {
        return Rows == 0 ? Reply.LineCount() : *std::min_element(Next, Next + Rows);
    }
    // Row r's key is on Line (which Line() gave).
    bool Holds(int r, int Line) const { return Next[r] == Line; }
    // Moves past Line (which Line() gave).
    void Pass(int Line) {
        for (std::size_t r = 0; r < Rows; ++r)
            if (Next[r] == Line)
                Next[r] = SameKeyAsBefore(r) ? Next[r - 1] : Reply.FindLine(Key(r), Line + 1);
    }

private:
    const std::string& Key(std::size_t r) const { return Table[static_cast<int>(r)].Key; }
    // Tables list one key with several values in a row: the key is looked for once.
    bool SameKeyAsBefore(std::size_t r) const { return r > 0 && Key(r) == Key(r - 1); }

    const Tm_Key_List& Table;
    const TMappedReply& Reply;
    std::size_t Rows;
    std::array<int, 32> Places;
    std::vector<int> ManyPlaces;
    int* Next;
};

// Tries the rows whose keys are on the line Line of the walk.
bool MatchKeyedLine(const Tm_Key_List& Table, const TMappedReply& Reply, const TKeyedLines& Lines,
                    int Line, std::string& Value, int* Row) {
    return MatchLine(Table, Reply.Line(Line), Reply.Mapped(Line), Value, Row,
                     [&Lines, Line](int r) { return Lines.Holds(r, Line); });
}

} // namespace

std::string FindKeyValue(const Tm_Key_List& Table, const TMappedReply& Reply, TKeyScan& Scan,
                         bool Resume, int* Row) {
    if (Row != nullptr)
        *Row = -1;
    const int First = Resume ? std::max(Scan.Line, 0) : 0;
    const int Count = Reply.LineCount();
    Scan.Line = First;
    if (First >= Count)
        return {};
    TKeyedLines Lines(Table, Reply, First);
    std::string Value;
    for (int Line = Lines.Line(); Line < Count; Line = Lines.Line()) {
        Scan.Line = Line + 1;
        if (MatchKeyedLine(Table, Reply, Lines, Line, Value, Row))
            return Value;
        Lines.Pass(Line);
    }
    // Every line was scanned, and every row tried on the last one.
    Scan.Line = Count;
    if (Row != nullptr && Table.Count() > 0)
        *Row = Table.Count() - 1;
    return {};
}

std::string FindKeyValue(const Tm_Key_List& Table, std::string_view Reply, int* Row) {
    TKeyScan Scan;
    return FindKeyValue(Table, Reply, Scan, false, Row);
}

std::string FindKeyValue(const Tm_Key_List& Table, const TMappedReply& Reply, int* Row) {
    TKeyScan Scan;
    return FindKeyValue(Table, Reply, Scan, false, Row);
}

std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, std::string_view Reply,
                                          TKeyScan& Scan) {
    return CollectKeyValues(Table, TMappedReply(Reply), Scan);
}

std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, const TMappedReply& Mapped,
                                          TKeyScan& Scan) {
    // One walk does what a scan and its resumed scans would: each resumed scan starts at
    // the line after the last match, where the walk stands anyway. An empty value ends
    // the gathering, as it ends the callers' loop.
    std::vector<std::string> Values;
    const int Count = Mapped.LineCount();
    Scan.Line = 0;
    if (Count == 0)
        return Values;
    // Replies give a handful of values: they are compared one by one until there are
    // so many that a hash pays.
    constexpr std::size_t kFewValues = 16;
    std::unordered_set<std::string> Seen;
    TKeyedLines Lines(Table, Mapped, 0);
    std::string Value;
    for (int Line = Lines.Line(); Line < Count; Line = Lines.Line()) {
        Scan.Line = Line + 1;
        if (MatchKeyedLine(Table, Mapped, Lines, Line, Value, nullptr)) {
            if (Value.empty())
                return Values;
            if (Values.size() < kFewValues) {
                if (std::find(Values.begin(), Values.end(), Value) == Values.end())
                    Values.push_back(Value);
            } else {
                if (Seen.empty())
                    Seen.insert(Values.begin(), Values.end());
                if (Seen.insert(Value).second)
                    Values.push_back(Value);
            }
        }
        Lines.Pass(Line);
    }
    Scan.Line = Count;
    return Values;
}

std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, std::string_view Reply) {
    TKeyScan Scan;
    return CollectKeyValues(Table, Reply, Scan);
}

std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, const TMappedReply& Reply) {
    TKeyScan Scan;
    return CollectKeyValues(Table, Reply, Scan);
}

bool KeyFound(const Tm_Key_List& Table, std::string_view Text, bool PairsOnly) {
    return FoundIn(Table, Text, PairsOnly);
}

bool KeyFound(const Tm_Key_List& Table, const TMappedReply& Text, bool PairsOnly) {
    return FoundIn(Table, Text, PairsOnly);
}

bool KeyStartsWith(const Tm_Key_List& Table, std::string_view Text, int* Row) {
    if (Row != nullptr)
        *Row = -1;
    const std::string Mapped = MapString(Text);
    for (int r = 0; r < Table.Count(); ++r) {
        if (Row != nullptr)
            *Row = r;
        const std::string& Key = Table[r].Key;
        if (!Key.empty() && Mapped.starts_with(Key))
            return true;
    }
    return false;
}

bool RangeListed(const Tm_Key_List& Table, std::string_view Range) {
    std::string Start, End;
    for (int r = 0; r < Table.Count(); ++r)
        if (NormalizeRange(Table[r].Key, false, Start, End) && FormatRange(Start, End) == Range)
            return true;
    return false;
}

std::string RangeFromKeyedLine(const Tm_Key_List& KeysRange, std::string_view Line) {
    std::string Mapped;
    MapLine(Line, Mapped);
    return RangeAfterKey(KeysRange, Mapped);
}

std::string RangeFromBareLine(std::string_view Line) {
    return RangeOfBareLine(Line);
}

std::string ExtractRanges(const Tm_Key_List& KeysRange, std::string_view Reply) {
    return ExtractRanges(KeysRange, TMappedReply(Reply));
}

std::string ExtractRanges(const Tm_Key_List& KeysRange, const TMappedReply& Reply) {
    std::vector<std::string> Texts;
    for (int i = 0; i < Reply.LineCount(); ++i)
        if (std::string T = RangeAfterKey(KeysRange, Reply.Mapped(i)); !T.empty())
            Texts.push_back(std::move(T));
    if (Texts.empty())
        for (int i = 0; i < Reply.LineCount(); ++i)
            if (std::string T = RangeOfBareLine(Reply.Line(i)); !T.empty())
                Texts.push_back(std::move(T));
    return JoinRanges(Texts);
}

} // namespace quellar
