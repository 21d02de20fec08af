#include "UnitModule.h"

#include "CodePage.h"
#include "IPListFile.h"
#include "InputText.h"
#include "LibConv.h"
#include "LibDate.h"
#include "LibStr.h"
#include "RecognizeDate.h"
#include "TRegExp.h"

#include <memory>
#include <optional>

Tt_Data& Tt_Data_List::AddRow(std::string_view Address, std::string_view Date,
                              std::string_view Detail) {
    return NewItem(Tt_Data{std::string(Address), std::string(Date), std::string(Detail)});
}

bool Tt_Data_List::FillDates(std::string_view Date) {
    bool Filled = false;
    for (int i = Count() - 1; i >= 0 && (*this)[i].Date.empty(); --i) {
        (*this)[i].Date = Date;
        Filled = true;
    }
    return Filled;
}

bool Tt_Data_List::RefreshView(TExtractContext& Context, bool Force) const {
    if (!Force && Count() % 10 != 0)
        return false;
    if (Context.ViewItemCount() == Count())
        return false;
    Context.SetViewItemCount(Count());
    return true;
}

namespace {

// A token of 0 to 255 as TryTextToInt reads it; plain digits, as the address pattern
// gives them, are read on the spot.
bool IsOctetText(std::string_view Token) {
    int Value = 0;
    std::size_t i = 0;
    for (; i < Token.size() && Token[i] >= '0' && Token[i] <= '9'; ++i) {
        Value = Value * 10 + (Token[i] - '0');
        if (Value > 255)
            break;
    }
    if (i == Token.size())
        return true;
    int32_t Loose = 0;
    return TryTextToInt(Token, Loose) && Loose >= 0 && Loose <= 255;
}

} // namespace

bool IsIPv4Text(std::string_view Text) {
    int Counted = 0;
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Dot = Text.find('.', Start);
        const std::string_view Token = Text.substr(
            Start, Dot == std::string_view::npos ? std::string_view::npos : Dot - Start);
        if (Token.empty() || !IsOctetText(Token))
            break;
        ++Counted;
        if (Dot == std::string_view::npos)
            break;
        Start = Dot + 1;
    }
    return Counted == 4;
}

std::string UpdateHistory(std::string_view Text, std::vector<std::string>& History) {
    const std::string Trimmed = JTrim(Text, " \t");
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

// Nothing but blanks and control bytes (none of them can be part of a double-byte character).
bool IsBlankLine(std::string_view Line) {
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > 0x20)
            return false;
    return true;
}

// One run over the lines of the input.
class TExtraction {
public:
    TExtraction(const TExtractConditions& Conditions, const Tm_Month_List& Months,
                Tt_Data_List& Rows, TExtractContext& Context)
        : Conditions(Conditions), Rows(Rows), Context(Context), Dates(Months, Context.Clock()),
          Address(AddressPattern, true, {}, TRegExpText::LowBytes),
          ShowStatus(Context.ShowsStatus()), StatusPrefix(Sjis("解析中 [")) {
        if (!Conditions.LineCondition.empty())
            LineCondition.emplace(Conditions.LineCondition);
        if (!Conditions.DateCondition.empty())
            DateCondition.emplace(Conditions.DateCondition);
        CurrentDate = FormatDateTime("YYYY/MM/DD", Context.Clock().Now());
    }

    void Run(TInputText& Input) {
        const int64_t N = Input.LineCount();
        std::string_view Line;
        for (int64_t K = 0; Input.NextLine(Line); ++K) {
            const int Pos = N > 0 ? static_cast<int>(K * 100 / N) : 0;
            Step(Line, Pos);
        }
        Rows.RefreshView(Context, true);
    }

private:
    void Step(std::string_view Line, int Pos) {
        Subject.Assign(Line);
        // The length in characters only matters for comparing lines when dates are
        // searched; otherwise only an empty line needs telling apart.
        const int Len = Line.empty()        ? 0
                        : !DateCondition    ? 1
                        : Subject.IsAscii() ? static_cast<int>(Line.size())
                                            : JLength(Line);
        BlankRun = Len == 0 ? BlankRun + 1 : 0;
        if (BlankRun >= 2)
            LevelCount = 0; // two empty lines in a row start a new message
        if (Context.StopRequested())
            throw EExecSuspend();
        if (Pos != BarPosition) {
            BarPosition = Pos;
            Context.SetProgress(Pos, 100);
            Context.ProcessMessages();
        }
        const bool Skip = IsBlankLine(Line) || !Select(Len);
        if (!Skip)
            Collect(Line);
    }

    // Line condition, level and date of a non-blank line; false when it is not selected.
    bool Select(int Len) {
        bool Skip = false;
        if (LineCondition) {
            if (!LineCondition->Matches(Subject)) {
                Skip = true;
            } else {
                DatePending = false;
                ++LevelCount;
                if (Conditions.Level != 0 && LevelCount > Conditions.Level)
                    Skip = true;
            }
        }
        std::size_t Position, Length;
        if (!(Skip && Len == PrevLength) && DateCondition &&
            DateCondition->LastMatch(Subject, Position, Length)) {
            DatePending = true;
            CurrentDate = Dates.Recognize(Subject.Sjis().substr(Position, Length), CurrentDate);
            if (Rows.FillDates(CurrentDate))
                Repaint();
        }
        PrevLength = Len;
        return !Skip;
    }

    void Collect(std::string_view Line) {
        if (ShowStatus)
            Context.SetStatusText(StatusPrefix + std::string(Line) + "]");
        Address.ForEachMatch(Subject, [&](std::size_t Position, std::size_t Length) {
            const std::string_view Text = Line.substr(Position, Length);
            if (!IsIPv4Text(Text))
                return;
            DetailBytes += Line.size();
            if (DetailBytes > Conditions.DetailBytesLimit)
                throw std::runtime_error(Sjis("抽出結果が大きすぎます。"));
            Rows.AddRow(Text, {}, Line);
        });
        if (DatePending && Rows.FillDates(CurrentDate)) {
            DatePending = false;
            Repaint();
        }
        Rows.RefreshView(Context, false);
    }

    void Repaint() {
        Context.RepaintView();
        Context.ProcessMessages();
    }

    const TExtractConditions& Conditions;
    Tt_Data_List& Rows;
    TExtractContext& Context;
    TDateRecognizer Dates;
    TRegExp Address;
    std::optional<TRegExp> LineCondition;
    std::optional<TRegExp> DateCondition;
    const bool ShowStatus;
    const std::string StatusPrefix;
    TRegExpSubject Subject;

    std::string CurrentDate;
    bool DatePending = false;
    int LevelCount = 0;
    int BlankRun = 0;
    int PrevLength = 0;
    int BarPosition = 1;
    std::size_t DetailBytes = 0;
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

int ExtractAddresses(const std::string& InputFile, const std::string& OutputFile,
                     const TExtractConditions& Conditions, const Tm_Month_List& Months,
                     Tt_Data_List& Rows, TExtractContext& Context) {
    Rows.Clear();
    TRunEnd End(Context);
    TInputText Input(InputFile);
    TExtraction Run(Conditions, Months, Rows, Context);
    Context.SetProgress(1, 100);
    Run.Run(Input);
    WriteIPList(OutputFile, Rows);
    return kRunDone;
}
