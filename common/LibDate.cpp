/*
 * Converts between calendar dates and TDateTime values. The whole part of a value counts days,
 * with 1970-01-01 at 25,569, and the fraction is the time of day; only years 1 to 9999 of the
 * proleptic Gregorian calendar have dates. Encoding and decoding go through day counts from 1970,
 * and formatting decodes a value once, then expands runs of letters. A second day numbering, which
 * counts a 29th of February 1900, backs AddDays. Parsing tries a strict form ordered by the
 * format's first date letter; ParseDateText then falls back to reading digit groups from the
 * right, and both fill missing parts from the clock's current date.
 */
#include "common/LibDate.h"

#include "common/CodePage.h"
#include "common/LibList.h"
#include "common/LibStr.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int64_t MSecsPerDay = 86'400'000;
constexpr int64_t UnixEpochDay = 25'569; // 1970-01-01 as a date value

bool IsAsciiDigit(char C) {
    return C >= '0' && C <= '9';
}
char UpperAscii(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

bool IsGregorianLeap(int64_t Y) {
    return Y % 4 == 0 && (Y % 100 != 0 || Y % 400 == 0);
}

int GregorianDaysInMonth(int Y, int M) {
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Lengths[M - 1] + (M == 2 && IsGregorianLeap(Y) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (eras of 400 years).
int64_t DaysFromCivil(int64_t Y, int64_t M, int64_t D) {
    // Years are counted from March, so February's varying length falls last. Worked example:
    // 1970-01-01 gives Y 1969, Era 4, YearOfEra 369, DayOfYear 306 and DayOfEra 135,080, and
    // 584,388 + 135,080 - 719,468 = 0.
    Y -= M <= 2;
    const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t YearOfEra = Y - Era * 400;
    const int64_t DayOfYear = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(int64_t Days, int& Y, int& M, int& D) {
    // This undoes DaysFromCivil: it shifts to a March-based era, finds the year of the era with
    // its leap corrections, then the month from the day of that year. January and February belong
    // to the next calendar year, hence the + (M <= 2).
    Days += 719468;
    const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
    const int64_t DayOfEra = Days - Era * 146097;
    const int64_t YearOfEra =
        (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const int64_t MonthIndex = (5 * DayOfYear + 2) / 153;
    D = static_cast<int>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
    M = static_cast<int>(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
    Y = static_cast<int>(YearOfEra + Era * 400 + (M <= 2));
}

constexpr int64_t FirstDay = -693'593; // 0001-01-01
constexpr int64_t LastDay = 2'958'465; // 9999-12-31

// The day of a date value inside the calendar range.
std::optional<int64_t> DayOf(TDateTime Value) {
    // Non-finite values, and days before 0001-01-01 or after 9999-12-31, have no date. Truncation
    // goes toward zero, so -1.25 falls on day -1.
    if (!std::isfinite(Value))
        return std::nullopt;
    const double Day = std::trunc(Value);
    if (Day < static_cast<double>(FirstDay) || Day > static_cast<double>(LastDay))
        return std::nullopt;
    return static_cast<int64_t>(Day);
}

[[noreturn]] void InvalidDate(std::string_view Text) {
    throw EConvertError("'" + std::string(Text) + Sjis("' は正しい日付ではありません"));
}

struct TCurrentDate {
    int Year = 0, Month = 0, Day = 0;
};

TCurrentDate Today(const TClock& Clock) {
    TCurrentDate Now;
    DecodeDate(Clock.Now(), Now.Year, Now.Month, Now.Day);
    return Now;
}

} // namespace

bool TryEncodeDate(int Y, int M, int D, TDateTime& Value) {
    // On failure Value keeps what it held. For example, 1970-01-01 encodes as 0 + 25,569.
    if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1 || D > GregorianDaysInMonth(Y, M))
        return false;
    Value = static_cast<TDateTime>(DaysFromCivil(Y, M, D) + UnixEpochDay);
    return true;
}

TDateTime EncodeDate(int Y, int M, int D) {
    TDateTime Value = 0;
    if (!TryEncodeDate(Y, M, D, Value)) {
        char Text[48];
        std::snprintf(Text, sizeof Text, "%d/%d/%d", Y, M, D);
        InvalidDate(Text);
    }
    return Value;
}

bool TryEncodeTime(int H, int N, int S, int MS, TDateTime& Value) {
    if (H < 0 || H > 23 || N < 0 || N > 59 || S < 0 || S > 59 || MS < 0 || MS > 999)
        return false;
    // 12:00:00.000 is 43,200,000 ms, which is 0.5 of a day; Value changes only on success.
    const int64_t Milliseconds = ((H * 60LL + N) * 60 + S) * 1000 + MS;
    Value = static_cast<TDateTime>(Milliseconds) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int H, int N, int S, int MS) {
    TDateTime Value = 0;
    if (!TryEncodeTime(H, N, S, MS, Value)) {
        char Text[64];
        std::snprintf(Text, sizeof Text, "%d:%d:%d.%d", H, N, S, MS);
        throw EConvertError("'" + std::string(Text) + Sjis("' は正しい時刻ではありません"));
    }
    return Value;
}

bool DecodeDate(TDateTime Value, int& Y, int& M, int& D) {
    const std::optional<int64_t> Day = DayOf(Value);
    if (!Day) {
        Y = M = D = 0;
        return false;
    }
    CivilFromDays(*Day - UnixEpochDay, Y, M, D);
    return true;
}

void DecodeTime(TDateTime Value, int& H, int& N, int& S, int& MS) {
    int64_t Milliseconds = 0;
    if (std::isfinite(Value)) {
        // The fraction is taken without its sign, so -1.25 reads as 06:00, and non-finite values
        // read as midnight. Rounding to the nearest millisecond is capped at 86,399,999, so a
        // fraction just below 1 gives 23:59:59.999 instead of hour 24.
        const double Fraction = std::fabs(Value - std::trunc(Value));
        Milliseconds = std::min<int64_t>(std::llround(Fraction * MSecsPerDay), MSecsPerDay - 1);
    }
    MS = static_cast<int>(Milliseconds % 1000);
    S = static_cast<int>(Milliseconds / 1000 % 60);
    N = static_cast<int>(Milliseconds / 60'000 % 60);
    H = static_cast<int>(Milliseconds / 3'600'000);
}

TDateTime DateOf(TDateTime Value) {
    const std::optional<int64_t> Day = DayOf(Value);
    // A value outside the calendar range gives 0, not its truncated day.
    return Day ? static_cast<TDateTime>(*Day) : 0;
}

namespace {

// As "%0*d" would print it; dates are formatted per cached lookup, so the usual
// non-negative case skips the formatted-output machinery.
void AppendNumber(std::string& Out, int Value, int Width) {
    char Text[16];
    if (Value < 0) {
        // For a negative number, %0*d counts the minus sign within Width, so -5 at width 2 prints
        // as -5.
        std::snprintf(Text, sizeof Text, "%0*d", Width, Value);
        Out += Text;
        return;
    }
    const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
    const auto Digits = static_cast<int>(Result.ptr - Text);
    // Padding only widens the number: 2024 at width 2 stays 2024.
    if (Digits < Width)
        Out.append(static_cast<std::size_t>(Width - Digits), '0');
    Out.append(Text, Result.ptr);
}

// Length of the run of Letter (either case) at i.
std::size_t RunLength(std::string_view Format, std::size_t i, char Letter) {
    std::size_t n = 0;
    while (i + n < Format.size() && UpperAscii(Format[i + n]) == Letter)
        ++n;
    return n;
}

} // namespace

std::string FormatDateTime(std::string_view Format, TDateTime Value) {
    int Y, M, D, H, N, S, MS;
    // A value outside the calendar range decodes to zeros, so its date fields print as 00.
    DecodeDate(Value, Y, M, D);
    DecodeTime(Value, H, N, S, MS);
    const auto FieldOf = [&](char Letter) {
        switch (Letter) {
        case 'M':
            return M;
        case 'D':
            return D;
        case 'H':
            return H;
        case 'N':
            return N;
        case 'S':
            return S;
        default:
            return -1;
        }
    };
    std::string Out;
    for (std::size_t i = 0; i < Format.size();) {
        const std::size_t Size = static_cast<std::size_t>(CharSize(Format, i));
        // A double-byte character is never a field letter, so its trail byte cannot be taken for
        // one.
        const char Letter = Size == 1 ? UpperAscii(Format[i]) : '\0';
        const std::size_t Run = Size == 1 ? RunLength(Format, i, Letter) : 0;
        // A run of one or two Y letters gives the year modulo 100 in two digits. A longer run
        // gives the full year in at least four digits and is consumed whole. M, D, H, N and S take
        // at most two letters each, so MMM for May prints 055.
        if (Letter == 'Y') {
            AppendNumber(Out, Run <= 2 ? Y % 100 : Y, Run <= 2 ? 2 : 4);
            i += Run;
        } else if (const int Field = FieldOf(Letter); Field >= 0) {
            AppendNumber(Out, Field, Run >= 2 ? 2 : 1);
            i += Run >= 2 ? 2 : 1;
        } else {
            // Everything else, the separators "/" and ":" included, stands as it is.
            Out.append(Format.substr(i, Size));
            i += Size;
        }
    }
    return Out;
}

std::string FormatTimeStamp(TDateTime Value) {
    return FormatDateTime("YYYY/MM/DD HH:NN:SS", Value);
}

int YearOfDate(TDateTime Value) {
    int Y, M, D;
    DecodeDate(Value, Y, M, D);
    return Y;
}

int MonthOfDate(TDateTime Value) {
    int Y, M, D;
    DecodeDate(Value, Y, M, D);
    return M;
}

int DayOfDate(TDateTime Value) {
    int Y, M, D;
    DecodeDate(Value, Y, M, D);
    return D;
}

// Years 0..60 go to 2000..2060, years 61..99 to 1961..1999, and -99..-1 to 1801..1899; every other
// year is kept as it is.
int ExpandTwoDigitYear(int Y) {
    if (Y >= 0 && Y <= 60)
        return Y + 2000;
    if (Y >= 61 && Y <= 99)
        return Y + 1900;
    if (Y >= -99 && Y <= -1)
        return Y + 1900;
    return Y;
}

int IsLeapYear1900(int Y) {
    // 1900 counts as a leap year here, so February 1900 has 29 days, matching day 60 of
    // DayNumberToDate.
    return Y == 1900 || IsGregorianLeap(Y) ? 1 : 0;
}

int DaysInMonthOf(int Y, int M) {
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (M < 1 || M > 12)
        return 0;
    return Lengths[M - 1] + (M == 2 ? IsLeapYear1900(Y) : 0);
}

int32_t DateToDayNumber(TDateTime Value) {
    int Y, M, D;
    DecodeDate(Value, Y, M, D);
    int64_t Days = D;
    if (Y > 1900) {
        // The Gregorian leap years of 1901 .. Y-1, plus 1900 itself.
        const auto Leaps = [](int64_t X) { return X / 4 - X / 100 + X / 400; };
        // Here + 1 is the extra day of 1900 and the Leaps difference counts the Gregorian leap
        // years 1901 .. Y-1. Worked examples: 1900-03-01 gives 1 + 31 + 29 = 61 with no year term,
        // and 1901-01-01 gives 1 + 365 + 1 + 0 = 367, the same as its date value.
        Days += 365LL * (Y - 1900) + 1 + Leaps(Y - 1) - Leaps(1900);
    }
    for (int Month = 1; Month < M; ++Month)
        Days += DaysInMonthOf(Y, Month);
    return static_cast<int32_t>(Days);
}

TDateTime DayNumberToDate(int64_t N) {
    // From 1900-03-01 (day 61) on the day number is the date value itself; before it the
    // count runs one behind, and its day 60, the 29th of February 1900, is no date.
    if (N <= 0 || N == 60 || N > LastDay)
        return 0;
    // Example: N 59 gives 60, the 28th of February 1900, and N 61 gives 61, which is 1900-03-01.
    return static_cast<TDateTime>(N < 60 ? N + 1 : N);
}

TDateTime AddDays(int32_t N, TDateTime Value) {
    // The time of day is dropped; a sum landing on 60, or outside 1 .. LastDay, gives 0.
    return DayNumberToDate(static_cast<int64_t>(N) + DateToDayNumber(Value));
}

namespace {

enum class TDateOrder { YMD, MDY, DMY };

// The order of the first of the letters Y, M and D in Format; year first without any.
TDateOrder DateOrderOf(std::string_view Format) {
    for (std::size_t i = 0; i < Format.size(); i += static_cast<std::size_t>(CharSize(Format, i)))
        switch (UpperAscii(Format[i])) {
        case 'Y':
            return TDateOrder::YMD;
        case 'M':
            return TDateOrder::MDY;
        case 'D':
            return TDateOrder::DMY;
        default:
            break;
        }
    return TDateOrder::YMD;
}

bool HasDayLetter(std::string_view Format) {
    for (std::size_t i = 0; i < Format.size(); i += static_cast<std::size_t>(CharSize(Format, i)))
        if (CharSize(Format, i) == 1 && UpperAscii(Format[i]) == 'D')
            return true;
    return false;
}

struct TDateNumber {
    int Value = 0;
    int Digits = 0;
};

// Blanks, then digits; the value stops growing past any real date field.
bool ScanDateNumber(std::string_view S, std::size_t& i, TDateNumber& Number) {
    i = SkipSpaces(S, i);
    Number = {};
    for (; i < S.size() && IsAsciiDigit(S[i]); ++i, ++Number.Digits)
        Number.Value = std::min(Number.Value * 10 + (S[i] - '0'), 100'000);
    return Number.Digits > 0;
}

bool ScanSeparator(std::string_view S, std::size_t& i) {
    i = SkipSpaces(S, i);
    if (i < S.size() && S[i] == '/') {
        ++i;
        return true;
    }
    return false;
}

std::optional<TDateTime> TryStrToDate(std::string_view Text, std::string_view Format,
                                      const TClock& Clock) {
    TDateNumber Numbers[3];
    int Count = 0;
    std::size_t i = 0;
    // The text must hold two or three numbers joined by slashes, with blanks allowed around each.
    // A single number, a trailing slash, a fourth number or any other text fails.
    if (!ScanDateNumber(Text, i, Numbers[Count++]))
        return std::nullopt;
    while (Count < 3 && ScanSeparator(Text, i))
        if (!ScanDateNumber(Text, i, Numbers[Count++]))
            return std::nullopt;
    i = SkipSpaces(Text, i);
    if (Count < 2 || i != Text.size())
        return std::nullopt;

    const TCurrentDate Now = Today(Clock);
    // Without a year in the text the current one is used. It is marked as four digits so the
    // window below leaves it alone.
    TDateNumber Year{Now.Year, 4};
    int Month = 0, Day = 0;
    const TDateOrder Order = DateOrderOf(Format);
    if (Count == 2) {
        // Two numbers are month and day, swapped only when the format starts with D.
        Month = Numbers[Order == TDateOrder::DMY ? 1 : 0].Value;
        Day = Numbers[Order == TDateOrder::DMY ? 0 : 1].Value;
    } else if (Order == TDateOrder::YMD) {
        Year = Numbers[0], Month = Numbers[1].Value, Day = Numbers[2].Value;
    } else if (Order == TDateOrder::MDY) {
        Month = Numbers[0].Value, Day = Numbers[1].Value, Year = Numbers[2];
    } else {
        Day = Numbers[0].Value, Month = Numbers[1].Value, Year = Numbers[2];
    }
    if (Year.Digits <= 2) {
        // A year of one or two digits falls within the hundred years starting 50 years before the
        // current one. With a current year of 2030 the window starts at 1980, so 85 becomes 1985
        // and 10 becomes 2010; three or more digits are kept as given.
        const int WindowStart = Now.Year - 50;
        Year.Value += WindowStart / 100 * 100;
        if (Year.Value < WindowStart)
            Year.Value += 100;
    }
    TDateTime Value = 0;
    if (!TryEncodeDate(Year.Value, Month, Day, Value))
        return std::nullopt;
    return Value;
}

// A whole token as a 32-bit decimal integer.
int64_t TokenValue(const std::string& Token) {
    std::size_t i = 0;
    // Tokens reach here non-empty. The magnitude may reach 2,147,483,648 only with a minus sign,
    // so -2147483648 is the lowest value accepted. A bare sign, a non-digit, or a larger magnitude
    // raises EConvertError.
    const bool Negative = Token[0] == '-';
    if (Token[0] == '+' || Token[0] == '-')
        ++i;
    if (i == Token.size())
        throw EConvertError("'" + Token + Sjis("' は正しい整数値ではありません"));
    int64_t Value = 0;
    for (; i < Token.size(); ++i) {
        if (!IsAsciiDigit(Token[i]) || (Value = Value * 10 + (Token[i] - '0')) > 2'147'483'648LL)
            throw EConvertError("'" + Token + Sjis("' は正しい整数値ではありません"));
    }
    if (!Negative && Value > 2'147'483'647LL)
        throw EConvertError("'" + Token + Sjis("' は正しい整数値ではありません"));
    return Negative ? -Value : Value;
}

struct TYmd {
    int64_t Y = 0, M = 0, D = 0;
};

// Digit groups read from the right as day, month and year (year and month when Format
// has no day); zeros where nothing was read.
TYmd ReadDigitGroups(std::string_view Text, std::string_view Format) {
    const std::vector<std::string> Tokens = SplitToStringList(Text, "/-. ");
    const std::size_t Count = Tokens.size();
    std::size_t Unread = Count;
    int64_t V = 0;
    // This takes the rightmost unread non-empty token. Once the tokens run out V keeps its
    // remaining digits, so one packed token can feed several fields.
    const auto TakeToken = [&] {
        while (Unread > 0)
            if (const std::string& Token = Tokens[--Unread]; !Token.empty()) {
                V = TokenValue(Token);
                return;
            }
    };
    const auto Expand = [](int64_t Y) { return ExpandTwoDigitYear(static_cast<int>(Y)); };

    TYmd R;
    TakeToken();
    // Worked example: 240507 gives day 7, then month 5 from the remaining 2405, then year 24,
    // which is expanded to 2024 because V is not 0. The text 2024/5/7 gives the same date through
    // three tokens.
    R.D = V % 100;
    V /= 100;
    TakeToken();
    const bool NoDay = !HasDayLetter(Format);
    R.M = V % (NoDay ? 10000 : 100);
    if (NoDay && (Count >= 2 || V != 0))
        R.M = Expand(R.M);
    V /= NoDay ? 10000 : 100;
    TakeToken();
    R.Y = V % 10000;
    if (Count >= 3 || V != 0)
        R.Y = Expand(R.Y);
    if (Count <= 1 && JLength(Text) > 4 && V == 0)
        R.Y = Expand(R.Y); // 00MMDD is a date of 2000
    // Without a day letter the rightmost group is the month and the next one the year. 2024/05
    // reads as M 2024 and D 5, then becomes year 2024, month 5, day 1.
    if (NoDay)
        R = {R.M, R.D, 1};
    return R;
}

TDateTime FallbackDate(std::string_view Text, std::string_view Format, const TClock& Clock) {
    TYmd R = ReadDigitGroups(Text, Format);
    const TCurrentDate Now = Today(Clock);
    // Any part read as 0 is taken from the current date. A day of 99 then stands for the last day
    // of the month, with February 1900 counted as 29 days.
    if (R.Y == 0)
        R.Y = Now.Year;
    if (R.M == 0)
        R.M = Now.Month;
    if (R.D == 0)
        R.D = Now.Day;
    if (R.D == 99)
        R.D = DaysInMonthOf(static_cast<int>(R.Y), static_cast<int>(R.M));
    TDateTime Value = 0;
    if (!TryEncodeDate(static_cast<int>(R.Y), static_cast<int>(R.M), static_cast<int>(R.D), Value))
        InvalidDate(Text);
    return Value;
}

} // namespace

TDateTime StrToDateFmt(std::string_view Text, std::string_view Format, const TClock& Clock) {
    const std::optional<TDateTime> Value = TryStrToDate(Text, Format, Clock);
    if (!Value)
        InvalidDate(Text);
    return *Value;
}

TDateTime ParseDateText(std::string_view Text, std::string_view Format, const TClock& Clock) {
    if (const std::optional<TDateTime> Value = TryStrToDate(Text, Format, Clock))
        return *Value;
    // Text that the strict form rejects is read by digit groups instead, which can still raise
    // EConvertError through TokenValue or InvalidDate.
    return FallbackDate(Text, Format, Clock);
}

std::string ReformatDateText(std::string_view Text, std::string_view Format,
                             std::string_view Default, const TClock& Clock) {
    // Only spaces are trimmed. An empty text and a date value of exactly 0 both give Default,
    // while text that cannot be read raises EConvertError.
    const std::string Trimmed = JTrim(Text, " ");
    if (Trimmed.empty())
        return std::string(Default);
    const TDateTime Value = ParseDateText(Trimmed, Format, Clock);
    return Value != 0 ? FormatDateTime(Format, Value) : std::string(Default);
}
