// The result rows of a bulk investigation: one per address looked up, as the list view
// and the report show them.
#pragma once

#include "common/Clock.h"
#include "common/LibList.h"
#include "common/RunContext.h"
#include "quellar/db/UnitModule.h"
#include "quellar/lookup/KeyTables.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellar {

// One row. Its eight texts lie back to back in one string, in the report's order: a run
// keeps 100 000 rows, and one string keeps each row small and its allocations few.
struct Tt_Data {
    enum TField : std::size_t {
        kDate,
        kAddress,
        kRange,
        kNetName,
        kOrgName,
        kCountry,
        kServer,
        kMailTo,
        kFields
    };

    const Tm_WhoIs* CacheEntry = nullptr; // null: the cache's dummy entry; not owned
    // The entry is gone (another cache was opened, or the cleaning removed it): only the
    // row's own texts are left to show, and CacheEntry is null.
    bool EntryGone = false;

    std::string_view Text(TField Field) const;
    // Replaces one text; the others stay.
    void SetText(TField Field, std::string_view Value);
    // Room for texts of Size bytes in all, before they are set.
    void Reserve(std::size_t Size) { Texts.reserve(Size); }

    std::string_view DateText() const { return Text(kDate); }   // "YYYY/MM/DD"
    std::string_view Address() const { return Text(kAddress); } // as read from the line
    std::string_view Range() const { return Text(kRange); }
    std::string_view NetName() const { return Text(kNetName); }
    std::string_view OrgName() const { return Text(kOrgName); }
    std::string_view Country() const { return Text(kCountry); }
    // "(Db)" after the host when the cache answered.
    std::string_view Server() const { return Text(kServer); }
    // The distinct notification addresses, comma-separated.
    std::string_view MailTo() const { return Text(kMailTo); }

private:
    std::string Texts;
    std::array<std::uint32_t, kFields> Ends{}; // where each text ends in Texts
};

// What a run asks of the program that shows its rows (window, command line, test).
class TResultView {
public:
    virtual ~TResultView() = default;
    // Rows the view shows, and bringing it up to Count rows (the view then shows the last
    // row and repaints).
    virtual int ViewItemCount() const { return 0; }
    virtual void SetViewItemCount(int /*Count*/) {}
    // A row was made (the command line prints it at once).
    virtual void RowAdded(const Tt_Data& /*Row*/) {}
};

class Tt_Data_List : public TListObject<Tt_Data> {
public:
    // A new row for Entry of Cache, read with the key tables; Date is the row's date.
    Tt_Data& AddRow(const Tm_WhoIs_Db& Cache, const TKeyTables& Keys, const Tm_WhoIs* Entry,
                    std::string_view Address, TDateTime Date);
    // Brings the view up to every row and lets pending events run. Unless Force, acts only
    // when the row count is a multiple of 100. True when the view changed.
    bool RefreshView(TResultView& View, TRunContext& Context, bool Force) const;

private:
    TDateTime DateMemoDate = 0;
    std::string MailTo;   // the row being made's, kept for its storage
    std::string DateMemo; // DateText of DateMemoDate; empty: none yet
};

// The report line of a row: the eight fields, each quoted, without its end.
std::string ReportLine(const Tt_Data& Row);

// What follows the server of a row that no server answered: "(応答なし)" (Shift_JIS).
const std::string& UnansweredMark();

// The server host of a row, without the "(Db)" of a cached answer or the unanswered mark.
std::string RowHost(const Tt_Data& Row);
// What shows a row whose entry is gone: the server and range lines as an entry's text
// has them, an empty line, then the row's other texts; lines end in CR LF (Shift_JIS).
std::string GoneRowText(const Tt_Data& Row);

} // namespace quellar
