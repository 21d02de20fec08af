// The extraction run of Tavrine: rows found, dates attached, the IP list written.
#pragma once

#include "common/ResultCode.h"
#include "tavrine/ExtractConditions.h"
#include "tavrine/ExtractContext.h"
#include "tavrine/ExtractedRows.h"
#include "tavrine/IPListFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

class Tm_Month_List;

// Walks InputFile (UTF-8 name), fills Rows and writes the IP list to Output. Returns
// the number of TResultCode::Finished; raises EExecSuspend when stopped, and the error of a bad
// pattern, an unreadable input or an unwritable output. No IP list is written unless the run
// completes.
int ExtractAddresses(const std::string& InputFile, const TListOutput& Output,
                     const TExtractConditions& Conditions, const Tm_Month_List& Months,
                     Tt_Data_List& Rows, TExtractContext& Context);

// Puts Text (trimmed of blanks) first in History, removing an entry equal to it without
// regard to letter case, keeping at most 20. An empty Text is not stored. Returns Text.
// Raises ERegExpError, History unchanged, when Text does not compile as a pattern.
std::string UpdateHistory(std::string_view Text, std::vector<std::string>& History);

} // namespace tavrine
