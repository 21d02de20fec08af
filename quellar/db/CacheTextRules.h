// Small text rules of the cache: range texts, the order of the index, and the
// "name=day[,mark]" lines of the per-address lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellar {

// The first and second part of Range split at "-" (empty when missing).
void SplitRangeText(std::string_view Range, std::string& Start, std::string& End);

// Ordinal byte order of the texts A1+A2 and B1+B2, without joining them: -1, 0 or 1.
int CompareJoined(std::string_view A1, std::string_view A2, std::string_view B1,
                  std::string_view B2);

// The text before the first "=", or nothing when the line has none.
bool LineName(std::string_view Line, std::string_view& Name);
// The text after the first "=", empty when the line has none.
std::string_view LineValue(std::string_view Line);
// The index of the first line whose name is Name, or -1.
int IndexOfName(const std::vector<std::string>& Lines, std::string_view Name);
// Field 0 of the line's value read as comma-separated fields: the day.
std::string LineDay(std::string_view Line);
// Field 1 of the value read as a number is not 0: the lookup-only mark.
bool LineMarked(std::string_view Line);

// The text as lines: every CR, LF or CR LF becomes CR LF, and a last line without a line
// end gets one.
std::string NormalizeLines(std::string_view Text);

} // namespace quellar
