// Building the window, its settings at start and close, its menus and its tabs.
#include "quellar/ui/UnitMain.h"

#include "common/form/Controls.h"
#include "common/form/Dialogs.h"
#include "common/form/LibForm.h"
#include "common/form/QtText.h"
#include "quellar/investigate/Workspace.h"
#include "quellar/shared/SharedLocation.h"
#include "quellar/ui/ResultModel.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace quellar {

namespace {

constexpr int kLeft = 16; // left offset of the controls of a tab, kept on the right too
constexpr int kEditHeight = 22;
// The progress panel is 18 pixels high with a 4-pixel border, leaving 10 pixels for the bar
// itself.
constexpr int kProgressHeight = 18;
constexpr int kProgressBorder = 4;
// One tick a minute; InitServerBox starts the timer only when Settings().AutoSave is nonzero, and
// loads AutoSaveCountdown from it.
constexpr int kAutoSaveTickMs = 60000;

QFont MemoFont() {
    QFont Font = Controls::Gothic();
    Font.setPixelSize(Controls::kWindowFontPixels);
    return Font;
}

using Controls::Named;

// A panel whose children are laid out inside Border pixels.
QFrame* NewPanel(QWidget* Parent, const char* Name, int Border) {
    // Zero spacing and equal margins, so a single child fills the panel except Border pixels on
    // each side.
    auto* Panel = Named(new QFrame(Parent), Name);
    auto* Layout = new QVBoxLayout(Panel);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->setSpacing(0);
    return Panel;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Caption, QRect Place) {
    auto* Button = Named(new QPushButton(Caption, Parent), Name);
    Button->setGeometry(Place);
    return Button;
}

QCheckBox* NewCheckBox(QWidget* Parent, const char* Name, const QString& Caption, QPoint Place) {
    auto* Box = Named(new QCheckBox(Caption, Parent), Name);
    Box->move(Place);
    // Width follows the caption's size hint; height is fixed at 16 pixels, so boxes placed 16
    // apart (y 16 and 32) do not overlap.
    Box->resize(Box->sizeHint().width(), 16);
    return Box;
}

// The IPA fonts set digits wider than the fonts the widths were drawn for: the columns of
// the date, the address and the range grow to hold their longest form whole.
int FittedWidth(const QWidget& View, int Column, int Design) {
    // The index matches the column: 0 is the date, 1 the address, 2 the range.
    static const char* const Longest[] = {"0000/00/00", "000.000.000.000",
                                          "000.000.000.000-000.000.000.000"};
    // Columns 3 and later keep their design width.
    if (Column >= static_cast<int>(std::size(Longest)))
        return Design;
    // Example: for the date, a design width of 72 and a measured 70 pixels give max(72, 70 + 16) =
    // 86.
    const int CellMargins = 16;
    return std::max(Design, View.fontMetrics().horizontalAdvance(QLatin1String(Longest[Column])) +
                                CellMargins);
}

QAction* NewMenuItem(QMenu* Menu, const char* Name, const QString& Caption) {
    auto* Item = Named(Menu->addAction(Caption), Name);
    return Item;
}

} // namespace

// RunClock is kept for Clock(); Ticker passes on to the workspace.
TFrmMain::TFrmMain(const std::string& IniFile, std::unique_ptr<TClock> RunClock,
                   std::unique_ptr<TTicker> Ticker)
    : RunClock(std::move(RunClock)) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Quellar"));
    setFont(Controls::WindowFont());
    resize(726, 533);
    setMinimumSize(540, 400);
    // FormEx must exist before FormCreate, which loads the saved placement through it.
    FormEx = new TFormEx(*this, TWorkAreaRule::NearestScreen);
    CreateControls();
    CreateMenus();
    // The dispatcher is about to wait: nothing is pending, so the last action is over.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TFrmMain::Idle);
    // Last, because it fills the controls and the model made above and needs the workspace's
    // settings.
    FormCreate(IniFile, std::move(Ticker));
}

