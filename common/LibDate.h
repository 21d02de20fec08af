// Dates: lenient and strict parsing, formatting and day arithmetic.
//
// A date value (TDateTime) counts days since 1899-12-30, the fraction being the time of
// day; a negative value is read as its day (the integer part) with the absolute value of
// its fraction as the time. Calendar dates run from 0001-01-01 to 9999-12-31 (Gregorian
// rules throughout). A serial day number counts 1900-01-01 as day 1 and takes 1900 as a
// leap year, so it matches the date value from 1900-03-01 on.
//
// "Today" always comes from the clock passed in. Conversion errors are EConvertError.
#pragma once

#include "common/Clock.h"
#include "common/LibConv.h"

#include <cstdint>
#include <string>
#include <string_view>

// Calendar dates and times of day.
bool TryEncodeDate(int Y, int M, int D, TDateTime& Value);
TDateTime EncodeDate(int Y, int M, int D); // EConvertError for a date that does not exist
bool TryEncodeTime(int H, int N, int S, int MS, TDateTime& Value);
TDateTime EncodeTime(int H, int N, int S, int MS); // EConvertError for an impossible time
// False, and all zeros, for a value outside the calendar range (or not finite).
bool DecodeDate(TDateTime Value, int& Y, int& M, int& D);
// The time of day to the nearest millisecond (never 24:00:00.000); zeros when not finite.
void DecodeTime(TDateTime Value, int& H, int& N, int& S, int& MS);
// The date part alone (midnight); 0 for a value outside the calendar range.
TDateTime DateOf(TDateTime Value);

// Format tokens, letter case not significant: "YYYY" (three or more Y: four-digit year),
// "YY" or "Y" (two digits), "MM" month, "DD" day, "HH" hour, "NN" minute, "SS" second,
// each a single letter for no leading zero; "/" the date separator "/", ":" the time
// separator ":". Everything else is copied as it stands, a double-byte character whole.
std::string FormatDateTime(std::string_view Format, TDateTime Value);
// "YYYY/MM/DD HH:NN:SS", the time stamp of log lines.
std::string FormatTimeStamp(TDateTime Value);

int YearOfDate(TDateTime Value);  // 0 outside the calendar range
int MonthOfDate(TDateTime Value); // 1-12; 0 outside the calendar range
int DayOfDate(TDateTime Value);   // 1-31; 0 outside the calendar range

// 0-60 -> 2000-2060, 61-99 -> 1961-1999, -1..-99 -> 1899..1801, others unchanged.
int ExpandTwoDigitYear(int Y);
// 1 for a leap year, counting 1900 as one; else 0.
int IsLeapYear1900(int Y);
// Month length with IsLeapYear1900 for February; 0 for a month outside 1-12.
int DaysInMonthOf(int Y, int M);

// Serial day number of the date part (dates before 1900 are outside its range).
int32_t DateToDayNumber(TDateTime Value);
// Date value of serial day N; 0 when N names no calendar date (N <= 0, day 60).
TDateTime DayNumberToDate(int64_t N);
// The date N days after Value, at midnight; 0 when that is no calendar date.
TDateTime AddDays(int32_t N, TDateTime Value);

// Strict parse: two or three unsigned numbers separated by "/" (blanks allowed around
// each), in the order of the letters Y, M and D in Format ("YYYY/MM/DD" when Format is
// blank). With two numbers the year is the current one; a year written with one or two
// digits falls in the 100 years that begin 50 years before the current year. Raises
// EConvertError unless the date exists.
TDateTime StrToDateFmt(std::string_view Text, std::string_view Format, const TClock& Clock);

// StrToDateFmt, else the lenient reading of digit groups split at "/", "-", "." and
// blank, taken from the right as day, month and year (compact runs such as 20040315
// included); zeros take today's values, day 99 the last day of the month. Raises
// EConvertError when neither gives a date.
TDateTime ParseDateText(std::string_view Text, std::string_view Format, const TClock& Clock);

// Text (trimmed of blanks) parsed by ParseDateText and written with Format; Default for
// a blank Text or a date value of 0. Parse errors pass through.
std::string ReformatDateText(std::string_view Text, std::string_view Format,
                             std::string_view Default, const TClock& Clock);
