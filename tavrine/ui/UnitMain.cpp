// Building the window, its settings at start and close, and its keys.
#include "tavrine/ui/UnitMain.h"

#include "common/ProgramFolder.h"
#include "common/form/Controls.h"
#include "common/form/Dialogs.h"
#include "common/form/LibForm.h"
#include "common/form/QtText.h"
#include "tavrine/UnitINI.h"
#include "tavrine/ui/RowModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace tavrine {

namespace {

constexpr int kLeft = 16; // left offset of the input controls, kept on the right too
// The top panel's fixed height; FormResize puts the progress strip at its bottom edge.
constexpr int kTopHeight = 201;
constexpr int kProgressHeight = 18;
// Margin inside the progress frame, also added to the panel's frame width when FormResize insets
// the strip.
constexpr int kPanelBorder = 4;

using Controls::Named;

QFrame* NewPanel(QWidget* Parent, const char* Name) {
    auto* Panel = Named(new QFrame(Parent), Name);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return Panel;
}

QComboBox* NewPatternBox(QWidget* Parent, const char* Name, int Top) {
    auto* Box = Named(new QComboBox(Parent), Name);
    Box->setEditable(true);
    // The history is kept by the run, never by typing Enter.
    Box->setInsertPolicy(QComboBox::NoInsert);
    // The 457 width holds only until the first resize of PnlTop, when FormResize stretches the box
    // to the panel width less kLeft on each side.
    Box->setGeometry(kLeft, Top, 457, Box->sizeHint().height());
    return Box;
}

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Caption, int Top) {
    auto* Label = Named(new QLabel(Caption, Parent), Name);
    Label->move(kLeft, Top);
    Label->adjustSize();
    return Label;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Caption, int Left) {
    auto* Button = Named(new QPushButton(Caption, Parent), Name);
    // Every button sits at the same fixed height of 136 with size 75 by 25; only the left edge
    // varies.
    Button->setGeometry(Left, 136, 75, 25);
    return Button;
}

} // namespace

TFrmMain::TFrmMain(const std::string& IniFile, std::unique_ptr<TClock> RunClock)
    : RunClock(std::move(RunClock)) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Tavrine"));
    setFont(Controls::WindowFont());
    resize(500, 400);
    setMinimumSize(500, 400);
    // FormEx must exist before FormCreate, which may load the window placement through it, and the
    // controls must exist before FormCreate fills the pattern boxes and the level box.
    FormEx = new TFormEx(*this, TWorkAreaRule::PrimaryScreen);
    CreateControls();
    FormCreate(IniFile);
    // Keys reach the window before the control that has the focus.
    qApp->installEventFilter(this);
}

TFrmMain::~TFrmMain() {
    // The application-wide filter is taken off first, since qApp outlives the window.
    qApp->removeEventFilter(this);
    // The settings write themselves as they go (ReceivedLvl, histories, file names).
    Settings.reset();
}

void TFrmMain::CreateControls() {
    auto* Client = new QWidget(this);
    auto* Layout = new QVBoxLayout(Client);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    CreateTopPanel(*Client);
    CreateViewPanel(*Client);
    // PnlTop keeps its fixed height; PnlView, with stretch 1, takes all the height the window
    // gains.
    Layout->addWidget(PnlTop);
    Layout->addWidget(PnlView, 1);
    setCentralWidget(Client);
    Named(statusBar(), "StatusBar");
    // One simple text that stays; status tips of other widgets cannot wipe it.
    StatusText = Named(new QLabel(statusBar()), "StatusText");
    StatusText->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(StatusText, 1);
}

// The top panel places its controls by absolute geometry; only the pattern box widths and the
// progress strip follow its size, through the Resize filter installed at the end.
void TFrmMain::CreateTopPanel(QWidget& Client) {
    PnlTop = NewPanel(&Client, "PnlTop");
    PnlTop->setFixedHeight(kTopHeight);
    LblRegExpIP =
        NewLabel(PnlTop, "LblRegExpIP", QStringLiteral("正規表現条件式 (IPアドレス抽出用)"), 16);
    CmbRegExpIP = NewPatternBox(PnlTop, "CmbRegExpIP", 32);
    LblRegExpYMD =
        NewLabel(PnlTop, "LblRegExpYMD", QStringLiteral("正規表現条件式 (日付抽出)"), 60);
    CmbRegExpYMD = NewPatternBox(PnlTop, "CmbRegExpYMD", 76);
    LblRegExpIP->setBuddy(CmbRegExpIP);
    LblRegExpYMD->setBuddy(CmbRegExpYMD);

    CmbLevel = Named(new QComboBox(PnlTop), "CmbLevel");
    // The item index is the level itself: 0 for all levels, 1 to 3 for the limit; TakeConditions
    // passes the index on unchanged.
    CmbLevel->addItems({QStringLiteral("全て"), QStringLiteral("１レベルまで取得"),
                        QStringLiteral("２レベルまで取得"), QStringLiteral("３レベルまで取得")});
    CmbLevel->setGeometry(kLeft, 104, 145, CmbLevel->sizeHint().height());

    BtnList = NewButton(PnlTop, "BtnList", QStringLiteral("作　成"), kLeft);
    connect(BtnList, &QPushButton::clicked, this, &TFrmMain::BtnListClick);
    BtnStop = NewButton(PnlTop, "BtnStop", QStringLiteral("中断"), kLeft + 75 + 8);
    // The stop button appears only while a run goes; clicking it only sets StopFlag, which the run
    // checks.
    BtnStop->hide();
    connect(BtnStop, &QPushButton::clicked, this, &TFrmMain::RequestStop);

    // The progress frame gets no geometry here; FormResize sets it on each resize of PnlTop.
    PnlProgress = Named(new QFrame(PnlTop), "PnlProgress");
    auto* ProgressLayout = new QVBoxLayout(PnlProgress);
    ProgressLayout->setContentsMargins(kPanelBorder, kPanelBorder, kPanelBorder, kPanelBorder);
    ProgressBar = Named(new QProgressBar(PnlProgress), "ProgressBar");
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    ProgressLayout->addWidget(ProgressBar);
    // This filter lets eventFilter see PnlTop's Resize events.
    PnlTop->installEventFilter(this);
}