TFrmMain::~TFrmMain() {
    // Closes the workspace while the window still exists, so a failure can still be shown in a
    // box.
    FormDestroy();
}

void TFrmMain::CreateControls() {
    auto* PnlFrame = NewPanel(this, "PnlFrame", 8);
    PnlFrame->layout()->addWidget(CreateGroupBox(*PnlFrame));
    setCentralWidget(PnlFrame);
    Named(statusBar(), "StatusBar")->setFixedHeight(28);
    // One simple text that stays; status tips of other widgets cannot wipe it.
    StatusText = Named(new QLabel(statusBar()), "StatusText");
    StatusText->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(StatusText, 1);
    // Created here but started only by InitServerBox.
    TimerAutoSave = Named(new QTimer(this), "TimerAutoSave");
    TimerAutoSave->setInterval(kAutoSaveTickMs);
    connect(TimerAutoSave, &QTimer::timeout, this, &TFrmMain::OnAutoSave);
}

QGroupBox* TFrmMain::CreateGroupBox(QWidget& Parent) {
    auto* GroupBox1 =
        Named(new QGroupBox(QStringLiteral("ドメイン情報検索"), &Parent), "GroupBox1");
    auto* Layout = new QVBoxLayout(GroupBox1);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    PnlTop = NewPanel(GroupBox1, "PnlTop", 8);
    // The tabs keep a fixed 155-pixel strip; the client panel below takes all other height through
    // its stretch factor of 1.
    PnlTop->setFixedHeight(155);
    PageControl = Named(new QTabWidget(PnlTop), "PageControl");
    PnlTop->layout()->addWidget(PageControl);
    // The WHOIS tab is added first, so index 0 is the one PageControlChange treats as the single
    // search.
    CreateWhoIsTab();
    CreateSpamTab();
    // Connected after both tabs exist, so adding the first tab, which changes the current index,
    // does not call PageControlChange before the views are made.
    connect(PageControl, &QTabWidget::currentChanged, this, &TFrmMain::PageControlChange);
    Layout->addWidget(PnlTop);
    auto* PnlClient = NewPanel(GroupBox1, "PnlClient", 12);
    CreateViews(*PnlClient);
    Layout->addWidget(PnlClient, 1);
    return GroupBox1;
}

void TFrmMain::CreateWhoIsTab() {
    TabWhoIs = Named(new QWidget(PageControl), "TabWhoIs");
    PageControl->addTab(TabWhoIs, QStringLiteral("WHOIS検索"));
    CmbWhoIsServer = Named(new QComboBox(TabWhoIs), "CmbWhoIsServer");
    // A server typed by hand is asked as it stands, and never joins the list.
    CmbWhoIsServer->setEditable(true);
    CmbWhoIsServer->setInsertPolicy(QComboBox::NoInsert);
    CmbWhoIsServer->setGeometry(kLeft, 16, 160, kEditHeight);
    EdtIPAddress = Named(new QLineEdit(TabWhoIs), "EdtIPAddress");
    EdtIPAddress->setGeometry(kLeft, 40, 160, kEditHeight);
    // Search and stop buttons share one rectangle; the stop button starts hidden, so the search
    // button is the one shown at start.
    BtnFind = NewButton(TabWhoIs, "BtnFind", QStringLiteral(" 検　索  "), {kLeft, 66, 80, 25});
    BtnStopWhoIs = NewButton(TabWhoIs, "BtnStopWhoIs", QStringLiteral("中断"), {kLeft, 66, 80, 25});
    BtnStopWhoIs->hide();
    ChkAuto = NewCheckBox(TabWhoIs, "ChkAuto", QStringLiteral("サーバ自動選択"), {240, 16});
    ChkDb = NewCheckBox(TabWhoIs, "ChkDb", QStringLiteral("キャッシュ情報優先"), {240, 32});
    connect(BtnFind, &QPushButton::clicked, this, &TFrmMain::BtnFindClick);
    connect(BtnStopWhoIs, &QPushButton::clicked, this, &TFrmMain::BtnStopClick);
    // BtnFind is the default button of the tab: Enter in its boxes searches.
    connect(EdtIPAddress, &QLineEdit::returnPressed, this, &TFrmMain::BtnFindClick);
    connect(CmbWhoIsServer->lineEdit(), &QLineEdit::returnPressed, this, &TFrmMain::BtnFindClick);
}

