// Keeping the cache from growing without end: ranges that must not be cached, days and
// addresses older than the keeping period, and ranges whose last reply is that old go.
#include "common/CodePage.h"
#include "common/LibDate.h"
#include "common/LibList.h"
#include "common/LibStr.h"
#include "quellar/db/CacheTextRules.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyFields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace quellar {

namespace {

// The "ErrRange" rows as range texts, read once for the whole cache instead of once per
// entry.
class TErrRanges {
public:
    explicit TErrRanges(const TKeyTables* Keys) {
        if (!Keys)
            return;
        std::string Start, End;
        const Tm_Key_List& Table = Keys->KeysErrRange;
        for (int r = 0; r < Table.Count(); ++r)
            if (NormalizeRange(Table[r].Key, false, Start, End))
                Ranges.insert(FormatRange(Start, End));
    }
    bool Listed(const Tm_WhoIs& Entry) {
        if (Ranges.empty())
            return false;
        Joined.assign(Entry.StartIP).append("-").append(Entry.EndIP);
        return Ranges.contains(Joined);
    }

private:
    std::unordered_set<std::string> Ranges;
    std::string Joined;
};

// Removes the lines whose day is below CutOff; true when any went.
template <class DayOfLine>
bool DropOlder(std::vector<std::string>& Lines, const std::string& CutOff, DayOfLine Day) {
    const auto Old =
        std::erase_if(Lines, [&](const std::string& Line) { return Day(Line) < CutOff; });
    return Old > 0;
}

// Each line of a stored text as TextToLines gives it, read in place: the texts are
// terminated, so they need not be measured first.
template <class Test> bool AnyLineOf(const char* Text, Test Check) {
    while (*Text) {
        const char* End = Text;
        while (*End && *End != '\r' && *End != '\n')
            ++End;
        if (Check(std::string_view(Text, static_cast<std::size_t>(End - Text))))
            return true;
        if (!*End)
            return false;
        Text = End + (End[0] == '\r' && End[1] == '\n' ? 2 : 1);
    }
    return false;
}

// LineDay, without building the fields for the form the program writes: eight digits,
// then nothing or a comma. Other forms are read into Day.
std::string_view LineDayOf(std::string_view Line, std::string& Day) {
    const std::string_view Value = LineValue(Line);
    const bool Plain = Value.size() >= 8 && (Value.size() == 8 || Value[8] == ',') &&
                       Value.substr(0, 8).find_first_not_of("0123456789") == std::string_view::npos;
    if (Plain)
        return Value.substr(0, 8);
    Day = LineDay(Line);
    return Day;
}

// TXMLTag::TextView of the node itself, as a terminated text ("" when it has none).
const char* OwnText(TXMLNode Node) {
    for (TXMLNode Child = Node.first_child(); Child; Child = Child.next_sibling()) {
        if (!IsTextNode(Child))
            continue;
        const char* Value = Child.value();
        if (Value[0] != '\n' && Value[0] != ' ' && Value[0] != '\x81')
            return Value; // the common case, without a look at the whole text
        if (const std::optional<std::string_view> Text = TXMLTag::TextOf(Child))
            return Text->data();
    }
    return "";
}

// The first child of each name the cleaning reads, found in one walk.
struct TEntryParts {
    TXMLNode History, IP32, Unknown, Updated;
};

TEntryParts PartsOf(TXMLNode Node) {
    TEntryParts Parts;
    for (TXMLNode Child = Node.first_child(); Child; Child = Child.next_sibling()) {
        const char* Name = Child.name();
        TXMLNode* Slot = nullptr;
        switch (Name[0]) {
        case 'h':
            Slot = std::strcmp(Name, "history") == 0 ? &Parts.History : nullptr;
            break;
        case 'i':
            Slot = std::strcmp(Name, "ip32") == 0 ? &Parts.IP32 : nullptr;
            break;
        case 'u':
            Slot = std::strcmp(Name, "unknown") == 0   ? &Parts.Unknown
                   : std::strcmp(Name, "updated") == 0 ? &Parts.Updated
                                                       : nullptr;
            break;
        default:
            break;
        }
        if (Slot && !*Slot)
            *Slot = Child;
    }
    return Parts;
}

} // namespace

