// Keeping the cache from growing without end: ranges that must not be cached, days and
// addresses older than the keeping period, and ranges whose last reply is that old go.
#include "common/CodePage.h"
#include "common/LibDate.h"
#include "quellar/db/CacheText.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/Keys.h"
#include "quellar/lookup/Parser.h"

namespace quellar {

namespace {

bool ErrRangeListed(const TKeyTables* Keys, std::string_view Range) {
    return Keys && RangeListed(Keys->KeysErrRange, Range);
}

// Removes the lines whose day is below CutOff; true when any went.
template <class DayOfLine>
bool DropOlder(std::vector<std::string>& Lines, const std::string& CutOff, DayOfLine Day) {
    const auto Old =
        std::erase_if(Lines, [&](const std::string& Line) { return Day(Line) < CutOff; });
    return Old > 0;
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
            if (GetRange(GetItem(j)) == GetRange(GetItem(j - 1)))
                Gone[static_cast<std::size_t>(j)] = 1;

    for (int i = Count() - 1; i >= 0; --i) {
        if (Gone[static_cast<std::size_t>(i)])
            continue;
        Tm_WhoIs& Entry = *GetItem(i);
        if (ErrRangeListed(Config.Keys, Entry.StartIP + "-" + Entry.EndIP)) {
            Gone[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        MaintainEntry(Entry, Reset, CutOff);
        if (GetUpdated(&Entry) < CutOff) // a missing day counts as older
            Gone[static_cast<std::size_t>(i)] = 1;
    }
    DeleteMarked(Gone);

    IsModified = WasModified; // cleaning alone never makes the file be rewritten
    if (StatusBar)
        StatusBar->SetStatusText({});
}

void Tm_WhoIs_Db::MaintainEntry(Tm_WhoIs& Entry, bool Reset, const std::string& CutOff) {
    if (Reset) {
        Store.DeletePath(Entry.Node, {"history"});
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