void TFrmMain::CreateSpamTab() {
    TabSPAM = Named(new QWidget(PageControl), "TabSPAM");
    PageControl->addTab(TabSPAM, QStringLiteral("一括プロバイダー調査"));
    EdtFileName = Named(new QLineEdit(TabSPAM), "EdtFileName");
    EdtFileName->setGeometry(kLeft, 16, 160, kEditHeight);
    BtnSpam = NewButton(TabSPAM, "BtnSpam", QStringLiteral("調査開始"), {kLeft, 42, 84, 25});
    BtnStopSpam = NewButton(TabSPAM, "BtnStopSpam", QStringLiteral("中断"), {kLeft, 42, 84, 25});
    BtnStopSpam->hide();
    BtnReport = NewButton(TabSPAM, "BtnReport", QStringLiteral("レポート"), {152, 42, 108, 25});
    BtnBLIPLst =
        NewButton(TabSPAM, "BtnBLIPLst", QStringLiteral("ブラックリスト"), {264, 42, 108, 25});
    ChkBlackList =
        NewCheckBox(TabSPAM, "ChkBlackList", QStringLiteral("ブラックリスト対象"), {kLeft, 72});
    // Checked here, though FormCreate later sets it from Settings().BlackList.
    ChkBlackList->setChecked(true);
    // The panel is in no layout; FormResize pins it to the bottom edge of the tab.
    PnlProgress = NewPanel(TabSPAM, "PnlProgress", kProgressBorder);
    ProgressBar = Named(new QProgressBar(PnlProgress), "ProgressBar");
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    PnlProgress->layout()->addWidget(ProgressBar);
    connect(BtnSpam, &QPushButton::clicked, this, &TFrmMain::BtnSpamClick);
    connect(BtnStopSpam, &QPushButton::clicked, this, &TFrmMain::BtnStopClick);
    connect(BtnReport, &QPushButton::clicked, this, &TFrmMain::BtnReportClick);
    connect(BtnBLIPLst, &QPushButton::clicked, this, &TFrmMain::BtnBLIPLstClick);
    // The filter turns each resize of the tab into a FormResize call.
    TabSPAM->installEventFilter(this);
}

void TFrmMain::CreateViews(QWidget& Client) {
    Model = new TResultModel(this);
    LstView = Named(new QTableView(&Client), "LstView");
    LstView->setModel(Model);
    Controls::SetUpRowList(*LstView);
    // Seven widths for eight columns: the eighth column is left to the stretch of the last section
    // below.
    const int Widths[] = {72, 94, 182, 96, 192, 38, 120};
    for (int Column = 0; Column < static_cast<int>(std::size(Widths)); ++Column)
        LstView->horizontalHeader()->resizeSection(Column,
                                                   FittedWidth(*LstView, Column, Widths[Column]));
    LstView->horizontalHeader()->setStretchLastSection(true);
    LstView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The WHOIS tab is current at start, so the memo shows and the list waits for
    // PageControlChange.
    LstView->hide();
    connect(LstView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& Index) { LstViewDblClick(Index.row()); });
    MemView = Named(new QPlainTextEdit(&Client), "MemView");
    MemView->setReadOnly(true);
    MemView->setFont(MemoFont());
    MemView->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Client.layout()->addWidget(LstView);
    Client.layout()->addWidget(MemView);
}

