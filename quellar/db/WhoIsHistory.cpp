// The days on which a range's addresses were seen, and each address's last day.
#include "common/LibDate.h"
#include "common/LibList.h"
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
    // Every line of Text ends in CR LF, so the address's line is changed in place and a
    // new one appended, without splitting the list: a run checks every address it meets.
    const std::string Text = GetIP32(Entry);
    const bool Sighting = Date > 0;
    const std::string Day = Sighting ? DayOf(Date) : Today();
    std::string_view Line;
    const bool Found = AnyLine(Text, [&](std::string_view Candidate) {
        std::string_view Name;
        if (!LineName(Candidate, Name) || Name != Address)
            return false;
        Line = Candidate;
        return true;
    });
    if (!Found) {
        if (Record)
            SetIP32(Entry, Text + AddressLine(Address, Day, !Sighting) + "\r\n");
        return true;
    }
    const std::string OldDay = LineDay(Line);
    const bool OldMarked = LineMarked(Line);
    std::string NewLine(Line);
    bool Result = false;
    if (Day > OldDay) {
        if (Record)
            NewLine = AddressLine(Address, Day, OldMarked && !Sighting);
        Result = Day < DayOf(AddDays(Config.DayDbIP32, Run.Clock().Now()));
    } else if (Record && Sighting && OldMarked) {
        NewLine = AddressLine(Address, OldDay, false); // the day stays, the mark goes
    }
    if (Record && (NewLine != Line || !Entry)) {
        const auto At = static_cast<std::size_t>(Line.data() - Text.data());
        SetIP32(Entry, std::string(Text).replace(At, Line.size(), NewLine));
    }
    return Result;
}

} // namespace quellar
