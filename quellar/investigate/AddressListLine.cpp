/*
 * Reads one address-list line into an address and a date. ReadListLine first tries a scanner for
 * the common shapes that works in place on the string_view, and falls back to CSV splitting with
 * lenient date parsing. The separate helpers for IPv6 lines and for fetching ahead share the same
 * address scanner.
 */
#include "quellar/investigate/AddressListLine.h"

#include "common/LibCSV.h"
#include "common/LibDate.h"
#include "common/LibStr.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/ReplyText.h"

#include <exception>

namespace quellar {

namespace {

// One to three digits worth at most 255, as IsDottedQuad takes an octet.
bool ScanOctet(std::string_view S, std::size_t& i, int& Value) {
    // At most four digits are taken, so Value stays small and a fourth digit fails the octet.
    // Leading zeros pass: "007" reads as 7, while "256" and "1000" fail.
    Value = 0;
    const std::size_t Start = i;
    for (; i < S.size() && IsAsciiDigit(S[i]) && i - Start < 4; ++i)
        Value = Value * 10 + (S[i] - '0');
    return i > Start && i - Start <= 3 && Value <= 255;
}

// The dotted address at i, as a number; i ends after its last octet.
bool ScanAddress(std::string_view S, std::size_t& i, uint32_t& Number) {
    Number = 0;
    int Value = 0;
    for (int Octet = 0; Octet < 4; ++Octet) {
        // i++ consumes the dot before octets 2 to 4; text after the fourth octet is left to the
        // caller.
        if ((Octet > 0 && (i >= S.size() || S[i++] != '.')) || !ScanOctet(S, i, Value))
            return false;
        // a.b.c.d packs to (a<<24)|(b<<16)|(c<<8)|d, so numeric order follows address order.
        Number = (Number << 8) | static_cast<uint32_t>(Value);
    }
    return true;
}

// The number of the Width digits at i.
bool ScanDigits(std::string_view S, std::size_t i, std::size_t Width, int& Value) {
    Value = 0;
    // There is no bounds check; ScanDate's length test guarantees the Width bytes.
    for (std::size_t End = i + Width; i < End; ++i) {
        if (!IsAsciiDigit(S[i]))
            return false;
        Value = Value * 10 + (S[i] - '0');
    }
    return true;
}

// "YYYY/MM/DD" at i that names a day other than day 0 (which reads back as no date).
bool ScanDate(std::string_view S, std::size_t i, TDateTime& Value) {
    int Y = 0, M = 0, D = 0;
    return S.size() - i >= 10 && S[i + 4] == '/' && S[i + 7] == '/' && ScanDigits(S, i, 4, Y) &&
           ScanDigits(S, i + 5, 2, M) && ScanDigits(S, i + 8, 2, D) &&
           TryEncodeDate(Y, M, D, Value) && Value != 0;
}

// The general reading; Why is set for a line passed over.
bool ReadAnyLine(std::string_view Line, int32_t AgeLimit, const TClock& Clock, std::string& Address,
                 TDateTime& Date, TLineSkip& Why) {
    TCSVList Fields;
    Fields.SetCSVLine(Line);
    const std::string& First = Fields.Field(0);
    // Anything from the first "/" on (a block length) is dropped.
    Address = First.substr(0, First.find('/'));
    if (!IsDottedQuad(Address)) {
        Why = TLineSkip::NoAddress;
        return false;
    }
    const TDateTime Now = Clock.Now();
    // Date stays Now when field 1 yields no day, and such a line is accepted without any age
    // check.
    Date = Now;
    bool Recent = true;
    try {
        const std::string Day = ReformatDateText(Fields.Field(1), "YYYY/MM/DD", "", Clock);
        if (Day.empty())
            return true;
        Date = StrToDateFmt(Day, "YYYY/MM/DD", Clock);
        Recent = AddDays(AgeLimit, Now) <= Date;
    } catch (const std::exception&) {
        Why = TLineSkip::BadDate; // an unreadable date passes the line over
        return false;
    }
    if (!Recent)
        Why = TLineSkip::OldDate;
    return Recent;
}

} // namespace

std::optional<bool> ReadPlainListLine(std::string_view Line, int32_t AgeLimit, TDateTime Now,
                                      std::string& Address, TDateTime& Date) {
    std::size_t i = 0;
    uint32_t Number = 0;
    if (!ScanAddress(Line, i, Number))
        return std::nullopt;
    const std::size_t AddressEnd = i;
    // A "/n" suffix is skipped but not kept in Address; a bare "/" is skipped too.
    if (i < Line.size() && Line[i] == '/')
        for (++i; i < Line.size() && IsAsciiDigit(Line[i]);)
            ++i;
    if (i == Line.size()) {
        Address.assign(Line.substr(0, AddressEnd));
        Date = Now;
        return true;
    }
    TDateTime Day = 0;
    // The date fills i+1 to i+10, so it must end the line or be followed by a comma. Any other
    // shape, quoted fields included, yields nothing and leads to the CSV reading.
    if (Line[i] != ',' || !ScanDate(Line, i + 1, Day) ||
        (i + 11 < Line.size() && Line[i + 11] != ','))
        return std::nullopt;
    Address.assign(Line.substr(0, AddressEnd));
    Date = Day;
    // Address and Date are set even for an old line, which gives false rather than nothing.
    return AddDays(AgeLimit, Now) <= Day;
}

bool ReadAnyListLine(std::string_view Line, int32_t AgeLimit, const TClock& Clock,
                     std::string& Address, TDateTime& Date, TLineSkip* Why) {
    TLineSkip Skip = TLineSkip::None;
    const bool Read = ReadAnyLine(Line, AgeLimit, Clock, Address, Date, Skip);
    if (Why)
        *Why = Skip;
    return Read;
}

bool ReadListLine(std::string_view Line, int32_t AgeLimit, const TClock& Clock,
                  std::string& Address, TDateTime& Date, TLineSkip* Why) {
    if (const std::optional<bool> Plain =
            ReadPlainListLine(Line, AgeLimit, Clock.Now(), Address, Date)) {
        if (Why)
            *Why = *Plain ? TLineSkip::None : TLineSkip::OldDate; // a plain line has a date
        return *Plain;
    }
    return ReadAnyListLine(Line, AgeLimit, Clock, Address, Date, Why);
}

bool ListLineIPv6(std::string_view Line, std::string& Address) {
    TCSVList Fields;
    Fields.SetCSVLine(Line);
    // The check runs on the untrimmed field; only the stored text is trimmed.
    if (!IsIPv6Text(Fields.Field(0)))
        return false;
    Address = TrimBlanks(Fields.Field(0), TBlanks::ControlsAndSpace);
    return true;
}

bool LeadingAddress(std::string_view Line, uint32_t& Number) {
    std::size_t i = Line.starts_with('"') ? 1 : 0;
    return ScanAddress(Line, i, Number);
}

} // namespace quellar