void TFrmMain::CreateMenus() {
    QMenu* File = Named(menuBar()->addMenu(QStringLiteral("ファイル(&F)")), "MIFile");
    MISelectDb = NewMenuItem(File, "MISelectDb", QStringLiteral("データベースを開く(&O)"));
    File->addSeparator();
    MIClose = NewMenuItem(File, "MIClose", QStringLiteral("終了(&X)"));
    QMenu* Tools = Named(menuBar()->addMenu(QStringLiteral("ツール(&T)")), "MITools");
    MISetup = NewMenuItem(Tools, "MISetup", QStringLiteral("オプション設定(&O)"));
    // The tools menu is hidden, so its setup item cannot be chosen from the menu bar.
    Tools->menuAction()->setVisible(false);
    QMenu* Help = Named(menuBar()->addMenu(QStringLiteral("ヘルプ(&H)")), "MIHelp");
    MIVersion = NewMenuItem(Help, "MIVersion", QStringLiteral("バージョン情報(&V)"));
    connect(MISelectDb, &QAction::triggered, this, &TFrmMain::MISelectDbClick);
    connect(MIClose, &QAction::triggered, this, &TFrmMain::MICloseClick);
    connect(MISetup, &QAction::triggered, this, &TFrmMain::MISetupClick);
    connect(MIVersion, &QAction::triggered, this, &TFrmMain::MIVersionClick);

    EditSelectAll = Named(new QAction(QStringLiteral("すべてを選択(&A)"), this), "EditSelectAll");
    EditSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    EditSelectAll->setToolTip(QStringLiteral("すべてを選択"));
    EditSelectAll->setStatusTip(QStringLiteral("ドキュメント全体を選択する"));
    // Added to the window itself so Ctrl+A works wherever focus is; it selects all only in a line
    // edit or the memo and does nothing elsewhere, such as in the list.
    addAction(EditSelectAll);
    connect(EditSelectAll, &QAction::triggered, this, [this] {
        if (auto* Edit = qobject_cast<QLineEdit*>(focusWidget()))
            Edit->selectAll();
        else if (auto* Memo = qobject_cast<QPlainTextEdit*>(focusWidget()))
            Memo->selectAll();
    });
}

void TFrmMain::FormCreate(const std::string& IniFile, std::unique_ptr<TTicker> Ticker) {
    // The workspace comes first: Settings() reads through it, and the model keeps a pointer to its
    // result rows.
    Workspace = std::make_unique<TWorkspace>(IniFile, *this, std::move(Ticker));
    Model->SetRows(Workspace->ResultRows());
    if (Settings().ResumeForm)
        FormEx->LoadPlacement(Settings().Ini(), true);
    // A shared cache's location is no file to look for.
    if (!IsSharedCacheLocation(Settings().DbFileName))
        Settings().DbFileName = ChooseFile(
            Settings().DbFileName, QStringLiteral("データベースファイルを選択してください。"),
            false, QStringLiteral("xdb"), QStringLiteral("XDBファイル形式 (*.xdb)|*.xdb"));
    EdtIPAddress->clear();
    ChkAuto->setChecked(Settings().AutoSelect);
    ChkDb->setChecked(Settings().UseCache);
    ChkBlackList->setChecked(Settings().BlackList);
    EdtFileName->setText(QString::fromStdString(Settings().IPFileName));
    // Runs after the check boxes are set; it also starts the auto-save timer.
    InitServerBox();
}

void TFrmMain::InitServerBox() {
    CmbWhoIsServer->clear();
    for (const std::string& Host : Settings().Servers)
        CmbWhoIsServer->addItem(SjisToQString(Host));
    // An empty server list leaves the box empty, to be typed into.
    if (CmbWhoIsServer->count() > 0)
        CmbWhoIsServer->setCurrentIndex(0);
    ChkDb->setEnabled(true);
    // An AutoSave of 0 leaves the timer stopped, so OnAutoSave never runs from it.
    if (Settings().AutoSave != 0) {
        AutoSaveCountdown = Settings().AutoSave;
        TimerAutoSave->start();
    }
}

TINIObj& TFrmMain::Settings() {
    return Workspace->Settings();
}

void TFrmMain::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // Focus goes to the address box each time the window is shown.
    EdtIPAddress->setFocus();
}

