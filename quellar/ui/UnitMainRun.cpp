// The runs of the bulk tab (investigation, report, blacklist) with their file dialogs,
// and the window's side of the run context and of the result view.
#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/LibFile.h"
#include "common/ProgramFolder.h"
#include "common/form/Dialogs.h"
#include "common/form/LibForm.h"
#include "common/form/QtText.h"
#include "quellar/db/DbErrors.h"
#include "quellar/investigate/Workspace.h"
#include "quellar/ui/ResultModel.h"
#include "quellar/ui/UnitMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <optional>

namespace quellar {

namespace {

// Each filter is made of description|pattern pairs; the list and report dialogs share this one,
// CSV included, while the blacklist dialog leaves CSV out.
const QString kListFilter = QStringLiteral(
    "テキストファイル (*.txt)|*.txt|ログファイル (*.log)|*.log|CSVファイル (*.csv)|*.csv");
const QString kBlacklistFilter =
    QStringLiteral("テキストファイル (*.txt)|*.txt|ログファイル (*.log)|*.log");

} // namespace

void TFrmMain::BtnSpamClick() {
    RunFrame(TRunKind::Investigation);
}

void TFrmMain::BtnReportClick() {
    RunFrame(TRunKind::Report);
}

void TFrmMain::BtnBLIPLstClick() {
    RunFrame(TRunKind::Blacklist);
}

// All three bulk runs share this frame; only the investigation shows its stop button.
void TFrmMain::RunFrame(TRunKind Kind) {
    if (!BeginAction())
        return;
    TActionScope Scope(*this);
    FormEx->SetButtonsEnabled(false);
    StopFlag = false;
    const bool Bulk = Kind == TRunKind::Investigation;
    if (Bulk) {
        BtnStopSpam->setEnabled(true);
        BtnStopSpam->show();
        BtnStopSpam->raise();
    }
    TResultCode Code = TResultCode::None;
    std::optional<std::string> Error; // an unexpected failure, for the error box
    // Code holds what the run reported, Failed only what a throw meant; a throw leaves Code at
    // None and a normal return leaves Failed at None, so at most one of them is set.
    const TResultCode Failed = RunCaught([this, Kind, &Code] { Code = AskAndRun(Kind); }, Error);
    FormEx->SetButtonsEnabled(true);
    if (Bulk)
        BtnStopSpam->hide();
    // The box for a throw comes first, then the error text, then the run's own box.
    ShowResultBox(Failed);
    if (Error)
        ShowError(*Error);
    ShowResultBox(Code);
}

TResultCode TFrmMain::AskAndRun(TRunKind Kind) {
    // Only the investigation checks the server settings, and it does so before the dialog, so a
    // bad setting stops the run before any file is chosen.
    if (Kind == TRunKind::Investigation)
        Workspace->CheckServerSettings();
    const QString File = AskRunFile(Kind);
    // An empty name, as from a cancelled dialog, ends the run with no box.
    if (File.isEmpty())
        return TResultCode::None;
    const std::string Name = File.toStdString();
    // Before the name is remembered: the settings file is no list, report or blacklist.
    RefuseSettingsFile(Name, Settings().FileName(), Kind == TRunKind::Investigation);
    switch (Kind) {
    case TRunKind::Investigation:
        // The table and the rows are emptied and repainted before the run, so an earlier run's
        // rows never show beside the new ones.
        Model->SetRowCount(0);
        Workspace->ResultRows().Clear();
        ProcessMessages();
        // The name is remembered before the run starts, so a run that fails still keeps it for the
        // next dialog.
        Settings().IPFileName = Name;
        EdtFileName->setText(File);
        ProcessMessages();
        // The window itself is passed to the run as its context.
        return ResultCodeOf(Workspace->RunInvestigation(Name, ChkBlackList->isChecked(), *this));
    case TRunKind::Report:
        Settings().RPFileName = Name;
        ProcessMessages();
        return ResultCodeOf(Workspace->WriteReport(Name));
    case TRunKind::Blacklist:
        Settings().BLFileName = Name;
        ProcessMessages();
        return ResultCodeOf(Workspace->WriteBlacklist(Name));
    }
    return TResultCode::None;
}

QString TFrmMain::AskRunFile(TRunKind Kind) {
    switch (Kind) {
    case TRunKind::Investigation:
        // The list is opened from the name in the edit box, while the report and the blacklist ask
        // for a name to save under, starting from the name last stored in the settings.
        return Dialogs::OpenFileName(
            this,
            Dialogs::FileRequestFor(QStringLiteral("IPアドレスの一覧ファイルを指定してください。"),
                                    kListFilter, QStringLiteral("TXT"),
                                    EdtFileName->text().toStdString(), Workspace->ProgramFolder()));
    case TRunKind::Report:
        return Dialogs::SaveFileName(
            this, Dialogs::FileRequestFor(QStringLiteral("レポートファイル名を指定してください。"),
                                          kListFilter, QStringLiteral("TXT"), Settings().RPFileName,
                                          Workspace->ProgramFolder()));
    case TRunKind::Blacklist:
        return Dialogs::SaveFileName(
            this,
            Dialogs::FileRequestFor(QStringLiteral("ブラックリストファイル名を指定してください。"),
                                    kBlacklistFilter, QStringLiteral("TXT"), Settings().BLFileName,
                                    Workspace->ProgramFolder()));
    }
    // Only reached for a kind outside the switch; the empty name makes AskAndRun return None.
    return {};
}

int TFrmMain::ShownRowCount() const {
    // The model's row count is what bounds double clicks in LstViewDblClick.
    return Model->rowCount();
}

void TFrmMain::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TFrmMain::SetStatusText(const std::string& Text) {
    StatusText->setText(SjisToQString(Text));
}

void TFrmMain::SetProgress(long long Position, long long Max) {
    // The range is set on every call, so a run may change its maximum as it goes.
    ProgressBar->setRange(0, static_cast<int>(Max));
    ProgressBar->setValue(static_cast<int>(Position));
    ProgressBar->show();
}

void TFrmMain::HideProgress() {
    ProgressBar->hide();
}

int TFrmMain::ViewItemCount() const {
    return Model->rowCount();
}

void TFrmMain::SetViewItemCount(int Count) {
    Model->SetRowCount(Count);
    // The view scrolls to the newest rows and repaints, even when the count is unchanged.
    LstView->scrollToBottom();
    LstView->viewport()->update();
}

} // namespace quellar
