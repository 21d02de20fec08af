/*
 * Reproduces the address extraction one line at a time as a yardstick for the engine. ReferenceRun
 * cuts the input at its first NUL byte, turns any JIS stretches of each line into Shift_JIS, and
 * feeds the lines in order to TReference. TReference holds the state shared across lines: the
 * count of lines matching the line condition since two empty lines, the current date from the last
 * date match, and whether that date still waits to reach rows. The rows in Rows are then written
 * out as an IP list, one CRLF-ended line each.
 */
#include "tests/tavrine/ReferenceRun.h"

#include "common/JisText.h"
#include "common/LibDate.h"
#include "common/LibStr.h"
#include "tavrine/AddressRules.h"
#include "tavrine/IPListFile.h"
#include "tavrine/InputText.h"
#include "tavrine/LongLineDetail.h"
#include "tavrine/TRegExp.h"

#include <optional>

namespace tavrine {

namespace {

// Space and every control byte count as blank, so an empty line also returns true.
bool NothingButBlanks(std::string_view Line) {
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > 0x20)
            return false;
    return true;
}

class TReference {
public:
    TReference(const TExtractConditions& Conditions, const Tm_Month_List& Months,
               const TClock& Clock, Tt_Data_List& Rows)
        : Conditions(Conditions), Dates(Months, Clock), Rows(Rows), Address(AddressPattern) {
        if (!Conditions.LineCondition.empty())
            LineCondition.emplace(Conditions.LineCondition);
        if (!Conditions.DateCondition.empty())
            DateCondition.emplace(Conditions.DateCondition);
        // Until a date is recognized, the current date is the clock's today in YYYY/MM/DD.
        CurrentDate = FormatDateTime("YYYY/MM/DD", Clock.Now());
    }

    void Line(std::string_view Line) {
        const int Len = JLength(Line);
        // Two or more lines in a row whose JLength is zero reset the level count. Any other line,
        // even one skipped as blank below, ends the run.
        BlankRun = Len == 0 ? BlankRun + 1 : 0;
        if (BlankRun >= 2)
            LevelCount = 0;
        // Blank-only lines stop here, after the blank-run counting, so they count no level, read
        // no date and add no rows.
        if (NothingButBlanks(Line))
            return;
        TRegExpSubject Subject(Line);
        bool Skip = false;
        // A matching line starts a new level and drops any pending date. Level 0 means no limit.
        // With Level 2, the third matching line since the reset has LevelCount 3 and is skipped.
        if (LineCondition) {
            if (!LineCondition->Matches(Subject)) {
                Skip = true;
            } else {
                DatePending = false;
                ++LevelCount;
                Skip = Conditions.Level != 0 && LevelCount > Conditions.Level;
            }
        }
        std::size_t Position = 0, Length = 0;
        // The last date match of the line is read. This is passed over only when the line is
        // skipped and has the same JLength as the line before it.
        if (!(Skip && Len == PrevLength) && DateCondition &&
            DateCondition->LastMatch(Subject, Position, Length)) {
            DatePending = true;
            CurrentDate = Dates.Recognize(Line.substr(Position, Length), CurrentDate);
            Rows.FillDates(CurrentDate);
        }
        // PrevLength follows every non-blank line, whether skipped or not.
        PrevLength = Len;
        if (!Skip)
            Collect(Line);
    }

private:
    // Each address-pattern match that IsIPv4Text accepts and IsIPv6Tail does not becomes a row.
    // Its detail is the whole line, or the cut TLongLineDetail gives when the line exceeds
    // kWholeLineBytes. A pending date stays pending until FillDates returns true.
    void Collect(std::string_view Line) {
        TLongLineDetail Cut(Line);
        TRegExpSubject Subject(Line);
        Address.ForEachMatch(Subject, [&](std::size_t Position, std::size_t Length) {
            if (!IsIPv4Text(Line.substr(Position, Length)) || IsIPv6Tail(Line, Position))
                return;
            const std::string_view Detail =
                Line.size() > kWholeLineBytes ? Cut.Of(Position, Length) : Line;
            Rows.AddRow(Line.substr(Position, Length), {}, Detail);
        });
        if (DatePending && Rows.FillDates(CurrentDate))
            DatePending = false;
    }

    const TExtractConditions& Conditions;
    TDateRecognizer Dates;
    Tt_Data_List& Rows;
    TRegExp Address;
    std::optional<TRegExp> LineCondition;
    std::optional<TRegExp> DateCondition;
    std::string CurrentDate;
    bool DatePending = false;
    int LevelCount = 0;
    int BlankRun = 0;
    int PrevLength = 0;
};

} // namespace

std::string ReferenceRun(std::string_view Input, const TExtractConditions& Conditions,
                         const Tm_Month_List& Months, const TClock& Clock, Tt_Data_List& Rows) {
    Rows.Clear();
    // With no NUL byte, find gives npos and the whole input is kept.
    const std::string_view Text = Input.substr(0, Input.find('\0'));
    TReference Run(Conditions, Months, Clock, Rows);
    std::size_t Pos = 0;
    std::string_view Line;
    std::string Decoded;
    // Decoded is reused for every line. The decoded copy is passed on only when JisStretchesToSjis
    // reports that it changed something.
    while (NextLineOf(Text, Pos, Line)) {
        // A mail body's JIS stretches are read as the Shift_JIS they stand for.
        Decoded.assign(Line);
        Run.Line(JisStretchesToSjis(Decoded) ? std::string_view(Decoded) : Line);
    }
    std::string List;
    // Every row, the last one included, ends with CRLF; no rows gives an empty string.
    for (int i = 0; i < Rows.Count(); ++i) {
        AppendIPListLine(List, Rows[i]);
        List += "\r\n";
    }
    return List;
}

} // namespace tavrine
