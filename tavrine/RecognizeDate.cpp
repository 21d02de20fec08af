/*
 * Finds the last day-month-year group in a text and turns it into a zero-padded "YYYY/MM/DD" date,
 * or keeps the current date. The group's three tokens are joined with slashes, a month name
 * becomes its number through the sorted month list, and the date is parsed year-first or day-first
 * depending on which token is above YearAbove. A parsed date is kept only if it is no later than
 * today plus DaysAhead and, when today is past the current date, no earlier than the current date
 * minus DaysBack. Both caches are direct-mapped by a text hash and are emptied by CheckDay
 * whenever ReadClock sees a new day.
 */
#include "tavrine/RecognizeDate.h"

#include "common/LibConv.h"
#include "common/LibDate.h"
#include "common/LibStr.h"
#include "common/TextHash.h"

#include <cmath>

namespace tavrine {

namespace {

// Fixed widths with the year first make plain string comparison follow date order, which Plausible
// relies on.
constexpr std::string_view DateFormat = "YYYY/MM/DD";
// A power of two, so the mask in SlotOf acts as a modulo. BoundSlots divides it, so masking that
// slot again keeps it in range.
constexpr std::size_t ParsedSlots = 1024;
constexpr std::size_t BoundSlots = 256;

std::size_t SlotOf(std::string_view Text) {
    return TextHash(Text) & (ParsedSlots - 1);
}

} // namespace

Tm_Month_List::Tm_Month_List() {
    static constexpr const char* Names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) {
        // Two digits for every month: index 11 gives '0'+12/10 and '0'+12%10, which is "12".
        const char Number[3] = {static_cast<char>('0' + (i + 1) / 10),
                                static_cast<char>('0' + (i + 1) % 10), 0};
        NewItem(Tm_Month{Names[i], Number});
    }
    // The callback swaps the two items and reports true only when A's name sorts after B's.
    // BinarySearch in MonthNumber needs this name order.
    Sort([this](int A, int B) {
        if ((*this)[A].Name.compare((*this)[B].Name) <= 0)
            return false;
        Exchange(A, B);
        return true;
    });
}

std::string Tm_Month_List::MonthNumber(std::string_view Text) const {
    // Half-width lower case lets full-width or capitalised names find "jan". A numeric month such
    // as "01" finds nothing and comes back as it is.
    const std::string Key = MapString(Text, mfHalfWidth | mfLowerCase);
    const int Index = BinarySearch(
        Key, [this](int I, const std::string& K) { return (*this)[I].Name.compare(K); });
    return Index >= 0 ? (*this)[Index].Number : std::string(Text);
}

TDateRecognizer::TDateRecognizer(const Tm_Month_List& Months, const TClock& Clock)
    : Months(Months), Clock(Clock), Group(GroupPattern) {}

std::string TDateRecognizer::Recognize(std::string_view MatchText, std::string_view CurrentDate) {
    std::size_t Position = 0, Length = 0;
    if (!LastGroup(Group, MatchText, Position, Length))
        return std::string(CurrentDate);
    ReadClock();
    return RecognizeGroup(MatchText.substr(Position, Length), CurrentDate);
}

bool TDateRecognizer::LastGroup(TRegExp& Group, std::string_view MatchText, std::size_t& Position,
                                std::size_t& Length) {
    TRegExpSubject Subject(MatchText);
    try {
        return Group.LastMatch(Subject, Position, Length);
    } catch (const ERegExpError&) {
        return false; // a date that cannot be read leaves the current date in place
    }
}

void TDateRecognizer::ReadClock() {
    const TDateTime Now = Clock.Now();
    CheckDay(Now >= 0 ? std::floor(Now) : DateOf(Now));
}

std::string TDateRecognizer::RecognizeGroup(std::string_view GroupText,
                                            std::string_view CurrentDate) {
    const std::string& Date = ParsedGroup(GroupText);
    if (Date.empty())
        return std::string(CurrentDate);
    return Plausible(Date, CurrentDate);
}

