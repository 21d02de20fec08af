// The window of Quellar: the single search and the bulk investigation tabs, the rows and
// the reply shown below them, the status bar, and every action started from them.
#pragma once

#include <QMainWindow>

// moc has no use for the engine and cannot read all of the C++20 behind it.
#ifndef Q_MOC_RUN
#include "common/Clock.h"
#include "common/ResultCode.h"
#include "common/RunContext.h"
#include "common/Ticker.h"
#include "quellar/investigate/ResultRows.h"
#endif

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class TFormEx;

namespace Dialogs {
struct TFileRequest;
}

namespace quellar {

class TINIObj;
class TResultModel;
class TWorkspace;

class TFrmMain : public QMainWindow, public TRunContext, public TResultView {
    Q_OBJECT
public:
    // Reads the settings from IniFile (UTF-8; its folder is the program's folder) and
    // opens the server priority database, which raises EDbDamaged when unreadable. A null
    // Ticker is the system's.
    explicit TFrmMain(const std::string& IniFile,
                      std::unique_ptr<TClock> RunClock = std::make_unique<TSystemClock>(),
                      std::unique_ptr<TTicker> Ticker = nullptr);
    // Saves the databases and the settings; a failure is shown in a box.
    ~TFrmMain() override;

    // The actions, as the buttons, menus and the timer start them. Each returns when it
    // has ended and its result was shown; each does nothing while Busy.
    void BtnFindClick();
    void BtnSpamClick();
    void BtnReportClick();
    void BtnBLIPLstClick();
    void MISelectDbClick();
    void MIVersionClick();
    void OnAutoSave();
    // The double click on row Row of the list view.
    void LstViewDblClick(int Row);

    // An action has begun since the window was last idle.
    bool IsBusy() const { return Busy; }
    int ShownRowCount() const;

    // TRunContext
    const TClock& Clock() const override { return *RunClock; }
    void ProcessMessages() override;
    bool StopRequested() const override { return StopFlag; }
    void SetStatusText(const std::string& Text) override;
    void SetProgress(long long Position, long long Max) override;
    void HideProgress() override;
    // TResultView
    int ViewItemCount() const override;
    void SetViewItemCount(int Count) override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    enum class TRunKind { Investigation, Report, Blacklist };
    // Marks an action under way: the idle handler leaves Busy set until it has returned.
    class TActionScope {
    public:
        explicit TActionScope(TFrmMain& Window) : Window(Window) { ++Window.ActionDepth; }
        ~TActionScope() { --Window.ActionDepth; }
        TActionScope(const TActionScope&) = delete;
        TActionScope& operator=(const TActionScope&) = delete;

    private:
        TFrmMain& Window;
    };

    void CreateControls();
    void CreateMenus();
    QGroupBox* CreateGroupBox(QWidget& Parent);
    void CreateWhoIsTab();
    void CreateSpamTab();
    void CreateViews(QWidget& Client);
    void FormCreate(const std::string& IniFile, std::unique_ptr<TTicker> Ticker);
    void InitServerBox();
    void FormResize();
    void FormClose();
    void FormDestroy();
    void PageControlChange();
    void MICloseClick();
    void MISetupClick();
    void BtnStopClick();
    void Idle();

    bool BeginAction();
    void SearchOne();
    void ShowEntry(const std::string& Host, const std::string& Text);
    void RunFrame(TRunKind Kind);
    TResultCode AskAndRun(TRunKind Kind);
    QString AskRunFile(TRunKind Kind);
    std::string ChooseCacheLocation(const std::string& Current);
    static std::string ShownCacheLocation(const std::string& Location);
    std::string ChooseFile(const std::string& Name, const QString& Title, bool Forced,
                           const QString& Extension, const QString& Filter);
    void SaveCacheNow();
    // Runs Action; the code of the box to show when the user stopped it or the database
    // is damaged, else None, with Error set when it failed otherwise.
    static TResultCode RunCaught(const std::function<void()>& Action,
                                 std::optional<std::string>& Error);
    void ShowResultBox(TResultCode Code);
    void ShowError(const std::string& Message);
    TINIObj& Settings();

    std::unique_ptr<TClock> RunClock;
    std::unique_ptr<TWorkspace> Workspace;
    bool Busy = true; // no action before the first idle moment
    int ActionDepth = 0;
    bool StopFlag = false;
    bool Closing = false;
    int AutoSaveCountdown = 0;

    TFormEx* FormEx = nullptr;
    TResultModel* Model = nullptr;
    QTimer* TimerAutoSave = nullptr;
    QAction* MISelectDb = nullptr;
    QAction* MIClose = nullptr;
    QAction* MISetup = nullptr;
    QAction* MIVersion = nullptr;
    QAction* EditSelectAll = nullptr;
    QFrame* PnlTop = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabWhoIs = nullptr;
    QComboBox* CmbWhoIsServer = nullptr;
    QLineEdit* EdtIPAddress = nullptr;
    QPushButton* BtnFind = nullptr;
    QPushButton* BtnStopWhoIs = nullptr;
    QCheckBox* ChkAuto = nullptr;
    QCheckBox* ChkDb = nullptr;
    QWidget* TabSPAM = nullptr;
    QLineEdit* EdtFileName = nullptr;
    QPushButton* BtnSpam = nullptr;
    QPushButton* BtnStopSpam = nullptr;
    QPushButton* BtnReport = nullptr;
    QPushButton* BtnBLIPLst = nullptr;
    QCheckBox* ChkBlackList = nullptr;
    QFrame* PnlProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTableView* LstView = nullptr;
    QPlainTextEdit* MemView = nullptr;
    QLabel* StatusText = nullptr;
};

} // namespace quellar
