// Window placement memory, busy feedback and button switching of TFormEx.
#include "common/form/LibForm.h"

#include "common/IniFile.h"
#include "tests/support/ScratchFolder.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <xcb/xcb.h>

// Registers TBounds so it can serve as a QTest data column.
Q_DECLARE_METATYPE(TBounds)

namespace {

// How long to wait for the window system to show, focus or lay out a window: a wait ends
// as soon as its condition holds, and a loaded machine may take seconds.
constexpr int kWindowWaitMs = 30000;

// The window is owned by the unique_ptr, and Window is declared before Form so it exists when the
// constructor uses it. The object name "FrmTest" is the form part of the placement key. The
// default geometry 20,30,300,200 is the fallback that several tests expect when no record applies.
struct TTestForm {
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    TFormEx* Form;

    explicit TTestForm(QRect Start = QRect(20, 30, 300, 200)) {
        Window->setObjectName(QStringLiteral("FrmTest"));
        Window->setGeometry(Start);
        Form = new TFormEx(*Window);
    }
    // Position and size as QWidget reports them, compared against TBounds values.
    QRect Bounds() const { return QRect(Window->pos(), Window->size()); }
};

// TBounds holds left, top, width, height. A stored record instead reads state, top, left, width,
// height, so "0,50,60,300,200" becomes {60, 50, 300, 200}.
TBounds BoundsOf(const QRect& R) {
    return {R.x(), R.y(), R.width(), R.height()};
}

// Available geometry of the primary screen, which is the area the clamping tests expect windows to
// be fitted into.
QRect Area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

class LibFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TScratchFolder> Dir;
    // init builds a new scratch folder and INI file for each test, so every test starts without
    // stored records.
    std::unique_ptr<TIniFile> Ini;

    // Records go into the "Forms" section, under the key that Key builds.
    void WriteRecord(const QString& Key, const char* Value) {
        Ini->WriteString("Forms", Key.toStdString(), Value);
    }
    // Key is "<width>x<height>.<form>" of the primary screen's full geometry, e.g.
    // "1920x1080.FrmTest" on a screen of that size.
    QString Key(const char* Form = "FrmTest") const {
        const QSize S = QGuiApplication::primaryScreen()->geometry().size();
        return QStringLiteral("%1x%2.%3").arg(S.width()).arg(S.height()).arg(QLatin1String(Form));
    }

private slots:
    void init() {
        Dir = std::make_unique<TScratchFolder>();
        Ini = std::make_unique<TIniFile>(*Dir / "Test.INI");
    }

    void keyNamesResolutionAndForm() {
        TTestForm T;
        QCOMPARE(T.Form->PlacementKey(), Key());
    }