const std::string& TDateRecognizer::ParsedGroup(std::string_view GroupText) {
    // CachedDay starts at -1, so the first ReadClock always runs CheckDay, which sizes Parsed and
    // Earliest.
    if (Parsed.empty())
        ReadClock();
    TParsedSlot& Slot = Parsed[SlotOf(GroupText)];
    // Two groups can share a slot, so the stored text is compared and a different group overwrites
    // the slot.
    if (!Slot.Used || Slot.Group != GroupText) {
        Slot.Used = true;
        Slot.Group.assign(GroupText);
        Slot.Date = ParseGroup(GroupText);
    }
    return Slot.Date;
}

std::string TDateRecognizer::ParseGroup(std::string_view GroupText) const {
    std::string Accum;
    enum { NoOrder, YearFirst, DayFirst } Order = NoOrder;
    int Number = 0;
    for (const std::string& Token : SplitToStringList(GroupText, " /-")) {
        // Repeated separators leave empty tokens, which are skipped so the numbering stays 1 to 3.
        if (Token.empty())
            continue;
        ++Number;
        if (Number > 1)
            Accum += '/';
        Accum += Number == 2 ? Months.MonthNumber(Token) : Token;
        // Only the first token above YearAbove decides the order. When neither the first nor the
        // third token is above it, there is no date.
        if (StrToIntLoose(Token) > YearAbove && Order == NoOrder) {
            if (Number == 1)
                Order = YearFirst;
            else if (Number == 3)
                Order = DayFirst;
        }
    }
    if (Order == NoOrder)
        return {};
    try {
        return FormatDateTime(
            DateFormat,
            ParseDateText(Accum, Order == YearFirst ? "YYYY/MM/DD" : "DD/MM/YYYY", Clock));
    } catch (const EConvertError&) {
        return {};
    }
}

void TDateRecognizer::CheckDay(TDateTime Today) {
    if (Today == CachedDay)
        return;
    CachedDay = Today;
    Parsed.assign(ParsedSlots, TParsedSlot{}); // two-digit years and missing parts depend on today
    Earliest.assign(BoundSlots, TBoundSlot{});
    // The upper bound does not depend on the current date, so it is kept once per day.
    Latest = FormatDateTime(DateFormat, AddDays(DaysAhead, Today));
}

const std::string& TDateRecognizer::EarliestFor(std::string_view CurrentDate) {
    TBoundSlot& Slot = Earliest[SlotOf(CurrentDate) & (BoundSlots - 1)];
    if (Slot.Used && Slot.Current == CurrentDate)
        return Slot.Bound;
    Slot.Used = true;
    Slot.Current.assign(CurrentDate);
    Slot.Bound.clear();
    try {
        const TDateTime Current = StrToDateFmt(CurrentDate, DateFormat, Clock);
        // A lower bound exists only when today is later than the current date. It sits DaysBack
        // days before that current date.
        if (CachedDay > Current)
            Slot.Bound = FormatDateTime(DateFormat, AddDays(-DaysBack, Current));
    } catch (const EConvertError&) {
        // A current date that is no date sets no lower bound.
    }
    return Slot.Bound;
}

std::string TDateRecognizer::Plausible(std::string_view Candidate, std::string_view CurrentDate) {
    if (Latest.empty())
        ReadClock();
    if (Candidate > Latest)
        return std::string(CurrentDate);
    if (Candidate >= CurrentDate)
        return std::string(Candidate); // not earlier than the current date: no lower bound
    const std::string& Bound = EarliestFor(CurrentDate);
    if (!Bound.empty() && Candidate < Bound)
        return std::string(CurrentDate);
    return std::string(Candidate);
}

std::string RecognizeDate(std::string_view MatchText, std::string_view CurrentDate,
                          const Tm_Month_List& Months, const TClock& Clock) {
    // A new recognizer starts with empty caches, so each call compiles the pattern and reads the
    // clock again.
    return TDateRecognizer(Months, Clock).Recognize(MatchText, CurrentDate);
}

} // namespace tavrine
