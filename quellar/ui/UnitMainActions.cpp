// The single search, the entry shown in the memo, the database switch, the automatic
// save, the version dialog and the boxes that tell how an action ended.
#include "common/LibFile.h"
#include "common/form/Dialogs.h"
#include "common/form/LibForm.h"
#include "common/form/QtText.h"
#include "quellar/db/DbErrors.h"
#include "quellar/investigate/Workspace.h"
#include "quellar/shared/SharedLocation.h"
#include "quellar/ui/ResultBox.h"
#include "quellar/ui/ResultModel.h"
#include "quellar/ui/UnitMain.h"
#include "quellar/ui/UnitVersion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <optional>

namespace quellar {

namespace {

// The memo shows lines as Qt writes them.
QString MemoText(const std::string& Text) {
    // Each CRLF pair becomes a single LF; a lone CR is left as it is.
    return SjisToQString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Only '/' counts as a separator: "a/b/cache.xdb" gives "cache.xdb", a name without any slash
// comes back whole, and one ending in '/' gives an empty string.
std::string NameWithoutFolder(const std::string& FileName) {
    const std::size_t Slash = FileName.rfind('/');
    return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

} // namespace

void TFrmMain::BtnFindClick() {
    if (!BeginAction())
        return;
    // The scope is made right after BeginAction succeeds, so it covers every path below, the early
    // return for an empty address included.
    TActionScope Scope(*this);
    // An address of only spaces counts as none: no button changes and no box is shown.
    if (EdtIPAddress->text().trimmed().isEmpty())
        return;
    FormEx->SetButtonsEnabled(false);
    // The stop button is enabled after the other buttons are switched off, then shown and raised
    // above whatever shares its place.
    BtnStopWhoIs->setEnabled(true);
    BtnStopWhoIs->show();
    BtnStopWhoIs->raise();
    // Cleared before the run, so a stop asked during an earlier action cannot end this search at
    // once.
    StopFlag = false;
    std::optional<std::string> Error; // an unexpected failure, for the error box
    // A stop gives Stopped and a damaged cache gives DbDamaged; any other std::exception leaves
    // its text in Error and the code None.
    const TResultCode Code = RunCaught([this] { SearchOne(); }, Error);
    // The buttons come back and the stop button hides before any box opens, so the window is
    // already in its normal state behind the error and result boxes.
    FormEx->SetButtonsEnabled(true);
    BtnStopWhoIs->hide();
    if (Error)
        ShowError(*Error);
    ShowResultBox(Code);
}

void TFrmMain::SearchOne() {
    // The server settings are checked before any control is read; whatever it throws reaches
    // RunCaught in BtnFindClick.
    Workspace->CheckServerSettings();
    TSearchRequest Request;
    Request.Address = QStringToSjis(EdtIPAddress->text());
    // Every server in the list goes into the request, and the selected one is where the search
    // starts.
    for (int i = 0; i < CmbWhoIsServer->count(); ++i)
        Request.Servers.push_back(QStringToSjis(CmbWhoIsServer->itemText(i)));
    Request.StartHost = QStringToSjis(CmbWhoIsServer->currentText());
    // The automatic mode counts only while its check box is both enabled and checked.
    Request.Automatic = ChkAuto->isEnabled() && ChkAuto->isChecked();
    Request.CacheFirst = ChkDb->isChecked();
    // Its destructor sets the status to 完了 when this scope ends, whether the search returned or
    // threw, a stop included.
    struct TDone {
        TFrmMain& Window;
        ~TDone() { Window.StatusText->setText(QStringLiteral("完了")); }
    } Done{*this};
    const Tm_WhoIs* Entry = Workspace->SearchOne(Request);
    const TWorkspace::TEntryView View = Workspace->ViewEntry(Entry);
    ShowEntry(View.Host, View.Text);
}

void TFrmMain::ShowEntry(const std::string& Host, const std::string& Text) {
    // The memo is cleared first, and the server list moves to Host only on an exact match;
    // otherwise the selection already there stays.
    MemView->clear();
    const int Index = CmbWhoIsServer->findText(SjisToQString(Host), Qt::MatchExactly);
    if (Index >= 0)
        CmbWhoIsServer->setCurrentIndex(Index);
    MemView->setPlainText(MemoText(Text));
}

void TFrmMain::LstViewDblClick(int Row) {
    // Double clicks are ignored while an action runs and for rows outside those the model shows.
    if (Busy || Row < 0 || Row >= ShownRowCount())
        return;
    const Tt_Data& Data = Workspace->ResultRows()[Row];
    // The address is filled in before the entry is read, so it shows even when reading fails.
    EdtIPAddress->setText(SjisToQString(Data.Address()));
    try {
        const TWorkspace::TEntryView View = Workspace->ViewRow(Data);
        ShowEntry(View.Host, View.Text);
    } catch (const std::exception& Failure) {
        ShowError(Failure.what());
    }
    // QTabWidget::setCurrentIndex signals only on a change, so PageControlChange is called
    // directly to run even when the first page is already showing.
    PageControl->setCurrentIndex(0);
    PageControlChange();
}

void TFrmMain::MISelectDbClick() {
    if (!BeginAction())
        return;
    TActionScope Scope(*this);
    const std::string Current = Settings().DbFileName;
    const std::string Name = ChooseCacheLocation(Current);
    // Cancelling the dialog also returns Current, so both a cancel and choosing the same location
    // end here with nothing changed.
    if (Name == Current)
        return;
    // A shared location is checked before the question; a refusal shows its reason and leaves the
    // settings as they were.
    if (IsSharedCacheLocation(Name)) {
        try {
            CheckSharedCacheLocation(Name);
        } catch (const ESharedCacheError& Refused) {
            ShowError(Refused.what());
            return;
        }
    }
    const QString Question = QStringLiteral("データベースを変更しますか？\n\n[現在の設定] : ") +
                             QString::fromStdString(ShownCacheLocation(Current)) +
                             QStringLiteral("\n[新しい設定] : ") +
                             QString::fromStdString(ShownCacheLocation(Name));
    if (Dialogs::ShowMessage(this, Question, QStringLiteral("確認"), QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The new name is stored before the cache is closed, so it stays set even if closing fails
    // below.
    Settings().DbFileName = Name;
    StatusText->setText(QStringLiteral("データベース切り替え中..."));
    // Events are processed so the status line repaints before the close, which may take a while.
    ProcessMessages();
    try {
        Workspace->CloseCacheDb();
        // The rows stay, their entries gone: the view has nothing new to ask.
        LstView->viewport()->update();
    } catch (const std::exception& Failure) {
        ShowError(Failure.what());
    }
    // The status line is cleared whether or not the close succeeded.
    StatusText->clear();
}

// A cache file, chosen as before, or the URI of a team's shared cache typed below the
// files; the current location when the user cancelled.
std::string TFrmMain::ChooseCacheLocation(const std::string& Current) {
    // For a shared cache the file dialog starts with no file and the URI goes into the location
    // field; otherwise the current file is preselected.
    const bool Shared = IsSharedCacheLocation(Current);
    Dialogs::TFileRequest Request = Dialogs::FileRequestFor(
        QStringLiteral("データベースファイルを選択してください。"),
        QStringLiteral("XDBファイル形式 (*.xdb)|*.xdb"), QStringLiteral("xdb"),
        Shared ? std::string() : Current, Workspace->ProgramFolder());
    Request.LocationLabel = QStringLiteral("共有キャッシュ(&P):");
    if (Shared)
        Request.Location = QString::fromStdString(Current);
    const QString Chosen = Dialogs::OpenOrNewFileName(this, Request);
    // An empty answer, as from a cancel, gives Current back, which MISelectDbClick treats as no
    // change.
    return Chosen.isEmpty() ? Current : Chosen.toStdString();
}

// A file by its name alone; a shared cache by its whole location, which holds no password.
std::string TFrmMain::ShownCacheLocation(const std::string& Location) {
    // For example "/home/u/cache.xdb" shows as "cache.xdb".
    return IsSharedCacheLocation(Location) ? Location : NameWithoutFolder(Location);
}

std::string TFrmMain::ChooseFile(const std::string& Name, const QString& Title, bool Forced,
                                 const QString& Extension, const QString& Filter) {
    // Unless Forced, an existing file is taken as it is and no dialog opens; a cancelled dialog
    // also keeps Name, which is the dialog's starting file.
    if (!Forced && FileExists(Name))
        return Name;
    const QString Chosen = Dialogs::OpenOrNewFileName(
        this, Dialogs::FileRequestFor(Title, Filter, Extension, Name, Workspace->ProgramFolder()));
    return Chosen.isEmpty() ? Name : Chosen.toStdString();
}

void TFrmMain::OnAutoSave() {
    // The countdown ticks down to zero first: with AutoSave at 3, three ticks take it from 3 to 0
    // and the fourth tick tries to save, so an attempt comes every AutoSave + 1 ticks.
    if (AutoSaveCountdown > 0) {
        --AutoSaveCountdown;
        return;
    }
    if (!BeginAction())
        return; // the next tick tries again
    TActionScope Scope(*this);
    const Tm_WhoIs_Db* Cache = Workspace->CacheDb();
    // With no cache, or one without changes, nothing is written, yet the countdown still starts
    // over below.
    if (Cache && Cache->Modified())
        SaveCacheNow();
    // When BeginAction fails, the countdown is left at zero, so the retry comes on the very next
    // tick.
    AutoSaveCountdown = Settings().AutoSave;
}

void TFrmMain::SaveCacheNow() {
    // The earlier status is kept so it can be put back after the save.
    const QString Before = StatusText->text();
    StatusText->setText(QStringLiteral("データベース自動保存中..."));
    ProcessMessages();
    // QTimer::start restarts the full interval, so the next tick comes a whole interval after the
    // save ends, however long the save took.
    TimerAutoSave->stop();
    std::optional<std::string> Error; // an unexpected failure, for the error box
    try {
        // CacheDb() is used without a check: callers must already hold a cache.
        Workspace->CacheDb()->Save();
    } catch (const std::exception& Failure) {
        Error = Failure.what();
    }
    TimerAutoSave->start();
    StatusText->setText(Before);
    // The error box opens only after the timer and the status line are restored.
    if (Error)
        ShowError(*Error);
}

void TFrmMain::MIVersionClick() {
    if (!BeginAction())
        return;
    TActionScope Scope(*this);
    // The dialog lives on the stack; it is filled before it is shown, and it is destroyed once
    // ShowCentredOn returns after the dialog closes.
    TFrmVersion Version(this);
    Version.ReadVersion(ProgramVersionResource());
    Version.ShowCentredOn(*this);
}

TResultCode TFrmMain::RunCaught(const std::function<void()>& Action,
                                std::optional<std::string>& Error) {
    // The two named kinds are caught first, so even if either derives from std::exception it gets
    // its own code and not the error box; anything not derived from std::exception is not caught
    // here.
    try {
        Action();
    } catch (const EExecSuspend&) {
        return TResultCode::Stopped;
    } catch (const EDbDamaged&) {
        return TResultCode::DbDamaged;
    } catch (const std::exception& Failure) {
        Error = Failure.what();
    }
    return TResultCode::None;
}

void TFrmMain::ShowResultBox(TResultCode Code) {
    // No box opens while the window is closing, and none opens for a code that ResultBoxFor
    // answers with nothing.
    if (Closing)
        return;
    if (const std::optional<TResultBox> Box = ResultBoxFor(ResultCodeNumber(Code)))
        Dialogs::ShowMessage(this, Box->Text, Box->Caption, Box->Icon);
}

void TFrmMain::ShowError(const std::string& Message) {
    // The message is read with SjisToQString, the same conversion the memo uses.
    Dialogs::ShowMessage(this, SjisToQString(Message), QStringLiteral("Quellar"),
                         QMessageBox::Critical);
}

} // namespace quellar