    // Rows are clamped into Area with R and B as its right and bottom edges. A left edge past R
    // ends at R - 300, so the 300-wide window touches the right edge. A window larger than the
    // area takes the area's size. Text entries and the largest int values land at the area's
    // origin and bottom-right corner. A record of only the state keeps the start bounds, and state
    // 1 comes back normal.
    void loadPlacement_data() {
        QTest::addColumn<QByteArray>("Value");
        QTest::addColumn<TBounds>("Expected");
        const QRect A = Area();
        const int R = A.x() + A.width(), B = A.y() + A.height();
        auto Row = [](const char* Name, QString Value, TBounds Expected) {
            QTest::newRow(Name) << Value.toLatin1() << Expected;
        };
        Row("inside", QStringLiteral("0,50,60,300,200"), {60, 50, 300, 200});
        Row("left beyond right edge", QStringLiteral("0,50,%1,300,200").arg(R + 100),
            {R - 300, 50, 300, 200});
        Row("top beyond bottom edge", QStringLiteral("0,%1,60,300,200").arg(B + 5),
            {60, B - 200, 300, 200});
        Row("before the area", QStringLiteral("0,%1,%2,300,200").arg(A.y() - 40).arg(A.x() - 30),
            {A.x(), A.y(), 300, 200});
        Row("wider and higher than the area",
            QStringLiteral("0,0,0,%1,%2").arg(A.width() + 500).arg(A.height() + 1),
            {A.x(), A.y(), A.width(), A.height()});
        Row("entries that are no numbers", QStringLiteral("0,abc,x,300,200"),
            {A.x(), A.y(), 300, 200});
        Row("largest integers", QStringLiteral("0,2147483647,2147483647,300,200"),
            {R - 300, B - 200, 300, 200});
        Row("only the state", QStringLiteral("0"), {20, 30, 300, 200});
        Row("minimized comes back normal", QStringLiteral("1,50,60,300,200"), {60, 50, 300, 200});
    }
    void loadPlacement() {
        QFETCH(QByteArray, Value);
        QFETCH(TBounds, Expected);
        WriteRecord(Key(), Value.constData());
        TTestForm T;
        // ApplyOnLoad is set before the first load; the successful load applies the record and
        // clears the flag.
        QVERIFY(T.Form->ApplyOnLoad());
        QVERIFY(T.Form->LoadPlacement(*Ini));
        QCOMPARE(T.Form->NormalBounds(), Expected);
        QCOMPARE(BoundsOf(T.Bounds()), Expected);
        QVERIFY(!T.Form->ApplyOnLoad());
        T.Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(T.Window.get(), kWindowWaitMs));
        QVERIFY(!T.Window->isMinimized() && !T.Window->isMaximized());
    }

    // A fixed size wider and taller than the area is kept, so the window is placed with its right
    // and bottom edges on the area's: x = A.x + A.width - (A.width + 100) = A.x - 100.
    void fixedBorderLargerThanAreaEndsAtRightAndBottom() {
        const QRect A = Area();
        const QSize Fixed(A.width() + 100, A.height() + 50);
        WriteRecord(Key(), QStringLiteral("0,10,10,%1,%2")
                               .arg(Fixed.width())
                               .arg(Fixed.height())
                               .toLatin1()
                               .constData());
        TTestForm T;
        T.Window->setFixedSize(Fixed);
        QVERIFY(T.Form->LoadPlacement(*Ini));
        QCOMPARE(T.Window->size(), Fixed);
        QCOMPARE(T.Window->pos(), QPoint(A.x() - 100, A.y() - 50));
    }

    // The key carries a screen size that differs from the current one, so the record is not read:
    // LoadPlacement fails, the start geometry stays, and state 2 maximizes nothing.
    void recordOfAnotherResolutionIsNotUsed() {
        const QSize S = QGuiApplication::primaryScreen()->geometry().size();
        WriteRecord(QStringLiteral("%1x%2.FrmTest").arg(S.width() + 480).arg(S.height() + 256),
                    "2,50,60,300,200");
        TTestForm T;
        QVERIFY(!T.Form->LoadPlacement(*Ini));
        QVERIFY(!T.Form->ApplyOnLoad());
        QCOMPARE(T.Bounds(), QRect(20, 30, 300, 200));
        QCOMPARE(T.Form->NormalBounds(), (TBounds{20, 30, 300, 200}));
        T.Window->show();
        QVERIFY(!T.Window->isMaximized());
    }

    // A record holding only state 2 maximizes on show while the normal bounds stay the start
    // geometry.
    void onlyTheStateEntryStillMaximizes() {
        WriteRecord(Key(), "2");
        TTestForm T;
        QVERIFY(T.Form->LoadPlacement(*Ini));
        T.Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(T.Window.get(), kWindowWaitMs));
        QVERIFY(T.Window->isMaximized());
        QCOMPARE(T.Form->NormalBounds(), (TBounds{20, 30, 300, 200}));
    }

    // The first load applies and moves the window. The second load only takes the new record into
    // NormalBounds, with no move and no maximizing. Passing true applies it.
    void secondLoadWithoutApplyDoesNotMove() {
        WriteRecord(Key(), "0,50,60,300,200");
        TTestForm T;
        QVERIFY(T.Form->LoadPlacement(*Ini));
        QCOMPARE(T.Bounds(), QRect(60, 50, 300, 200));
        WriteRecord(Key(), "2,70,80,320,210");
        QVERIFY(T.Form->LoadPlacement(*Ini));
        QCOMPARE(T.Form->NormalBounds(), (TBounds{80, 70, 320, 210}));
        QCOMPARE(T.Bounds(), QRect(60, 50, 300, 200));
        QVERIFY(!T.Window->isMaximized());
        // Asked for again, it applies.
        QVERIFY(T.Form->LoadPlacement(*Ini, true));
        QCOMPARE(T.Bounds(), QRect(80, 70, 320, 210));
    }

    // Moves and resizes reach NormalBounds through window events, hence the waits. Maximizing
    // leaves the normal bounds as they were, and GetPlacement gives them as strings in record
    // order after state "2".
    void userPlacementIsTrackedButNotMaximizing() {
        TTestForm T;
        T.Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(T.Window.get(), kWindowWaitMs));
        T.Window->move(40, 50);
        T.Window->resize(320, 240);
        QTRY_COMPARE_WITH_TIMEOUT(T.Form->NormalBounds(), (TBounds{40, 50, 320, 240}),
                                  kWindowWaitMs);
        T.Window->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(T.Window->isMaximized() && T.Window->width() > 320, kWindowWaitMs);
        QCOMPARE(T.Form->NormalBounds(), (TBounds{40, 50, 320, 240}));
        QCOMPARE(T.Form->GetPlacement(), (std::vector<std::string>{"2", "50", "40", "320", "240"}));
    }

    // First is destroyed at the end of the block after saving. Second starts elsewhere and still
    // comes back maximized, and showNormal returns it to the saved bounds.
    void maximizedWindowComesBackMaximizedWithItsNormalBounds() {
        {
            TTestForm First;
            First.Window->show();
            QVERIFY(QTest::qWaitForWindowExposed(First.Window.get(), kWindowWaitMs));
            First.Window->move(40, 50);
            First.Window->resize(320, 240);
            First.Window->showMaximized();
            QTRY_VERIFY_WITH_TIMEOUT(First.Window->isMaximized() && First.Window->width() > 320,
                                     kWindowWaitMs);
            First.Form->SavePlacement(*Ini);
        }
        QCOMPARE(QString::fromStdString(Ini->ReadString("Forms", Key().toStdString(), "")),
                 QStringLiteral("2,50,40,320,240"));
        TTestForm Second(QRect(5, 5, 200, 100));
        QVERIFY(Second.Form->LoadPlacement(*Ini));
        Second.Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Second.Window.get(), kWindowWaitMs));
        QVERIFY(Second.Window->isMaximized());
        QCOMPARE(Second.Form->NormalBounds(), (TBounds{40, 50, 320, 240}));
        Second.Window->showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(Second.Bounds(), QRect(40, 50, 320, 240), kWindowWaitMs);
        QCOMPARE(Second.Form->NormalBounds(), (TBounds{40, 50, 320, 240}));
    }

    // Other's center is (100 + 400/2, 100 + 300/2) = (300, 250). A 200x100 window centered there
    // starts at (200, 200).
    void centerOnForm() {
        QWidget Other;
        Other.setGeometry(100, 100, 400, 300);
        TTestForm T(QRect(0, 0, 200, 100));
        T.Form->CenterOnForm(Other);
        QCOMPARE(T.Bounds(), QRect(200, 200, 200, 100));
        QCOMPARE(T.Form->NormalBounds(), (TBounds{200, 200, 200, 100}));
    }

    // The record lies far past the area's bottom-right. Under the nearest-screen rule it is
    // clamped into that screen, which puts it flush with the corner: right - 300, bottom - 200.
    void nearestScreenRuleClampsIntoTheScreenNearest() {
        const QRect A = Area();
        WriteRecord(Key(), QStringLiteral("0,%1,%2,300,200")
                               .arg(A.y() + A.height() + 900)
                               .arg(A.x() + A.width() + 700)
                               .toLatin1()
                               .constData());
        QWidget Window;
        Window.setObjectName(QStringLiteral("FrmTest"));
        Window.setGeometry(20, 30, 300, 200);
        TFormEx Form(Window, TWorkAreaRule::NearestScreen);
        QVERIFY(Form.LoadPlacement(*Ini));
        QCOMPARE(Form.NormalBounds(),
                 (TBounds{A.x() + A.width() - 300, A.y() + A.height() - 200, 300, 200}));
    }

    // The zero-delay timer runs inside the dialog's modal loop, so done(7) ends it, and
    // ShowModalPlaced returns that code with NormalBounds taken from where the dialog stood.
    void showModalPlacedGivesTheDialogsResult() {
        QDialog Dialog;
        Dialog.setGeometry(60, 70, 200, 100);
        TFormEx Form(Dialog);
        QTimer::singleShot(0, &Dialog, [&] { Dialog.done(7); });
        QCOMPARE(Form.ShowModalPlaced(), 7);
        QCOMPARE(Form.NormalBounds(), BoundsOf(QRect(Dialog.pos(), Dialog.size())));

        // A plain window is modal until it is hidden.
        QWidget Window;
        // A plain widget is made application-modal while shown, gives 0 once hidden, and
        // afterwards is non-modal again.
        TFormEx Plain(Window);
        QTimer::singleShot(0, &Window, [&] {
            QCOMPARE(Window.windowModality(), Qt::ApplicationModal);
            Window.hide();
        });
        QCOMPARE(Plain.ShowModalPlaced(), 0);
        QCOMPARE(Window.windowModality(), Qt::NonModal);
    }

    // Push and tool buttons are switched when they sit directly on the window or inside frames,
    // group boxes or tab pages, at any depth. Check boxes and children of a scroll area are left
    // alone, as are the containers themselves. A second argument limits the change to that
    // container's subtree, so Panel's group is included and everything outside it is not.
    void setButtonsEnabledReachesPanelsGroupsAndTabPagesOnly() {
        QWidget Window;
        auto* Direct = new QPushButton(&Window);
        auto* Panel = new QFrame(&Window);
        auto* InPanel = new QToolButton(Panel);
        auto* Group = new QGroupBox(Panel);
        auto* InGroup = new QPushButton(Group);
        auto* Check = new QCheckBox(Group);
        auto* Tabs = new QTabWidget(&Window);
        auto* Page = new QWidget;
        Tabs->addTab(Page, QStringLiteral("p"));
        auto* InPage = new QPushButton(Page);
        auto* Scroll = new QScrollArea(&Window);
        auto* InScroll = new QPushButton(Scroll);
        TFormEx Form(Window);

        Form.SetButtonsEnabled(false);
        for (QWidget* W : {static_cast<QWidget*>(Direct), static_cast<QWidget*>(InPanel),
                           static_cast<QWidget*>(InGroup), static_cast<QWidget*>(InPage)})
            QVERIFY2(!W->isEnabled(), W->metaObject()->className());
        QVERIFY(Check->isEnabled());
        QVERIFY(InScroll->isEnabled());
        QVERIFY(Panel->isEnabled() && Group->isEnabled() && Tabs->isEnabled());

        Form.SetButtonsEnabled(true, Panel);
        QVERIFY(InPanel->isEnabled() && InGroup->isEnabled());
        QVERIFY(!Direct->isEnabled() && !InPage->isEnabled());
    }

    // The window shows the busy cursor only while an application-modal dialog is open, and the
    // change arrives through events, hence the timed waits.
    void busyCursorWhileAModalDialogIsOpen() {
        TTestForm T;
        T.Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(T.Window.get(), kWindowWaitMs));
        QCOMPARE(T.Window->cursor().shape(), Qt::ArrowCursor);
        QDialog Dialog;
        Dialog.setWindowModality(Qt::ApplicationModal);
        Dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(T.Window->cursor().shape(), Qt::BusyCursor, kWindowWaitMs);
        Dialog.hide();
        QTRY_COMPARE_WITH_TIMEOUT(T.Window->cursor().shape(), Qt::ArrowCursor, kWindowWaitMs);
    }

    // Beeping needs an xcb event of type button press, on window 77, from the left or right
    // button. Clearing the 0x80 sent-by-client bit still counts as a press. The wheel (button 4),
    // a release, another window or a different native event type do not beep.
    void clicksThatBeepOverABlockedWindow_data() {
        QTest::addColumn<QByteArray>("Type");
        QTest::addColumn<int>("Response");
        QTest::addColumn<int>("Button");
        QTest::addColumn<quint32>("Target");
        QTest::addColumn<bool>("Beeps");
        const QByteArray Xcb("xcb_generic_event_t");
        QTest::newRow("left") << Xcb << int(XCB_BUTTON_PRESS) << 1 << 77u << true;
        QTest::newRow("right, sent by a client")
            << Xcb << (XCB_BUTTON_PRESS | 0x80) << 3 << 77u << true;
        QTest::newRow("wheel") << Xcb << int(XCB_BUTTON_PRESS) << 4 << 77u << false;
        QTest::newRow("release") << Xcb << int(XCB_BUTTON_RELEASE) << 1 << 77u << false;
        QTest::newRow("other window") << Xcb << int(XCB_BUTTON_PRESS) << 1 << 78u << false;
        QTest::newRow("not xcb") << QByteArray("windows_generic_MSG") << int(XCB_BUTTON_PRESS) << 1
                                 << 77u << false;
    }
    void clicksThatBeepOverABlockedWindow() {
        QFETCH(QByteArray, Type);
        QFETCH(int, Response);
        QFETCH(int, Button);
        QFETCH(quint32, Target);
        QFETCH(bool, Beeps);
        // Zero-initialized, so only the three fields that are set differ between rows.
        xcb_button_press_event_t Event{};
        Event.response_type = static_cast<uint8_t>(Response);
        Event.detail = static_cast<xcb_button_t>(Button);
        Event.event = Target;
        QCOMPARE(IsButtonPressOn(Type, &Event, 77), Beeps);
    }
};

QTEST_MAIN(LibFormTest)
#include "LibFormTest.moc"
