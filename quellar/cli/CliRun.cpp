/*
 * Turns the parsed options into one run and its exit code: it finds the settings file, refuses
 * operands that would overwrite it, opens the workspace on a clock from --today, dispatches on the
 * command name and closes the workspace. Each stage has its own handlers, which print one
 * "quellar-cli: " line on Err and pick a code. Once a workspace is open, Close follows the
 * command, and a failing close overrides the command's code.
 */
#include "quellar/cli/CliRun.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/IniFile.h"
#include "common/ProgramFolder.h"
#include "common/cli/CommandLine.h"
#include "quellar/cli/Commands.h"

#include <memory>

namespace quellar {

namespace {

// Messages in this file go through here, so they all carry the program's prefix; the text is
// passed on as Shift_JIS.
void PrintError(std::FILE* Err, const std::string& SjisMessage) {
    PrintSjisLine(Err, "quellar-cli: ", SjisMessage);
}

// A user reads one sentence: which file, where it broke and what to do.
void PrintDamaged(std::FILE* Err, const EDbDamaged& Damaged) {
    PrintError(Err, Damaged.what());
}

// "db" returns before the server settings are checked, and "blacklist" skips that check too. Any
// other command has the settings checked first. A name that is none of these falls to Lookup;
// ParseQuellarOptions lets through only the four commands.
int Dispatch(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
             std::FILE* Out, std::FILE* Err) {
    if (Options.Command == "db")
        return DbTransfer(Options, Workspace, Out);
    if (Options.Command != "blacklist")
        Workspace.CheckServerSettings();
    if (Options.Command == "investigate")
        return Investigate(Options, Workspace, Context, Out, Err);
    if (Options.Command == "blacklist")
        return Blacklist(Options, Workspace);
    return Lookup(Options, Workspace, Context, Out);
}

// The command's own result; what Close raises then turns it into a failure.
int RunCommand(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
               std::FILE* Out, std::FILE* Err) {
    // Handlers are tried in order, so the last one sees only what the named types above it do not
    // match. A stop gives kExitStopped. Settings errors, a settings-file clash, a bad query and an
    // IPv6 address give kExitUsage. A damaged database and anything else give kExitFailed.
    try {
        return Dispatch(Options, Workspace, Context, Out, Err);
    } catch (const EExecSuspend& Stopped) {
        Context.HideStatus();
        PrintError(Err, Stopped.what());
        return kExitStopped;
    } catch (const EDbDamaged& Damaged) {
        Context.HideStatus();
        PrintDamaged(Err, Damaged);
        return kExitFailed;
    } catch (const ESettingsError& Error) {
        PrintError(Err, Error.what());
        return kExitUsage;
    } catch (const ESettingsFileClash& Clash) {
        Context.HideStatus();
        PrintError(Err, Clash.what());
        return kExitUsage;
    } catch (const EBadQuery& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return kExitUsage;
    } catch (const EIPv6Address& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return kExitUsage;
    } catch (const std::exception& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return kExitFailed;
    }
}

// Before the workspace reads the settings: they are written at the end, and would go
// into a file of the user's that is named as the settings file.
void RefuseSettingsFileAsOperand(const TQuellarOptions& Options, const std::string& IniFile) {
    // Only operands that name a file are checked. "-" is standard output and is skipped, and a
    // report is checked only when --report was given. The caller catches the ESettingsFileClash
    // this raises.
    if (Options.Command == "investigate") {
        RefuseSettingsFile(Options.Operand, IniFile, true);
        if (Options.Report && *Options.Report != "-")
            RefuseSettingsFile(*Options.Report, IniFile, false);
    } else if (Options.Command == "blacklist" && Options.Operand != "-") {
        RefuseSettingsFile(Options.Operand, IniFile, false);
    } else if (Options.Command == "db" && Options.Operand == "export" && Options.DbFile != "-") {
        RefuseSettingsFile(Options.DbFile, IniFile, false);
    }
}

} // namespace

int RunQuellarCommand(const TQuellarOptions& Options, const volatile std::sig_atomic_t& Stop,
                      std::FILE* Out, std::FILE* Err, bool ErrIsTerminal) {
    // An empty result means no place for the settings was found; nothing else has run yet.
    const std::string IniFile = ResolveSettingsFile("Quellar", Options.IniFile);
    if (IniFile.empty()) {
        PrintError(Err, Sjis("設定ファイルの置き場所が見つかりません。"));
        return kExitFailed;
    }
    // This runs before the workspace is built, so a clash exits with the usage code without the
    // settings being read or written.
    try {
        RefuseSettingsFileAsOperand(Options, IniFile);
    } catch (const ESettingsFileClash& Clash) {
        PrintError(Err, Clash.what());
        return kExitUsage;
    }
    const std::unique_ptr<TClock> Clock = MakeClock(Options.Today);
    TCliContext Context(*Clock, Stop, Err, ErrIsTerminal);
    std::unique_ptr<TWorkspace> Workspace;
    try {
        // The run options are applied before any command runs. A failure here returns without
        // Close, because no workspace is open. An unreadable settings file takes its code from
        // SettingsReadFailureCode, not a fixed one.
        Workspace = std::make_unique<TWorkspace>(IniFile, Context, nullptr, Options.LockWait);
        if (Options.GiveUpAfter)
            Workspace->SetGiveUpAfter(*Options.GiveUpAfter);
        Workspace->SetOneAtATime(Options.OneAtATime);
        if (Options.Db)
            Workspace->UseCacheLocation(*Options.Db);
    } catch (const EExecSuspend& Stopped) {
        Context.HideStatus();
        PrintError(Err, Stopped.what());
        return kExitStopped;
    } catch (const EDbDamaged& Damaged) {
        PrintDamaged(Err, Damaged);
        return kExitFailed;
    } catch (const EIniFileError& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return SettingsReadFailureCode(IniFile);
    } catch (const std::exception& Error) {
        Context.HideStatus();
        PrintError(Err, Error.what());
        return kExitFailed;
    }
    // RunCommand turns any std::exception into a code, so Close still runs after such a failure.
    // An error from Close replaces even kExitDone with kExitFailed.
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
