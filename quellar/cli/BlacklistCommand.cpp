// "blacklist": the blacklist of the whole cache.
#include "common/cli/ExitCodes.h"
#include "quellar/cli/Commands.h"

namespace quellar {

int Blacklist(const TQuellarOptions& Options, TWorkspace& Workspace) {
    TINIObj& Settings = Workspace.Settings();
    if (Options.Operand == "-") {
        Workspace.WriteBlacklist(OutputName(Options.Operand));
        return kExitDone;
    }
    if (!Options.Operand.empty()) {
        Workspace.RefuseOwnFile(Options.Operand); // before the setting remembers it
        Settings.BLFileName = AbsoluteFileName(Options.Operand);
    } else if (Settings.BLFileName.empty())
        Settings.BLFileName = Workspace.ProgramFolder() + "IPRANGE.TXT";
    Workspace.WriteBlacklist(Settings.BLFileName);
    return kExitDone;
}

} // namespace quellar
