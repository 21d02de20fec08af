#include "tavrine/cli/CliRun.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/IniFile.h"
#include "common/LibDate.h"
#include "common/ProgramFolder.h"
#include "common/cli/CommandLine.h"
#include "tavrine/RecognizeDate.h"
#include "tavrine/TRegExp.h"
#include "tavrine/UnitINI.h"
#include "tavrine/UnitModule.h"
#include "tavrine/cli/TerminalContext.h"

#include <memory>

namespace tavrine {

namespace {

void PrintLine(std::FILE* To, const std::string& Text) {
    PrintSjisLine(To, "", Text);
}

// A message of a run that did not succeed, named after the program as quellar-cli's are.
void PrintError(std::FILE* To, const std::string& Text) {
    PrintSjisLine(To, "tavrine-cli: ", Text);
}

// The condition of an option, else the newest of the history, as the window preselects it.
std::string ConditionText(const std::optional<std::string>& Option,
                          const std::vector<std::string>& History) {
    if (Option)
        return ArgText(*Option);
    return History.empty() ? std::string() : History.front();
}

int ValidLevel(int Level) {
    return Level >= 0 && Level <= 3 ? Level : 0;
}

// The run's exit code; kExitDone says the IP list was written, and the success is told
// only once the settings are saved too.
int Extract(const TCliOptions& Options, TINIObj& Settings, TTerminalContext& Context,
            std::FILE* Err) {
    TExtractConditions Conditions;
    try {
        Conditions.LineCondition = UpdateHistory(
            ConditionText(Options.LineCondition, Settings.RegExpIP), Settings.RegExpIP);
        Conditions.DateCondition = UpdateHistory(
            ConditionText(Options.DateCondition, Settings.RegExpYMD), Settings.RegExpYMD);
    } catch (const ERegExpError& Failure) {
        // A pattern is part of the command line.
        PrintError(Err, Failure.what());
        return kExitUsage;
    }
    Conditions.Level = ValidLevel(Options.Level ? *Options.Level : Settings.ReceivedLvl);
    Settings.ReceivedLvl = Conditions.Level;
    // "-" is standard output: there is no file to offer the window next time.
    const bool ToStandardOutput = Options.Output == "-";
    Settings.RPFileName = AbsoluteFileName(Options.Input);
    if (!ToStandardOutput)
        Settings.IPFileName = AbsoluteFileName(Options.Output);
    const TListOutput Output =
        ToStandardOutput ? TListOutput::StandardOutput() : TListOutput(Options.Output);

    const Tm_Month_List Months;
    Tt_Data_List Rows;
    try {
        ExtractAddresses(Options.Input, Output, Conditions, Months, Rows, Context);
    } catch (const EExecSuspend& Stopped) {
        Context.HideProgress();
        PrintError(Err, Stopped.what());
        return kExitStopped;
    } catch (const std::exception& Failure) {
        Context.HideProgress();
        PrintError(Err, Failure.what());
        return kExitFailed;
    }
    Context.HideProgress();
    return kExitDone;
}

} // namespace

int RunExtraction(const TCliOptions& Options, const volatile std::sig_atomic_t& Stop,
                  std::FILE* Out, std::FILE* Err, bool ErrIsTerminal) {
    const std::string IniFile = ResolveSettingsFile("Tavrine", Options.IniFile);
    if (IniFile.empty()) {
        PrintError(Err, Sjis("設定ファイルの置き場所が見つかりません。"));
        return kExitFailed;
    }
    try {
        // The settings are written at the end, into the user's file if it were theirs.
        RefuseSettingsFile(Options.Input, IniFile, true);
        RefuseSettingsFile(Options.Output == "-" ? "/dev/stdout" : Options.Output, IniFile, false);
    } catch (const ESettingsFileClash& Clash) {
        PrintError(Err, Clash.what());
        return kExitUsage;
    }
    std::unique_ptr<TINIObj> Settings;
    try {
        Settings = std::make_unique<TINIObj>(IniFile, FolderOfFile(IniFile));
    } catch (const EIniFileError& Failure) {
        PrintError(Err, Failure.what());
        return SettingsReadFailureCode(IniFile);
    } catch (const std::exception& Failure) {
        PrintError(Err, Failure.what());
        return kExitFailed;
    }
    try {
        const std::unique_ptr<TClock> Clock = MakeClock(Options.Today);
        TTerminalContext Context(*Clock, Stop, Err, ErrIsTerminal);
        const int Code = Extract(Options, *Settings, Context, Err);
        // Also after a failed or stopped run: the conditions typed are remembered.
        Settings->Save();
        if (Code == kExitDone) // standard output holds the list alone when it is "-"
            PrintLine(Options.Output == "-" ? Err : Out, Sjis("正常終了しました。"));
        return Code;
    } catch (const std::exception& Failure) {
        PrintError(Err, Failure.what());
        return kExitFailed;
    }
}

} // namespace tavrine
