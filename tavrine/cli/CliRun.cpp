#include "tavrine/cli/CliRun.h"

#include "common/CodePage.h"
#include "common/FileKind.h"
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

int Extract(const TCliOptions& Options, TINIObj& Settings, TTerminalContext& Context,
            std::FILE* Out, std::FILE* Err) {
    TExtractConditions Conditions;
    try {
        Conditions.LineCondition = UpdateHistory(
            ConditionText(Options.LineCondition, Settings.RegExpIP), Settings.RegExpIP);
        Conditions.DateCondition = UpdateHistory(
            ConditionText(Options.DateCondition, Settings.RegExpYMD), Settings.RegExpYMD);
    } catch (const ERegExpError& Failure) {
        PrintLine(Err, Failure.what());
        return kExitFailed;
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
        PrintLine(Err, Stopped.what());
        return kExitStopped;
    } catch (const std::exception& Failure) {
        Context.HideProgress();
        PrintLine(Err, Failure.what());
        return kExitFailed;
    }
    Context.HideProgress();
    // Standard output holds the list alone then.
    PrintLine(ToStandardOutput ? Err : Out, Sjis("正常終了しました。"));
    return kExitDone;
}

} // namespace

int RunExtraction(const TCliOptions& Options, const volatile std::sig_atomic_t& Stop,
                  std::FILE* Out, std::FILE* Err, bool ErrIsTerminal) {
    const std::string IniFile = ResolveSettingsFile("Tavrine", Options.IniFile);
    if (IniFile.empty()) {
        PrintLine(Err, Sjis("設定ファイルの置き場所が見つかりません。"));
        return kExitFailed;
    }
    try {
        // The settings are written at the end, into the user's file if it were theirs.
        RefuseSettingsFile(Options.Input, IniFile, true);
        RefuseSettingsFile(Options.Output == "-" ? "/dev/stdout" : Options.Output, IniFile, false);
    } catch (const ESettingsFileClash& Clash) {
        PrintLine(Err, Clash.what());
        return kExitUsage;
    }
    try {
        TINIObj Settings(IniFile, FolderOfFile(IniFile));
        const std::unique_ptr<TClock> Clock = MakeClock(Options.Today);
        TTerminalContext Context(*Clock, Stop, Err, ErrIsTerminal);
        const int Code = Extract(Options, Settings, Context, Out, Err);
        // Also after a failed or stopped run: the conditions typed are remembered.
        Settings.Save();
        return Code;
    } catch (const std::exception& Failure) {
        PrintLine(Err, Failure.what());
        return kExitFailed;
    }
}

} // namespace tavrine
