// The commands of quellar-cli, each on the workspace the program opened for it.
#pragma once

#include "quellar/cli/CliContext.h"
#include "quellar/cli/Options.h"
#include "quellar/investigate/Workspace.h"

#include <cstdio>
#include <string>

namespace quellar {

// "lookup": the window's single search; the answer goes to Out (UTF-8).
int Lookup(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
           std::FILE* Out);

// "investigate": the bulk investigation; each row goes to Out as it is made, the summary
// to Err. Raises as the run does, after the report (when asked) holds the rows so far.
int Investigate(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
                std::FILE* Out, std::FILE* Err);

// The name a command writes an output file under: "-" is standard output. Its name leads
// to the open descriptor, which the file replacement writes directly; it is never
// remembered as a file name.
inline std::string OutputName(const std::string& Name) {
    return Name == "-" ? "/dev/stdout" : Name;
}

// "db import FILE" and "db export FILE" (Operand and DbFile): a cache file into the
// shared cache, or the shared cache out as one ("-": Out).
int DbTransfer(const TQuellarOptions& Options, TWorkspace& Workspace, std::FILE* Out);

// "blacklist": the blacklist of the whole cache, to the file given or the setting's.
int Blacklist(const TQuellarOptions& Options, TWorkspace& Workspace);

} // namespace quellar
