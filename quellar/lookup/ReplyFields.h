// Reading fields out of a WHOIS reply through the key tables.
//
// The first line (from the top) that a usable row matches gives the value; within one
// line the earlier row wins. The tables are only read: a scan that is to be resumed keeps
// its place in a TKeyScan of its own, so scans of one table may interleave freely.
#pragma once

#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyText.h"

#include <string>
#include <string_view>
#include <vector>

namespace quellar {

// Where a scan of a reply stands: the line at which a resumed scan continues. Every scanned
// line moves it on by one before the line is examined, so after a match it names the line
// after the match.
struct TKeyScan {
    int Line = 0;
};

// The value of the first matching line, or empty text. Resume continues at Scan.Line (0
// when negative); otherwise the scan starts at line 0. Row, when given, receives the index
// of the last row tried (the matched one after a match), or -1 when no row was tried.
std::string FindKeyValue(const Tm_Key_List& Table, std::string_view Reply, TKeyScan& Scan,
                         bool Resume, int* Row = nullptr);
std::string FindKeyValue(const Tm_Key_List& Table, const TMappedReply& Reply, TKeyScan& Scan,
                         bool Resume, int* Row = nullptr);
// A scan from line 0 that no one resumes.
std::string FindKeyValue(const Tm_Key_List& Table, std::string_view Reply, int* Row = nullptr);
std::string FindKeyValue(const Tm_Key_List& Table, const TMappedReply& Reply, int* Row = nullptr);

// Every value of a reply as the callers' loop gathers them: one scan, then resumed scans
// until a value comes out empty, each distinct value once, in order. Scan ends where the
// last of those scans stopped.
std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, std::string_view Reply,
                                          TKeyScan& Scan);
std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, std::string_view Reply);
std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, const TMappedReply& Reply,
                                          TKeyScan& Scan);
std::vector<std::string> CollectKeyValues(const Tm_Key_List& Table, const TMappedReply& Reply);

// FindKeyValue gives a non-empty value. PairsOnly leaves out the rows whose Key or Value
// is empty.
bool KeyFound(const Tm_Key_List& Table, std::string_view Text, bool PairsOnly);
bool KeyFound(const Tm_Key_List& Table, const TMappedReply& Text, bool PairsOnly);

// The folded Text begins with a row's Key; Row receives the index of the last row tried.
bool KeyStartsWith(const Tm_Key_List& Table, std::string_view Text, int* Row = nullptr);

// A row's Key, normalised, is the canonical range Range (start "-" end).
bool RangeListed(const Tm_Key_List& Table, std::string_view Range);

// The range text after the first KeysRange key that the line holds, blanks removed and
// folded; empty when the line holds none.
std::string RangeFromKeyedLine(const Tm_Key_List& KeysRange, std::string_view Line);

// The line, blanks removed and folded, when it is an address, range or CIDR block.
std::string RangeFromBareLine(std::string_view Line);

// The distinct canonical ranges of the reply, each followed by CR LF. Keyed lines only;
// bare lines only when there are no keyed ones.
std::string ExtractRanges(const Tm_Key_List& KeysRange, std::string_view Reply);
std::string ExtractRanges(const Tm_Key_List& KeysRange, const TMappedReply& Reply);

} // namespace quellar
