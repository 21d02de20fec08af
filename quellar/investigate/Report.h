// The report: one CSV line per result row, eight quoted fields, Shift_JIS, CR LF.
#pragma once

#include "common/RunContext.h"
#include "quellar/investigate/ResultRows.h"

#include <string>

namespace quellar {

// Replaces FileName (UTF-8) with the report of Rows, written whole or not at all, and
// returns the result code 100. Raises EFileError.
int WriteReport(const std::string& FileName, const Tt_Data_List& Rows, TRunContext& Context);

} // namespace quellar
