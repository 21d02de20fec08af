// One line of an address list as a bulk run reads it: field 0 up to any "/" is the
// address, field 1 (optional) the date the address was seen.
#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellar {

// Why a line was passed over.
enum class TLineSkip { None, NoAddress, OldDate, BadDate };

// The address of a line, and the date the line gives it (Now without a date); false for a
// line passed over: no dotted address, an unreadable date, or a date older than AgeLimit
// days (negative) before today. Address and Date are undefined for such a line; Why (when
// given) tells which it was.
bool ReadListLine(std::string_view Line, int32_t AgeLimit, const TClock& Clock,
                  std::string& Address, TDateTime& Date, TLineSkip* Why = nullptr);

// The same reading for the forms a list usually holds ("a.b.c.d", with "/n" and with
// ",YYYY/MM/DD" and more fields after it) without splitting the line or parsing the date
// twice; nothing for any other line.
std::optional<bool> ReadPlainListLine(std::string_view Line, int32_t AgeLimit, TDateTime Now,
                                      std::string& Address, TDateTime& Date);

// The general reading, CSV rules and the lenient date, for every line.
bool ReadAnyListLine(std::string_view Line, int32_t AgeLimit, const TClock& Clock,
                     std::string& Address, TDateTime& Date, TLineSkip* Why = nullptr);

// The IPv6 address (or block) of a line that ReadListLine passes over because field 0 is
// one; false for any other line.
bool ListLineIPv6(std::string_view Line, std::string& Address);

// The dotted address a line begins with (after an opening quote), as a number; false when
// it begins otherwise. Only a guess at what ReadListLine will read, for fetching ahead.
bool LeadingAddress(std::string_view Line, uint32_t& Number);

} // namespace quellar
