// The days on which a range's addresses were seen, and each address's last day.
#include "common/LibDate.h"
#include "common/LibList.h"
#include "quellar/db/CacheTextRules.h"
#include "quellar/db/UnitModule.h"

#include <algorithm>
#include <vector>

namespace quellar {

namespace {

constexpr std::size_t kMaxHistoryDays = 100;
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
    const std::string_view Stored = PartText(Entry, TPart::History);
    if (AnyLine(Stored, [&Day](std::string_view Line) { return Line == Day; }))
        return;
    // The others add it to the stored lines, read in place until the new text is made.
    std::vector<std::string_view> Days;
    AnyLine(HistoryView(Entry), [&Days](std::string_view Line) {
        Days.push_back(Line);
        return false;
    });
    std::sort(Days.begin(), Days.end());
    const auto At = std::lower_bound(Days.begin(), Days.end(), std::string_view(Day));
    if (At != Days.end() && *At == Day)
        return;
    Days.insert(At, Day);
    const TTold Told(*this, TCacheChange::History, Entry, {}, Date);
    const std::size_t Dropped = Days.size() > kMaxHistoryDays ? Days.size() - kMaxHistoryDays : 0;
    std::string Text;
    for (std::size_t i = Dropped; i < Days.size(); ++i)
        Text.append(Days[i]).append("\r\n");
    SetPartText(Entry, TPart::History, Text);
    Touch(Entry);
}

namespace {

// The first line of Text whose name is Address; false when there is none.
bool FindAddressLine(std::string_view Text, std::string_view Address, std::string_view& Line) {
    return AnyLine(Text, [&](std::string_view Candidate) {
        std::string_view Name;
        if (!LineName(Candidate, Name) || Name != Address)
            return false;
        Line = Candidate;
        return true;
    });
}

} // namespace

bool Tm_WhoIs_Db::CheckAddress(Tm_WhoIs* Entry, std::string_view Address, bool Record,
                               TDateTime Date) {
    // Read where the store keeps it: a run checks every address it meets, and most checks
    // change nothing or add one line.
    const std::string_view Stored = IP32View(Entry);
    const bool Sighting = Date > 0;
    const std::string Day = Sighting ? DayOf(Date) : Today();
    std::string_view Line;
    if (!FindAddressLine(Stored, Address, Line)) {
        if (Record) {
            const TTold Told(*this, TCacheChange::Recorded, Entry, Address, Date);
            std::string Text = NormalizeLines(Stored);
            Text.append(AddressLine(Address, Day, !Sighting)).append("\r\n");
            SetIP32(Entry, Text);
        }
        return true;
    }
    const std::string OldDay = LineDay(Line);
    const bool OldMarked = LineMarked(Line);
    std::string NewLine(Line);
    bool Result = false;
    if (Day > OldDay) {
        if (Record)
            NewLine = AddressLine(Address, Day, OldMarked && !Sighting);
        Result = Day < DayFromToday(Config.DayDbIP32);
    } else if (Record && Sighting && OldMarked) {
        NewLine = AddressLine(Address, OldDay, false); // the day stays, the mark goes
    }
    if (Record && (NewLine != Line || !Entry)) {
        const TTold Told(*this, TCacheChange::Recorded, Entry, Address, Date);
        // Every line of the text ends in CR LF, so the line is changed in place.
        std::string Text = NormalizeLines(Stored);
        FindAddressLine(Text, Address, Line); // the same line: normalising keeps the lines
        const auto At = static_cast<std::size_t>(Line.data() - Text.data());
        SetIP32(Entry, Text.replace(At, Line.size(), NewLine));
    }
    return Result;
}

} // namespace quellar
