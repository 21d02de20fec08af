#include "quellar/investigate/Report.h"

#include "common/CodePage.h"
#include "common/FileReplace.h"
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
    std::string Text;
    for (int i = 0; i < Rows.Count(); ++i) {
        Progress.Row(i + 1, Rows.Count());
        Text.append(ReportLine(Rows[i])).append("\r\n");
    }
    ReplaceFile(FileName, Text);
    return kResultDone;
}

} // namespace quellar
