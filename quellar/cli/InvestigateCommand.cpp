// "investigate": the bulk run over an address list, each row printed as it is made.
#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/cli/CommandLine.h"
#include "common/cli/ExitCodes.h"
#include "quellar/cli/Commands.h"

namespace quellar {

namespace {

// Each row on standard output as its report line, as soon as it is made.
class TPrintedRows final : public TResultView {
public:
    explicit TPrintedRows(std::FILE* Out) : Out(Out) {}
    void RowAdded(const Tt_Data& Row) override {
        std::fputs((SjisToUtf8(ReportLine(Row)) + "\n").c_str(), Out);
        std::fflush(Out);
    }

private:
    std::FILE* Out;
};

// The closing status line, and the report when asked. A stopped run is not done, and
// its "中断しました。" follows.
void Finish(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
            std::FILE* Err, bool Stopped) {
    Context.HideStatus();
    if (!Stopped && !Context.LastStatus().empty())
        PrintSjisLine(Err, "", Context.LastStatus());
    if (Options.Report)
        Workspace.WriteReport(OutputName(*Options.Report));
}

} // namespace

int Investigate(const TQuellarOptions& Options, TWorkspace& Workspace, TCliContext& Context,
                std::FILE* Out, std::FILE* Err) {
    // Before the run writes anything: a report in the place of the list or of one of the
    // workspace's own files would destroy it.
    if (Options.Report && *Options.Report != "-") {
        RefuseSameFile(*Options.Report, Options.Operand);
        Workspace.RefuseOwnFile(*Options.Report);
    }
    TINIObj& Settings = Workspace.Settings();
    const bool Target = Options.BlacklistTarget.value_or(Settings.BlackList);
    Settings.BlackList = Target;
    Settings.IPFileName = AbsoluteFileName(Options.Operand);
    if (Options.Report && *Options.Report != "-")
        Settings.RPFileName = AbsoluteFileName(*Options.Report);
    // Standard output takes one encoding a run: a report there is Shift_JIS, and holds
    // the rows already.
    TPrintedRows Printed(Out);
    TResultView Unprinted;
    TResultView& Rows = Options.Report == "-" ? Unprinted : Printed;
    try {
        Workspace.RunInvestigation(Options.Operand, Target, Rows);
    } catch (const EExecSuspend&) {
        // A stop keeps the rows so far: the report holds them too. A report that fails
        // then is told, and the stop goes on.
        try {
            Finish(Options, Workspace, Context, Err, true);
        } catch (const std::exception& Error) {
            PrintSjisLine(Err, "quellar-cli: ", Error.what());
        }
        throw;
    }
    Finish(Options, Workspace, Context, Err, false);
    return Workspace.InvestigationTally().Unanswered > 0 ? kExitUnanswered : kExitDone;
}

} // namespace quellar