void TFrmMain::CreateViewPanel(QWidget& Client) {
    PnlView = NewPanel(&Client, "PnlView");
    auto* Layout = new QVBoxLayout(PnlView);
    Layout->setContentsMargins(8, 8, 8, 8);
    // The model reads Rows by reference and keeps no copy of the rows.
    Model = new TRowModel(Rows, this);
    LstView = Named(new QTableView(PnlView), "LstView");
    LstView->setModel(Model);
    Controls::SetUpRowList(*LstView);
    // Address and date get fixed widths of 108 and 88; the detail column takes the rest.
    LstView->horizontalHeader()->resizeSection(0, 108);
    LstView->horizontalHeader()->resizeSection(1, 88);
    LstView->horizontalHeader()->setStretchLastSection(true);
    LstView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Layout->addWidget(LstView);
}

void TFrmMain::FormCreate(const std::string& IniFile) {
    // ProgramFolder also serves as the starting folder of the file dialogs.
    ProgramFolder = FolderOfFile(IniFile);
    Settings = std::make_unique<TINIObj>(IniFile, ProgramFolder);
    // Placement is restored only when ResumeForm is set, and saved under the same rule in
    // closeEvent.
    if (Settings->ResumeForm)
        FormEx->LoadPlacement(Settings->Ini());
    FillHistory(*CmbRegExpIP, Settings->RegExpIP);
    FillHistory(*CmbRegExpYMD, Settings->RegExpYMD);
    const int Level = Settings->ReceivedLvl;
    // An index outside the list, such as 7 or -1 from the settings, falls back to 0, all levels.
    CmbLevel->setCurrentIndex(Level >= 0 && Level < CmbLevel->count() ? Level : 0);
}

void TFrmMain::FillHistory(QComboBox& Box, const std::vector<std::string>& History) {
    Box.clear();
    for (const std::string& Entry : History)
        Box.addItem(SjisToQString(Entry));
    // The first entry becomes the box's text; an empty history leaves the box empty.
    if (Box.count() > 0)
        Box.setCurrentIndex(0);
}

void TFrmMain::FormResize() {
    // With PnlTop 500 wide, each pattern box becomes 468 wide.
    const int Width = PnlTop->width() - 2 * kLeft;
    CmbRegExpIP->resize(Width, CmbRegExpIP->height());
    CmbRegExpYMD->resize(Width, CmbRegExpYMD->height());
    // If the frame width is 2, Inset is 6 and the 18-high strip starts at 201 - 6 - 18 = 177,
    // spanning the panel less 6 on each side.
    const int Inset = PnlTop->frameWidth() + kPanelBorder;
    PnlProgress->setGeometry(Inset, PnlTop->height() - Inset - kProgressHeight,
                             PnlTop->width() - 2 * Inset, kProgressHeight);
}

// True means the key is taken and never reaches the focused control.
bool TFrmMain::FormKeyPress(int Key) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Enter in a pattern box must not start anything.
        focusNextChild();
        return true;
    }
    // Escape is taken only while a run goes; otherwise it passes on as usual.
    if (Key == Qt::Key_Escape && Running) {
        RequestStop();
        return true;
    }
    return false;
}

// The application-wide filter sees every object's events, so keys are taken only from widgets
// whose window is this one; file dialogs and message boxes keep their own Enter and Escape.
bool TFrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PnlTop && Event->type() == QEvent::Resize) {
        FormResize();
    } else if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() &&
               static_cast<QWidget*>(Watched)->window() == this) {
        if (FormKeyPress(static_cast<QKeyEvent*>(Event)->key()))
            return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TFrmMain::closeEvent(QCloseEvent* Event) {
    // Any answer but Yes keeps the window open, and a run in progress goes on.
    if (Dialogs::ShowMessage(this, QStringLiteral("終了しますか？"), QStringLiteral("問い合わせ"),
                             QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        Event->ignore();
        return;
    }
    // Set before the run can end, so ShowRunResult shows no box for a run cut short by closing.
    Closing = true;
    RequestStop(); // a run still going ends at its next line
    // The level box is stored only here, at close, before Save writes it.
    Settings->ReceivedLvl = CmbLevel->currentIndex();
    // Saved here rather than left to the settings object's end, which has nobody to tell
    // of a failure.
    try {
        if (Settings->ResumeForm)
            FormEx->SavePlacement(Settings->Ini());
        Settings->Save();
    } catch (const std::exception& Failure) {
        // A failed save is reported, yet the window still closes below.
        ShowError(Failure.what());
    }
    Event->accept();
}

} // namespace tavrine
