// What the cache does for a shared cache kept on a database server: it is refilled for
// each lookup and tells the server's side what the lookup changed.
#include "quellar/db/CacheTextRules.h"
#include "quellar/db/UnitModule.h"
#include "quellar/db/XMLWriter.h"

#include <map>
#include <set>

namespace quellar {

// Backend hears of a change only while Telling is zero, and every construction raises Telling, so
// a change made under an outer TTold is not reported on its own.
Tm_WhoIs_Db::TTold::TTold(Tm_WhoIs_Db& Db, TCacheChange::TKind Kind, const Tm_WhoIs* Entry,
                          std::string_view Text, TDateTime Date)
    : Db(Db) {
    if (Db.Backend && Entry && Db.Telling == 0)
        Db.Backend->Changed({Kind, GetRange(Entry), std::string(Text), Date});
    ++Db.Telling;
}

// The index is rebuilt from the new document; text loaded this way counts as unmodified, so it is
// not written back. A parse error throws before the index is touched.
void Tm_WhoIs_Db::ReplaceContents(std::string_view Text) {
    Store.LoadFromText(Text);
    BuildIndex(nullptr);
    IsModified = false;
}

void Tm_WhoIs_Db::Adopt(const Tm_WhoIs_Db& Other) {
    // Returning early keeps an empty Other from creating a root element here.
    if (Other.Count() == 0)
        return;
    const TXMLNode Root = Store.ForceRoot();
    for (int i = 0; i < Other.Count(); ++i)
        IndexChild(Store.ImportNode(Root, Other.GetItem(i)->Node));
    // Imported entries sit at the end of the list, so a sort is needed; it also recomputes the
    // covers.
    SortByLevel();
}

namespace {

class TElementSink : public TXMLSink {
public:
    void Write(std::string_view Bytes) override { Text.append(Bytes); }
    std::string Text;
};

} // namespace

std::string Tm_WhoIs_Db::ElementText(const Tm_WhoIs& Entry) const {
    TElementSink Sink;
    WriteXMLNode(Entry.Node, Sink);
    return std::move(Sink.Text);
}

namespace {

constexpr std::size_t kMostHistoryDays = 100;

// Splits at CR or LF and skips empty pieces, so "a\r\nb" gives "a" and "b", not an empty line
// between them.
std::vector<std::string_view> SplitLines(std::string_view Text) {
    std::vector<std::string_view> Lines;
    while (!Text.empty()) {
        const std::size_t End = Text.find_first_of("\r\n");
        if (End == std::string_view::npos) {
            Lines.push_back(Text);
            break;
        }
        if (End > 0)
            Lines.push_back(Text.substr(0, End));
        Text.remove_prefix(End + 1);
    }
    return Lines;
}

struct TAddressDay {
    std::string Day;
    bool Marked = false;
};

} // namespace

// The newer side's info, whois and updated replace this entry's, histories are united, and each
// address keeps its latest day. Parts are rewritten only when their rebuilt text differs.
void Tm_WhoIs_Db::MergeEntry(Tm_WhoIs& Into, const Tm_WhoIs_Db& Other, const Tm_WhoIs& From) {
    if (Other.GetUpdated(&From) > GetUpdated(&Into)) {
        SetPartText(&Into, TPart::Info, Other.PartText(&From, TPart::Info));
        SetPartText(&Into, TPart::Whois, Other.PartText(&From, TPart::Whois));
        SetPartText(&Into, TPart::Updated, Other.PartText(&From, TPart::Updated));
    }
    std::set<std::string> Days;
    for (const std::string_view Day : SplitLines(HistoryView(&Into)))
        Days.emplace(Day);
    for (const std::string_view Day : SplitLines(Other.HistoryView(&From)))
        Days.emplace(Day);
    // The set is sorted ascending, so the lowest day texts are dropped first until 100 remain.
    while (Days.size() > kMostHistoryDays)
        Days.erase(Days.begin());
    std::string History;
    for (const std::string& Day : Days)
        History.append(Day).append("\r\n");
    if (History != HistoryView(&Into))
        SetPartText(&Into, TPart::History, History);

    std::map<std::string, TAddressDay> Seen;
    std::vector<std::string> Order;
    const auto Take = [&](std::string_view Line) {
        std::string_view Name;
        // Lines without a name are not carried over.
        if (!LineName(Line, Name))
            return;
        const TAddressDay Now{LineDay(Line), LineMarked(Line)};
        const auto [At, New] = Seen.try_emplace(std::string(Name), Now);
        if (New)
            Order.emplace_back(Name);
        else if (Now.Day > At->second.Day)
            At->second = Now;
        else if (Now.Day == At->second.Day)
            At->second.Marked = At->second.Marked && Now.Marked;
    };
    for (const std::string_view Line : SplitLines(IP32View(&Into)))
        Take(Line);
    for (const std::string_view Line : SplitLines(Other.IP32View(&From)))
        Take(Line);
    std::string Lines;
    for (const std::string& Name : Order) {
        const TAddressDay& Last = Seen[Name];
        Lines.append(Name)
            .append("=")
            .append(Last.Day)
            .append(Last.Marked ? ",1" : "")
            .append("\r\n");
    }
    // Compared with the stored lines in normalized form, so a merge that changes nothing sets
    // nothing.
    if (Lines != NormalizeLines(IP32View(&Into)))
        SetIP32(&Into, Lines);
}

} // namespace quellar
