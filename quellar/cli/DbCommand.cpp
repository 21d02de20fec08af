// "db import" and "db export": a cache file into the shared cache, and the shared cache
// out as a cache file.
#include "common/CodePage.h"
#include "common/cli/CommandLine.h"
#include "common/cli/ExitCodes.h"
#include "quellar/cli/Commands.h"

namespace quellar {

int DbTransfer(const TQuellarOptions& Options, TWorkspace& Workspace, std::FILE* Out) {
    if (Options.Operand == "export") {
        Workspace.ExportCache(OutputName(Options.DbFile));
        return kExitDone;
    }
    const int Ranges = Workspace.ImportCache(Options.DbFile);
    PrintSjisLine(Out, "", Sjis(std::to_string(Ranges) + "件の範囲を取り込みました。"));
    return kExitDone;
}

} // namespace quellar
