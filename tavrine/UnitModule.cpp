#include "tavrine/UnitModule.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/LibConv.h"
#include "common/LibDate.h"
#include "common/LibStr.h"
#include "common/ResultCode.h"
#include "tavrine/AddressRules.h"
#include "tavrine/AnalysisPipeline.h"
#include "tavrine/IPListFile.h"
#include "tavrine/InputText.h"
#include "tavrine/LineAnalysis.h"
#include "tavrine/LongLineDetail.h"
#include "tavrine/RecognizeDate.h"
#include "tavrine/TRegExp.h"

namespace tavrine {

std::string UpdateHistory(std::string_view Text, std::vector<std::string>& History) {
    const std::string Trimmed = JTrim(Text, " \t");
    // A pattern that cannot run must not come back as the next run's default.
    if (!Trimmed.empty())
        TRegExp Check(Trimmed);
    const std::string Key = MapString(Trimmed, mfLowerCase);
    std::erase_if(History,
                  [&](const std::string& Entry) { return MapString(Entry, mfLowerCase) == Key; });
    if (!Trimmed.empty())
        History.insert(History.begin(), Trimmed);
    if (History.size() > 20)
        History.resize(20);
    return Trimmed;
}

namespace {

constexpr uint32_t kRowsBetweenStopChecks = 4096;

// One run over the lines of the input. The workers mark the lines that matter; the run
// walks the marks in input order, and the lines between them change nothing but the run
// of empty lines and the length of the last line, which the marks carry.
class TExtraction {
public:
    TExtraction(const TExtractConditions& Conditions, const Tm_Month_List& Months,
                Tt_Data_List& Rows, TExtractContext& Context)
        : Conditions(Conditions), Months(Months), Rows(Rows), Context(Context),
          Dates(Months, Context.Clock()), HasLineCondition(!Conditions.LineCondition.empty()),
          HasDateCondition(!Conditions.DateCondition.empty()), ShowStatus(Context.ShowsStatus()),
          StatusPrefix(Sjis("解析中 [")) {
        // Compiled once here so that a bad pattern fails before anything is read; every
        // worker compiles its own copy.
        if (HasLineCondition)
            TRegExp Check(Conditions.LineCondition);
        if (HasDateCondition)
            TRegExp Check(Conditions.DateCondition);
        CurrentDate = FormatDateTime("YYYY/MM/DD", Context.Clock().Now());
    }

    void Run(TInputText& Input, int Workers) {
        const TAnalysisSetUp SetUp{Conditions.LineCondition,
                                   Conditions.DateCondition,
                                   HasLineCondition && Conditions.Level != 0,
                                   Conditions.Level,
                                   Input.Size(),
                                   Months,
                                   Context.Clock()};
        TAnalysisPipeline Pipeline(Input, SetUp, Workers);
        while (TAnalysedBlock* Block = Pipeline.Next()) {
            // The rows will refer to the lines the worker kept, and keep them whatever
            // ends the walk.
            if (Block->Kept)
                Rows.Adopt(std::move(Block->Kept));
            Walk(*Block);
        }
        Rows.RefreshView(Context, true);
    }

private:
    void Walk(const TAnalysedBlock& Block) {
        // Today only changes at midnight: once a block is often enough to look.
        if (HasDateCondition)
            Dates.ReadClock();
        uint64_t Next = 0; // the line after the last mark
        for (const TLineMark& Mark : Block.Marks) {
            if (Mark.Index != Next)
                BlankRun = 0; // the lines passed over are not empty
            Step(Block, Mark);
            Next = Mark.Index + 1;
        }
        if (Next != Block.LineCount)
            BlankRun = 0;
        if (Block.LastLength >= 0)
            CarriedLength = Block.LastLength;
    }

    void Step(const TAnalysedBlock& Block, const TLineMark& Mark) {
        BlankRun = Mark.Empty() ? BlankRun + 1 : 0;
        if (BlankRun >= 2)
            LevelCount = 0; // two empty lines in a row start a new message
        if (Context.StopRequested())
            throw EExecSuspend();
        if (Mark.Progress != BarPosition) {
            BarPosition = Mark.Progress;
            Context.SetProgress(Mark.Progress, 100);
            Context.ProcessMessages();
        }
        const bool Skip = Mark.Blank || !Select(Mark);
        if (!Skip)
            Collect(Block, Mark);
    }

