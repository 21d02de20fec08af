#include "quellar/cli/LookupCommand.h"

#include "common/CodePage.h"
#include "common/ProgramFolder.h"
#include "common/cli/CommandLine.h"
#include "common/cli/TerminalContext.h"
#include "quellar/investigate/Workspace.h"

#include <memory>

namespace quellar {

namespace {

using TCliContext = TTerminalRunContext<TRunContext>;

void PrintError(std::FILE* Err, const std::string& SjisMessage) {
    PrintSjisLine(Err, "quellar-cli: ", SjisMessage);
}

void PrintDamaged(std::FILE* Err, const EDbDamaged& Damaged) {
    PrintError(Err, Damaged.what());
    if (!Damaged.Cause().empty())
        PrintError(Err, Damaged.Cause());
}

TSearchRequest Request(const TQuellarOptions& Options, const TINIObj& Settings) {
    TSearchRequest Request;
    Request.Address = ArgText(Options.Address);
    Request.Servers = Settings.Servers;
    Request.Automatic = Options.Automatic.value_or(Settings.AutoSelect);
    Request.CacheFirst = Options.CacheFirst.value_or(Settings.UseCache);
    Request.StartHost = Options.Server             ? ArgText(*Options.Server)
                        : Settings.Servers.empty() ? ""
                                                   : Settings.Servers.front();
    return Request;
}

int Lookup(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
           std::FILE* Out) {
    TINIObj& Settings = Workspace.Settings();
    const TSearchRequest Search = Request(Options, Settings);
    const Tm_WhoIs* Entry = Workspace.SearchOne(Search);
    std::fputs(SjisToUtf8(Workspace.EntryText(Entry)).c_str(), Out);
    Context.SetStatusText(Sjis("完了"));
    Settings.AutoSelect = Search.Automatic;
    Settings.UseCache = Search.CacheFirst;
    return kExitDone;
}

// The command's own result; what Close raises then turns it into a failure.
int RunCommand(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
               std::FILE* Out, std::FILE* Err) {
    try {
        return Lookup(Options, Workspace, Context, Out);
    } catch (const EExecSuspend& Stopped) {
        Context.HideStatus();
        PrintError(Err, Stopped.what());
        return kExitStopped;
    } catch (const EDbDamaged& Damaged) {
        Context.HideStatus();
        PrintDamaged(Err, Damaged);
        return kExitFailed;
    } catch (const std::exception& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return kExitFailed;
    }
}

} // namespace

int RunLookup(const TQuellarOptions& Options, const volatile std::sig_atomic_t& Stop,
              std::FILE* Out, std::FILE* Err, bool ErrIsTerminal) {
    const std::string IniFile = ResolveSettingsFile("Quellar", Options.IniFile);
    if (IniFile.empty()) {
        std::fputs("quellar-cli: no folder for the settings file Quellar.INI\n", Err);
        return kExitFailed;
    }
    const std::unique_ptr<TClock> Clock = MakeClock(Options.Today);
    TCliContext Context(*Clock, Stop, Err, ErrIsTerminal);
    std::unique_ptr<TWorkspace> Workspace;
    try {
        Workspace = std::make_unique<TWorkspace>(IniFile, Context);
    } catch (const EDbDamaged& Damaged) {
        PrintDamaged(Err, Damaged);
        return kExitFailed;
    } catch (const std::exception& Error) {
        PrintError(Err, Error.what());
        return kExitFailed;
    }
    const int Code = RunCommand(Options, *Workspace, Context, Out, Err);
    try {
        Workspace->Close();
    } catch (const std::exception& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return kExitFailed;
    }
    return Code;
}

} // namespace quellar
