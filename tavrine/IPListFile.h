// The IP list: one CSV line per row (address, date, source line), each ended by CR LF.
#pragma once

#include "common/RunContext.h"
#include "tavrine/ExtractedRows.h"

#include <string>
#include <utility>

namespace tavrine {

// Where the IP list goes: a file, or the program's standard output (the command line's
// "-").
struct TListOutput {
    // Not explicit: every caller but the command line names a file (UTF-8).
    TListOutput(std::string FileName) : FileName(std::move(FileName)) {}
    static TListOutput StandardOutput();

    std::string FileName;
    bool ToStandardOutput = false;
};

// Appends the line of one row to Out, without its end.
void AppendIPListLine(std::string& Out, const Tt_Data& Row);

// The file Output names: standard output's own name for "-".
std::string OutputFileName(const TListOutput& Output);

// Writes every row to Output. A file is replaced only when all of it was written, and is
// left as it was on failure or a stop (FileReplace.h); standard output gets the bytes as
// they come. Raises EFileError when the list cannot be written, EExecSuspend when Context
// asks to stop before it is done.
void WriteIPList(const TListOutput& Output, const Tt_Data_List& Rows, const TRunContext& Context);

} // namespace tavrine