    // Line condition, level and date of a non-blank line; false when it is not selected.
    bool Select(const TLineMark& Mark) {
        bool Skip = false;
        if (HasLineCondition) {
            if (Mark.LineCondition == TMatchResult::Failed)
                throw ERegExpError(Conditions.LineCondition, ERegExpError::TooComplex);
            if (Mark.LineCondition != TMatchResult::Match) {
                Skip = true;
            } else {
                DatePending = false;
                ++LevelCount;
                if (Conditions.Level != 0 && LevelCount > Conditions.Level)
                    Skip = true;
            }
        }
        const int PrevLength = Mark.PrevLength >= 0 ? Mark.PrevLength : CarriedLength;
        if (!(Skip && Mark.Length == PrevLength) && HasDateCondition) {
            if (Mark.DateCondition == TMatchResult::Failed)
                throw ERegExpError(Conditions.DateCondition, ERegExpError::TooComplex);
            if (Mark.DateCondition == TMatchResult::Match) {
                DatePending = true;
                if (!Mark.Date.empty())
                    CurrentDate = Dates.Plausible(Mark.Date, CurrentDate);
                if (Rows.FillDates(CurrentDate))
                    Repaint();
            }
        }
        return !Skip;
    }

    void Collect(const TAnalysedBlock& Block, const TLineMark& Mark) {
        const std::string_view Line = Block.Line(Mark);
        const bool Long = Line.size() > kWholeLineBytes;
        if (ShowStatus && Context.StatusDue())
            Context.SetStatusText(StatusPrefix +
                                  (Long ? JLeft(Line, 256) + "..." : std::string(Line)) + "]");
        if (!Long && Mark.AddressCount > 0)
            KeepDetail(Line.size());
        TLongLineDetail Cut(Line);
        const std::string_view Kept(Mark.KeptText, Mark.KeptText ? Line.size() : 0);
        for (uint32_t i = 0; i < Mark.AddressCount; ++i) {
            // A line may hold millions of addresses: a stop must not wait for its end.
            if (i % kRowsBetweenStopChecks == kRowsBetweenStopChecks - 1 && Context.StopRequested())
                throw EExecSuspend();
            const TAddressSpan& Span = Block.Addresses[Mark.FirstAddress + i];
            if (!Kept.empty()) {
                Rows.AddRowIn(Kept.substr(Span.Position, Span.Length), Kept);
                continue;
            }
            // A long line, or one the worker did not expect to be selected: copied here.
            const std::string_view Address = Line.substr(Span.Position, Span.Length);
            const std::string_view Detail = Long ? Cut.Of(Span.Position, Span.Length) : Line;
            if (Long)
                KeepDetail(Detail.size());
            Rows.AddRow(Address, {}, Detail);
        }
        if (DatePending && Rows.FillDates(CurrentDate)) {
            DatePending = false;
            Repaint();
        }
        Rows.RefreshView(Context, false);
    }

    void KeepDetail(std::size_t Bytes) const {
        if (Rows.DetailBytes() + Bytes > Conditions.DetailBytesLimit)
            throw std::runtime_error(Sjis("抽出結果が大きすぎます。"));
    }

    void Repaint() {
        Context.RepaintView();
        Context.ProcessMessages();
    }

    const TExtractConditions& Conditions;
    const Tm_Month_List& Months;
    Tt_Data_List& Rows;
    TExtractContext& Context;
    TDateRecognizer Dates;
    const bool HasLineCondition;
    const bool HasDateCondition;
    const bool ShowStatus;
    const std::string StatusPrefix;

    std::string CurrentDate;
    bool DatePending = false;
    int LevelCount = 0;
    int BlankRun = 0;
    int CarriedLength = 0; // of the last non-blank line of the blocks walked

    int BarPosition = 1;
};

// The end of a run, however it ends.
class TRunEnd {
public:
    explicit TRunEnd(TExtractContext& Context) : Context(Context) {}
    ~TRunEnd() {
        try {
            Context.HideProgress();
            Context.SetStatusText(Sjis("完了"));
        } catch (...) {
            // Nothing may leave a destructor.
        }
    }

private:
    TExtractContext& Context;
};

} // namespace

int ExtractAddresses(const std::string& InputFile, const TListOutput& Output,
                     const TExtractConditions& Conditions, const Tm_Month_List& Months,
                     Tt_Data_List& Rows, TExtractContext& Context) {
    // Before anything is read or written: the list would take the input's place.
    RefuseSameFile(OutputFileName(Output), InputFile);
    Rows.Clear();
    TRunEnd End(Context);
    const int Workers =
        Conditions.Workers > 0 ? Conditions.Workers : TAnalysisPipeline::DefaultWorkers();
    TInputText Input(InputFile, Conditions.BlockBytes);
    TExtraction Run(Conditions, Months, Rows, Context);
    Context.SetProgress(1, 100);
    Run.Run(Input, Workers);
    WriteIPList(Output, Rows, Context);
    return ResultCodeNumber(TResultCode::Finished);
}

} // namespace tavrine
