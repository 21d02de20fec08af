// The window of Tavrine: two pattern boxes with their histories, the level box, the run
// button, progress, the rows found and the status bar.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>

// moc has no use for the engine and cannot read all of the C++20 behind it.
#ifndef Q_MOC_RUN
#include "tavrine/RecognizeDate.h"
#include "tavrine/UnitModule.h"
#endif

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TFormEx;

namespace tavrine {
class TINIObj;
class TRowModel;

class TFrmMain : public QMainWindow, public TExtractContext {
    Q_OBJECT
public:
    // Reads the settings from IniFile (UTF-8); its folder is the program's folder.
    explicit TFrmMain(const std::string& IniFile,
                      std::unique_ptr<TClock> RunClock = std::make_unique<TSystemClock>());
    ~TFrmMain() override;

    // The run of the button "作　成"; returns when it has ended and its result was shown.
    void BtnListClick();
    int ShownRowCount() const;

    // TExtractContext
    const TClock& Clock() const override { return *RunClock; }
    void ProcessMessages() override;
    bool StopRequested() const override { return StopFlag; }
    void SetStatusText(const std::string& Text) override;
    void SetProgress(long long Position, long long Max) override;
    void HideProgress() override;
    int ViewItemCount() const override;
    void SetViewItemCount(int Count) override;
    void RepaintView() override;
    bool StatusDue() const override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControls();
    void CreateTopPanel(QWidget& Client);
    void CreateViewPanel(QWidget& Client);
    void FormCreate(const std::string& IniFile);
    void FormResize();
    bool FormKeyPress(int Key);
    static void FillHistory(QComboBox& Box, const std::vector<std::string>& History);
    TResultCode RunWithButtonsOff();
    void RunEnded();
    TResultCode AskAndExtract();
    QString AskInputFile();
    QString AskOutputFile();
    TExtractConditions TakeConditions();
    // Puts what the run reported since the last look on the screen.
    void ShowPending();
    void ShowRunResult(TResultCode Code);
    void ShowError(const std::string& Message);
    void RequestStop() { StopFlag = true; }

    std::unique_ptr<TClock> RunClock;
    std::unique_ptr<TINIObj> Settings;
    std::string ProgramFolder;
    Tm_Month_List Months;
    Tt_Data_List Rows;
    bool StopFlag = false;
    bool Running = false;
    bool Closing = false;
    // A run reports every few rows and lines; the screen follows a few times a second,
    // so the window runs at the command line's speed. -1: nothing new.
    QElapsedTimer SinceShown;
    std::string PendingStatus;
    bool StatusPending = false;
    int PendingRows = -1;
    long long PendingPosition = -1, PendingMax = 0;
    bool RepaintPending = false;

    TFormEx* FormEx = nullptr;
    TRowModel* Model = nullptr;
    QFrame* PnlTop = nullptr;
    QLabel* LblRegExpIP = nullptr;
    QComboBox* CmbRegExpIP = nullptr;
    QLabel* LblRegExpYMD = nullptr;
    QComboBox* CmbRegExpYMD = nullptr;
    QComboBox* CmbLevel = nullptr;
    QPushButton* BtnList = nullptr;
    QPushButton* BtnStop = nullptr;
    QFrame* PnlProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QFrame* PnlView = nullptr;
    QTableView* LstView = nullptr;
    QLabel* StatusText = nullptr;
};

} // namespace tavrine
