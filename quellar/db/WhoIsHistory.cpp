// The days on which a range's addresses were seen, and each address's last day.
#include "common/LibDate.h"
#include "quellar/db/CacheText.h"
#include "quellar/db/UnitModule.h"

namespace quellar {

namespace {

constexpr int kMaxHistoryDays = 100;
constexpr std::string_view kLookupOnly = ",1";

std::string AddressLine(std::string_view Address, std::string_view Day, bool Marked) {
    std::string Line(Address);
    Line.append("=").append(Day);
    if (Marked)
        Line.append(kLookupOnly);
    return Line;
}

} // namespace

void Tm_WhoIs_Db::AddHistory(Tm_WhoIs* Entry, TDateTime Date) {
    const std::string Day = DayOf(Date);
    // A run sees many addresses of one range on one day: most find their day there.
    const std::string_view Stored =
        StoreOf(Entry).TextView(Target(Entry).Node, "history").value_or(std::string_view());
    if (AnyLine(Stored, [&Day](std::string_view Line) { return Line == Day; }))
        return;
    TListString Days;
    for (const std::string& Line : TextToLines(GetHistory(Entry)))
        Days.Add(Line);
    Days.Sort();
    if (Days.BinarySearch(Day) >= 0)
        return;
    Days.Add(Day);
    Days.Sort();
    while (Days.Count() > kMaxHistoryDays)
        Days.Delete(0);
    std::string Text;
    for (int i = 0; i < Days.Count(); ++i)
        Text.append(Days.GetString(i)).append("\r\n");
    StoreOf(Entry).SetText(Target(Entry).Node, Text, "history");
    Touch(Entry);
}

bool Tm_WhoIs_Db::CheckAddress(Tm_WhoIs* Entry, std::string_view Address, bool Record,
                               TDateTime Date) {
    std::vector<std::string> Lines = TextToLines(GetIP32(Entry));
    const bool Sighting = Date > 0;
    const std::string Today = this->Today();
    const std::string Day = Sighting ? DayOf(Date) : Today;
    bool Changed = false;
    bool Result = false;
    const auto Replace = [&](std::string& Line, std::string NewLine) {
        Changed = Changed || Line != NewLine;
        Line = std::move(NewLine);
    };

    const int Found = IndexOfName(Lines, Address);
    if (Found < 0) {
        Result = true;
        if (Record) {
            Lines.push_back(AddressLine(Address, Day, !Sighting));
            Changed = true;
        }
    } else {
        std::string& Line = Lines[static_cast<std::size_t>(Found)];
        const std::string OldDay = LineDay(Line);
        const bool OldMarked = LineMarked(Line);
        if (Day > OldDay) {
            if (Record)
                Replace(Line, AddressLine(Address, Day, OldMarked && !Sighting));
            Result = Day < DayOf(AddDays(Config.DayDbIP32, Run.Clock().Now()));
        } else if (Record && Sighting && OldMarked) {
            Replace(Line, AddressLine(Address, OldDay, false)); // the day stays, the mark goes
        }
    }
    if (Record && (Changed || !Entry))
        SetIP32(Entry, LinesToText(Lines));
    return Result;
}

} // namespace quellar
