// The IP list: one CSV line per row (address, date, source line), each ended by CR LF.
#pragma once

#include "tavrine/DataList.h"

#include <string>

namespace tavrine {

// Appends the line of one row to Out, without its end.
void AppendIPListLine(std::string& Out, const Tt_Data& Row);

// Writes every row to a new file beside FileName (UTF-8 name) and puts it in place of
// FileName only when all of it was written; on failure FileName is left as it was.
// Raises EFileError when the file cannot be written.
void WriteIPList(const std::string& FileName, const Tt_Data_List& Rows);

} // namespace tavrine
