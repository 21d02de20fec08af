// The run from the button "作　成": its two file dialogs, the extraction and its result,
// and the window's side of the run context.
#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/LibFile.h"
#include "common/form/Dialogs.h"
#include "common/form/LibForm.h"
#include "common/form/QtText.h"
#include "tavrine/UnitINI.h"
#include "tavrine/ui/RowModel.h"
#include "tavrine/ui/UnitMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace tavrine {

namespace {

// Pairs of caption and pattern joined by '|', the last one matching every file.
const QString kInputFilter = QStringLiteral(
    "テキストファイル (*.txt)|*.txt|ログファイル (*.log)|*.log|CSVファイル (*.csv)|*.csv|"
    "全てのファイル (*.*)|*.*");
const QString kOutputFilter = QStringLiteral("テキストファイル (*.csv)|*.csv");

} // namespace

// A click that arrives while a run is going, through the event processing inside the run, starts
// nothing.
void TFrmMain::BtnListClick() {
    if (Running)
        return;
    TResultCode Code = TResultCode::None;
    try {
        Code = RunWithButtonsOff();
    } catch (const std::exception& Failure) {
        // On an exception the error is shown and no result box follows; RunEnded has already run
        // from the guard in RunWithButtonsOff.
        ShowError(Failure.what());
        return;
    }
    ShowRunResult(Code);
}

TResultCode TFrmMain::RunWithButtonsOff() {
    // The model's row count drops to zero before Rows is emptied, so the view is not asked for
    // rows that are gone.
    Model->SetRowCount(0);
    Rows.Clear();
    FormEx->SetButtonsEnabled(false);
    StopFlag = false;
    // The guard's destructor calls RunEnded on both a normal return and an exception, so the
    // buttons are always enabled again.
    struct TButtonsBack {
        TFrmMain& Window;
        ~TButtonsBack() { Window.RunEnded(); }
    } Back{*this};
    return AskAndExtract();
}

void TFrmMain::RunEnded() {
    // Running is set only once both file names are chosen, so a cancelled dialog leaves the status
    // text and progress untouched.
    const bool Extracted = Running;
    Running = false;
    ShowPending();
    SinceShown.invalidate();
    BtnStop->hide();
    FormEx->SetButtonsEnabled(true);
    // Rows found before an error stay in the window.
    Model->SetRowCount(Rows.Count());
    if (Extracted) {
        HideProgress();
        StatusText->setText(QStringLiteral("完了"));
    }
}

TResultCode TFrmMain::AskAndExtract() {
    const QString Input = AskInputFile();
    // An empty name means the dialog was cancelled; None shows no message.
    if (Input.isEmpty())
        return TResultCode::None;
    const QString Output = AskOutputFile();
    if (Output.isEmpty())
        return TResultCode::None;
    // The settings are written at the end, into the user's file if it were theirs.
    RefuseSettingsFile(Input.toStdString(), Settings->FileName(), true);
    RefuseSettingsFile(Output.toStdString(), Settings->FileName(), false);
    // The chosen names are kept so the next dialogs start from them.
    Settings->RPFileName = Input.toStdString();
    Settings->IPFileName = Output.toStdString();
    Running = true;
    BtnStop->setEnabled(true);
    BtnStop->show();
    // SinceShown is invalid after the last RunEnded and at start, so this call is always due and
    // paints the stop button before extraction begins.
    ProcessMessages();
    const TExtractConditions Conditions = TakeConditions();
    try {
        return ResultCodeOf(ExtractAddresses(Input.toStdString(), Output.toStdString(), Conditions,
                                             Months, Rows, *this));
    } catch (const EExecSuspend&) {
        // The engine ends a stopped run with EExecSuspend, reported as Stopped.
        return TResultCode::Stopped;
    }
}

QString TFrmMain::AskInputFile() {
    return Dialogs::OpenFileName(
        this, Dialogs::FileRequestFor(
                  QStringLiteral("IPアドレスが含まれるファイルを指定してください。"), kInputFilter,
                  QStringLiteral("TXT"), Settings->RPFileName, ProgramFolder));
}

QString TFrmMain::AskOutputFile() {
    return Dialogs::SaveFileName(
        this, Dialogs::FileRequestFor(
                  QStringLiteral("IPアドレスレポートファイルを指定してください。"), kOutputFilter,
                  QStringLiteral("CSV"), Settings->IPFileName, ProgramFolder));
}