void TFrmMain::FormResize() {
    // Subtracting twice the edit's x keeps the kLeft margin on both sides: a tab 400 wide gives an
    // edit 368 wide.
    EdtFileName->resize(TabSPAM->width() - 2 * EdtFileName->x(), EdtFileName->height());
    // The progress panel spans the tab's full width along its bottom 18 pixels.
    PnlProgress->setGeometry(0, TabSPAM->height() - kProgressHeight, TabSPAM->width(),
                             kProgressHeight);
}

bool TFrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == TabSPAM && Event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(Watched, Event);
}

void TFrmMain::PageControlChange() {
    // Tab 0 shows the memo for a single reply; the bulk tab shows the list instead.
    const bool WhoIs = PageControl->currentIndex() == 0;
    MemView->setVisible(WhoIs);
    LstView->setVisible(!WhoIs);
    (WhoIs ? EdtIPAddress : EdtFileName)->setFocus();
}

// Runs each time the event loop is about to wait, and clears Busy only outside every TActionScope.
// Example: in MISetupClick the depth is 1 while the dialog's own loop waits, so Busy stays set,
// and it clears at the first wait after the method returns.
void TFrmMain::Idle() {
    if (ActionDepth == 0)
        Busy = false;
}

// Refuses a second action until the window has been idle; a caller must return at once on false.
bool TFrmMain::BeginAction() {
    if (Busy)
        return false;
    Busy = true;
    return true;
}

void TFrmMain::MICloseClick() {
    if (!BeginAction())
        return;
    close();
}

void TFrmMain::MISetupClick() {
    if (!BeginAction())
        return;
    // Keeps Busy set through the modal dialog's event loop.
    TActionScope Scope(*this);
    QDialog Setup(this);
    Setup.setObjectName(QStringLiteral("FrmSetup"));
    Setup.setWindowTitle(QStringLiteral("オプション設定"));
    Setup.resize(365, 274);
    TFormEx Placed(Setup, TWorkAreaRule::NearestScreen);
    Placed.CenterOnForm(*this);
    // Returns when the dialog closes; nothing is read back from it.
    Placed.ShowModalPlaced();
}

// Only sets StopFlag, and only after Yes; the run sees it through StopRequested, and nothing here
// clears it.
void TFrmMain::BtnStopClick() {
    if (Dialogs::ShowMessage(this, QStringLiteral("中断しますか？"), QStringLiteral("問い合わせ"),
                             QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        StopFlag = true;
}

void TFrmMain::closeEvent(QCloseEvent* Event) {
    if (Dialogs::ShowMessage(this, QStringLiteral("終了しますか？"), QStringLiteral("問い合わせ"),
                             QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        // Any answer but Yes cancels the close and keeps the window open.
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

// Copies the check box states into the settings; writing them out is left to Workspace->Close in
// FormDestroy.
void TFrmMain::FormClose() {
    Closing = true;
    StopFlag = true; // a run still going ends at its next step, without its result box
    // No auto-save tick follows once closing has begun.
    TimerAutoSave->stop();
    Settings().AutoSelect = ChkAuto->isChecked();
    Settings().UseCache = ChkDb->isChecked();
    Settings().BlackList = ChkBlackList->isChecked();
    // A failed placement save is shown but does not stop the close.
    try {
        if (Settings().ResumeForm)
            FormEx->SavePlacement(Settings().Ini());
    } catch (const std::exception& Failure) {
        ShowError(Failure.what());
    }
}

void TFrmMain::FormDestroy() {
    // The model is emptied before the workspace, whose rows it points at, is closed and freed.
    Model->SetRowCount(0);
    // Saved here rather than left to the databases' and settings' own ends, which have
    // nobody to tell of a failure.
    try {
        Workspace->Close();
    } catch (const std::exception& Failure) {
        ShowError(Failure.what());
    }
    // Freed here, in the destructor body, before the child widgets are destroyed.
    Workspace.reset();
}

} // namespace quellar
