#include "quellar/investigate/Report.h"

#include "common/CodePage.h"
#include "common/FileReplace.h"
#include "common/ResultCode.h"
#include "quellar/investigate/Investigation.h"

#include <cmath>

namespace quellar {

namespace {

// The progress bar goes and "完了" shows however the report ends.
class TReportProgress {
public:
    explicit TReportProgress(TRunContext& Context) : Context(Context) {
        Context.SetStatusText(Sjis("レポートリスト出力中..."));
        Context.ProcessMessages();
        Context.SetProgress(1, 100);
    }
    ~TReportProgress() {
        Context.HideProgress();
        Context.SetStatusText(Sjis("完了"));
    }
    TReportProgress(const TReportProgress&) = delete;
    TReportProgress& operator=(const TReportProgress&) = delete;

    void Row(int Number, int Count) {
        const long long Now = std::llround(Number * 100.0 / Count);
        if (Now == Position)
            return;
        Position = Now;
        Context.SetProgress(Position, 100);
        Context.ProcessMessages();
    }

private:
    TRunContext& Context;
    long long Position = 1;
};

} // namespace

int WriteReport(const std::string& FileName, const Tt_Data_List& Rows, TRunContext& Context) {
    TReportProgress Progress(Context);
    // Written in pieces to the temporary file that replaces the report at the end, so that
    // memory holds one piece, not the whole report.
    constexpr std::size_t kPiece = 1 << 20;
    TFileReplacement File(FileName);
    std::string Text;
    Text.reserve(kPiece + 4096);
    for (int i = 0; i < Rows.Count(); ++i) {
        Progress.Row(i + 1, Rows.Count());
        Text.append(ReportLine(Rows[i])).append("\r\n");
        if (Text.size() >= kPiece) {
            File.Write(Text);
            Text.clear();
        }
    }
    File.Write(Text);
    File.Commit();
    return ResultCodeNumber(TResultCode::Finished);
}

} // namespace quellar