void Tm_WhoIs_Db::Maintain(TRunContext* StatusBar, bool Reset) {
    if (StatusBar) {
        StatusBar->SetStatusText(Sjis("データベース整理中..."));
        StatusBar->ProcessMessages();
    }
    const bool WasModified = IsModified;
    const std::string CutOff = DayOf(AddDays(Config.DayDbCached, Run.Clock().Now()));
    std::vector<char> Gone(static_cast<std::size_t>(Count()), 0);

    // In level order equal ranges are neighbours: one of each stays.
    if (Reset)
        for (int j = Count() - 1; j >= 1; --j)
            if (GetItem(j)->StartIP == GetItem(j - 1)->StartIP &&
                GetItem(j)->EndIP == GetItem(j - 1)->EndIP &&
                GetRange(GetItem(j)) == GetRange(GetItem(j - 1)))
                Gone[static_cast<std::size_t>(j)] = 1;

    Cleaning = {false, "99999999"};
    TErrRanges ErrRanges(Config.Keys);
    for (const int i : InFileOrder()) {
        if (Gone[static_cast<std::size_t>(i)])
            continue;
        Tm_WhoIs& Entry = *GetItem(i);
        if (ErrRanges.Listed(Entry)) {
            Gone[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        if (Reset || NeedsCleaning(Entry, CutOff, Cleaning.EarliestDay)) {
            MaintainEntry(Entry, Reset, CutOff);
            Cleaning.Changed = true;
        }
        const std::string_view Updated =
            Store.TextView(Entry.Node, "updated").value_or(std::string_view());
        if (Updated < CutOff) // a missing day counts as older
            Gone[static_cast<std::size_t>(i)] = 1;
        else if (Updated < Cleaning.EarliestDay)
            Cleaning.EarliestDay = Updated;
    }
    if (std::find(Gone.begin(), Gone.end(), 1) != Gone.end())
        Cleaning.Changed = true;
    DeleteMarked(Gone);

    IsModified = WasModified; // cleaning alone never makes the file be rewritten
    if (StatusBar)
        StatusBar->SetStatusText({});
}

// The entries' indexes in the order their elements lie in memory (the parser places them
// as the file has them): the cleaning reads every entry's children, and in level order it
// would jump across the whole document for each one. Each entry is cleaned on its own,
// so the order changes nothing else.
std::vector<int> Tm_WhoIs_Db::InFileOrder() const {
    // The places are sorted beside their indexes: a comparison that went through the
    // entries would miss the memory cache as often as the walk it is there to spare.
    std::vector<std::pair<std::uintptr_t, int>> Places;
    Places.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        Places.emplace_back(reinterpret_cast<std::uintptr_t>(GetItem(i)->Node.internal_object()),
                            i);
    std::sort(Places.begin(), Places.end());
    std::vector<int> Order;
    Order.reserve(Places.size());
    for (const auto& Place : Places)
        Order.push_back(Place.second);
    return Order;
}

std::vector<Tm_WhoIs_Db::TEntryTexts> Tm_WhoIs_Db::EntryTexts() const {
    std::vector<TEntryTexts> Texts(static_cast<std::size_t>(Count()));
    for (const int i : InFileOrder()) {
        const TEntryParts Parts = PartsOf(GetItem(i)->Node);
        const auto Text = [](TXMLNode Part) { return std::string_view(Part ? OwnText(Part) : ""); };
        TEntryTexts& Entry = Texts[static_cast<std::size_t>(i)];
        Entry.History = Text(Parts.History);
        if (Entry.History.empty())
            Entry.History = Text(Parts.Updated);
        Entry.IP32 = Text(Parts.IP32);
    }
    return Texts;
}

// Whether MaintainEntry would change anything, read in place: on most loads nothing is
// old, so no entry's texts are copied and split only to find that out.
// Earliest is lowered to each day it compares.
bool Tm_WhoIs_Db::NeedsCleaning(const Tm_WhoIs& Entry, std::string_view CutOff,
                                std::string& Earliest) const {
    const TEntryParts Parts = PartsOf(Entry.Node);
    const auto Text = [](TXMLNode Part) { return Part ? OwnText(Part) : ""; };
    const auto Old = [&Earliest, CutOff](std::string_view Day) {
        if (Day < Earliest)
            Earliest.assign(Day);
        return Day < CutOff;
    };
    const char* Days = Text(Parts.History);
    if (!*Days)
        Days = Text(Parts.Updated);
    if (AnyLineOf(Days, Old))
        return true;
    if (*Text(Parts.Unknown))
        return true;
    const char* Lines = Text(Parts.IP32);
    if (!*Lines)
        return static_cast<bool>(Parts.IP32);
    std::string Day;
    return AnyLineOf(Lines, [&](std::string_view Line) { return Old(LineDayOf(Line, Day)); });
}

void Tm_WhoIs_Db::MaintainEntry(Tm_WhoIs& Entry, bool Reset, const std::string& CutOff) {
    if (Reset) {
        DeletePart(&Entry, TPart::History);
        SetUnknown(&Entry, std::nullopt);
        SetIP32(&Entry, std::nullopt);
    }

    std::vector<std::string> Days = TextToLines(GetHistory(&Entry));
    if (DropOlder(Days, CutOff, [](const std::string& Line) { return Line; }))
        Store.SetText(Entry.Node, LinesToText(Days), "history"); // may leave it empty

    std::vector<std::string> Lines = TextToLines(GetIP32(&Entry));
    const std::vector<std::string> Unknown = TextToLines(GetUnknown(&Entry));
    bool Changed = false;
    if (!Unknown.empty()) {
        for (const std::string& Line : Unknown) {
            std::string_view Name; // a line without "=" has the empty name
            LineName(Line, Name);
            if (IndexOfName(Lines, Name) < 0)
                Lines.push_back(Line);
        }
        Changed = true;
    }
    if (Lines.empty()) {
        if (Store.FindPath(Entry.Node, {"ip32"}))
            SetIP32(&Entry, std::nullopt);
        return;
    }
    if (DropOlder(Lines, CutOff, [](const std::string& Line) { return LineDay(Line); }))
        Changed = true;
    if (Changed) {
        SetIP32(&Entry, LinesToText(Lines));
        SetUnknown(&Entry, std::nullopt);
    }
}

} // namespace quellar
