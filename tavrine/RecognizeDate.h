// Dates in text: a day-month-year group (15 Jan 2004, 2004/01/15, 15-01-2004) turned into
// "YYYY/MM/DD" and accepted only when it is plausible for the run's current date.
#pragma once

#include "common/Clock.h"
#include "common/LibList.h"
#include "tavrine/TRegExp.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

struct Tm_Month {
    std::string Name;   // "jan" .. "dec"
    std::string Number; // "01" .. "12"
};

class Tm_Month_List : public TListObject<Tm_Month> {
public:
    // The twelve English month abbreviations, sorted by name.
    Tm_Month_List();
    // The number of the month named Text (any width and case), else Text unchanged.
    std::string MonthNumber(std::string_view Text) const;
};

// Holds the compiled date-group pattern for a run.
class TDateRecognizer {
public:
    static constexpr std::string_view GroupPattern =
        "[0-9]+[ /-](Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|[0-9]+)[ /-][0-9]+";
    static constexpr int YearAbove = 2000;
    static constexpr int DaysAhead = 14;
    static constexpr int DaysBack = 60;

    TDateRecognizer(const Tm_Month_List& Months, const TClock& Clock);

    // The date of the last group in MatchText, or CurrentDate when there is none or it is
    // not plausible. Never raises for a bad date.
    std::string Recognize(std::string_view MatchText, std::string_view CurrentDate);

    // The last date group in MatchText, found with Group (a TRegExp of GroupPattern, so
    // that each thread can search with its own); false when there is none.
    static bool LastGroup(TRegExp& Group, std::string_view MatchText, std::size_t& Position,
                          std::size_t& Length);
    // Recognize for a group already found, with today as the last ReadClock saw it: a
    // run reads the clock now and then rather than for every date line.
    void ReadClock();
    // Today as the last ReadClock saw it.
    TDateTime Today() const { return CachedDay; }
    std::string RecognizeGroup(std::string_view GroupText, std::string_view CurrentDate);
    // RecognizeGroup in two steps, so that the first can run apart from the run's walk:
    // the date a group names as "YYYY/MM/DD", or empty when it names none (valid until
    // the next call); then that date checked against the current date.
    const std::string& ParsedGroup(std::string_view GroupText);
    std::string Plausible(std::string_view Candidate, std::string_view CurrentDate);

private:
    // The date of one group as "YYYY/MM/DD", or empty when it gives none.
    std::string ParseGroup(std::string_view GroupText) const;
    const std::string& EarliestFor(std::string_view CurrentDate);
    // Forgets what depended on the previous day.
    void CheckDay(TDateTime Today);

    const Tm_Month_List& Months;
    const TClock& Clock;
    TRegExp Group;
    // Logs repeat the same few dates: groups already parsed, and the bounds of the
    // window, for the day they were worked out on.
    TDateTime CachedDay = -1;
    struct TParsedSlot {
        bool Used = false;
        std::string Group; // the text of the date group
        std::string Date;  // what ParseGroup made of it
    };
    std::vector<TParsedSlot> Parsed; // direct-mapped by a hash of the group text
    std::string Latest;              // today + DaysAhead
    // The earliest date accepted for a current date, empty when there is no bound;
    // direct-mapped by a hash of the current date.
    struct TBoundSlot {
        bool Used = false;
        std::string Current;
        std::string Bound;
    };
    std::vector<TBoundSlot> Earliest;
};

// The simple form, compiling the date-group pattern for this one call.
std::string RecognizeDate(std::string_view MatchText, std::string_view CurrentDate,
                          const Tm_Month_List& Months, const TClock& Clock);

} // namespace tavrine