TExtractConditions TFrmMain::TakeConditions() {
    TExtractConditions Conditions;
    // The box text goes into its history, and the value UpdateHistory returns becomes the
    // condition; the box is then refilled from the changed history.
    Conditions.LineCondition =
        UpdateHistory(QStringToSjis(CmbRegExpIP->currentText()), Settings->RegExpIP);
    FillHistory(*CmbRegExpIP, Settings->RegExpIP);
    Conditions.DateCondition =
        UpdateHistory(QStringToSjis(CmbRegExpYMD->currentText()), Settings->RegExpYMD);
    FillHistory(*CmbRegExpYMD, Settings->RegExpYMD);
    // currentIndex is -1 when nothing is selected; that becomes level 0.
    Conditions.Level = std::max(CmbLevel->currentIndex(), 0);
    return Conditions;
}

void TFrmMain::ShowRunResult(TResultCode Code) {
    // None, from a cancelled dialog, shows nothing, and neither does any code once the window is
    // closing.
    if (Closing)
        return;
    if (Code == TResultCode::Finished)
        Dialogs::ShowMessage(this, QStringLiteral("正常終了しました。"), QStringLiteral("確認"),
                             QMessageBox::Information);
    else if (Code == TResultCode::Stopped)
        Dialogs::ShowMessage(this, QStringLiteral("中断しました。"), QStringLiteral("警告"),
                             QMessageBox::Warning);
}

void TFrmMain::ShowError(const std::string& Message) {
    Dialogs::ShowMessage(this, SjisToQString(Message), QStringLiteral("Tavrine"),
                         QMessageBox::Critical);
}

int TFrmMain::ShownRowCount() const {
    return Model->rowCount();
}

namespace {

// Often enough for the stop button, seldom enough to cost nothing per line.
constexpr qint64 kShowEveryMs = 150;

} // namespace

bool TFrmMain::StatusDue() const {
    // An invalid timer means nothing has been shown yet in this run, so it is due at once.
    return !SinceShown.isValid() || SinceShown.elapsed() >= kShowEveryMs;
}

void TFrmMain::ProcessMessages() {
    if (!StatusDue())
        return;
    ShowPending();
    // Processing events here is where clicks on the stop button and Escape are heard, at most once
    // every 150 ms.
    QCoreApplication::processEvents();
    SinceShown.restart();
}

// Each pending part is applied once and cleared; -1 for a position or row count means nothing new.
void TFrmMain::ShowPending() {
    if (StatusPending) {
        StatusText->setText(SjisToQString(PendingStatus));
        StatusPending = false;
    }
    if (PendingPosition >= 0) {
        ProgressBar->setRange(0, static_cast<int>(PendingMax));
        ProgressBar->setValue(static_cast<int>(PendingPosition));
        ProgressBar->show();
        PendingPosition = -1;
    }
    if (PendingRows >= 0) {
        Model->SetRowCount(PendingRows);
        // The newest row is kept in sight and the viewport redrawn below.
        LstView->scrollToBottom();
        PendingRows = -1;
        RepaintPending = true;
    }
    if (RepaintPending) {
        LstView->viewport()->update();
        RepaintPending = false;
    }
}

void TFrmMain::SetStatusText(const std::string& Text) {
    // Only stored; it reaches the screen at the next due ProcessMessages or in RunEnded.
    PendingStatus = Text;
    StatusPending = true;
}

void TFrmMain::SetProgress(long long Position, long long Max) {
    PendingPosition = Position;
    PendingMax = Max;
}

void TFrmMain::HideProgress() {
    // The pending position is dropped too, so a later ShowPending does not bring the bar back.
    PendingPosition = -1;
    ProgressBar->hide();
}

int TFrmMain::ViewItemCount() const {
    // The engine sees the count it last set even before the screen shows it.
    return PendingRows >= 0 ? PendingRows : Model->rowCount();
}

void TFrmMain::SetViewItemCount(int Count) {
    PendingRows = Count;
    // Every change of the row count is a chance to show progress and hear the stop button.
    ProcessMessages();
}

void TFrmMain::RepaintView() {
    RepaintPending = true;
}

} // namespace tavrine
