// The extraction run as it is written down: line by line (JIS stretches read as
// Shift_JIS), every pattern searched in each line alone, every date read when its line
// comes, nothing done ahead or apart. The
// engine's run, which does its work block by block on several threads, must give the
// same rows and the same list for every input.
#pragma once

#include "common/Clock.h"
#include "tavrine/ExtractConditions.h"
#include "tavrine/ExtractedRows.h"
#include "tavrine/RecognizeDate.h"

#include <string>
#include <string_view>

namespace tavrine {

// Runs over Input (the bytes of a file) and fills Rows; returns the bytes of the IP
// list. Raises ERegExpError when a search the run needs runs out of its limits.
std::string ReferenceRun(std::string_view Input, const TExtractConditions& Conditions,
                         const Tm_Month_List& Months, const TClock& Clock, Tt_Data_List& Rows);

} // namespace tavrine
