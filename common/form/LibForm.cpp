/*
 * TFormEx is owned by its window as a QObject child and follows the window through an event
 * filter. Moves and resizes in normal state update the remembered normal bounds. A modal box
 * blocking the window turns on a busy cursor and a native filter that beeps on clicks. Hiding the
 * window ends ShowModalPlaced's loop. Placements are saved as "state,Top,Left,Width,Height" text
 * in the Forms section of the settings file, keyed by primary screen size and form name.
 * SetPlacement clamps the bounds into a screen's work area before moving the window.
 * SetButtonsEnabled walks the widget tree to toggle buttons.
 */
#include "common/form/LibForm.h"

#include "common/IniFile.h"
#include "common/LibConv.h"
#include "common/form/QtText.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <xcb/xcb.h>

namespace {

constexpr std::string_view kFormsSection = "Forms";

// Clamps rather than truncates, so a 64-bit position far off screen becomes the nearest 32-bit
// value instead of wrapping around.
int32_t ToInt32(int64_t V) {
    return static_cast<int32_t>(std::clamp<int64_t>(V, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Empty text gives no entries, which LoadPlacement reports as no record. Otherwise every comma
// splits and empty pieces are kept: "a,,b" gives three entries.
std::vector<std::string> SplitCommas(const std::string& Text) {
    std::vector<std::string> List;
    if (Text.empty())
        return List;
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Comma = Text.find(',', Start);
        // With no comma left, Comma is npos, and npos - Start makes substr take the rest of the
        // text.
        List.push_back(Text.substr(Start, Comma - Start));
        if (Comma == std::string::npos)
            return List;
        Start = Comma + 1;
    }
}

// The distance from P to the nearest point of R, zero when P is inside. It is computed in 64 bits
// so the squares do not overflow. Example: R spanning x 0 to 1919 and P.x 2000 give Dx 81.
int64_t SquaredDistance(const QRect& R, const QPoint& P) {
    const int64_t Dx =
        std::max({int64_t{R.left()} - P.x(), int64_t{0}, int64_t{P.x()} - R.right()});
    const int64_t Dy =
        std::max({int64_t{R.top()} - P.y(), int64_t{0}, int64_t{P.y()} - R.bottom()});
    return Dx * Dx + Dy * Dy;
}

QScreen* NearestScreen(const QPoint& P) {
    // A screen that contains the point is taken directly. Only otherwise is the nearest screen
    // searched, with the primary screen as the last resort when no screen is listed.
    QScreen* Best = QGuiApplication::screenAt(P);
    int64_t BestDistance = std::numeric_limits<int64_t>::max();
    if (!Best)
        for (QScreen* S : QGuiApplication::screens()) {
            const int64_t D = SquaredDistance(S->geometry(), P);
            if (D < BestDistance) {
                Best = S;
                BestDistance = D;
            }
        }
    return Best ? Best : QGuiApplication::primaryScreen();
}

// Containers whose buttons follow the window's: plain panels and frames, group boxes.
bool IsPanel(const QWidget& W) {
    // Plain widgets and frames must match the class exactly, so QFrame subclasses such as labels
    // or list views are not searched. Any group box counts, subclasses included.
    const QMetaObject* Meta = W.metaObject();
    return Meta == &QWidget::staticMetaObject || Meta == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox*>(&W) != nullptr;
}

constexpr Qt::WindowStates kNotNormal =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

bool IsButtonPressOn(const QByteArray& EventType, const void* Message, WId Window) {
    // Only X11 events delivered through xcb are understood. Other events, and a window with no
    // native id, never count as a click.
    if (EventType != "xcb_generic_event_t" || !Message || Window == 0)
        return false;
    const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
    // The top bit of response_type marks an event sent by another client; masking it off lets such
    // presses count too.
    if ((Event->response_type & 0x7F) != XCB_BUTTON_PRESS)
        return false;
    const auto* Press = static_cast<const xcb_button_press_event_t*>(Message);
    // Buttons 4 to 7 are the wheel.
    return Press->event == Window && Press->detail >= 1 && Press->detail <= 3;
}

class TBlockedClickBeep : public QAbstractNativeEventFilter {
public:
    explicit TBlockedClickBeep(WId Window) : Window(Window) {
        // The filter stays installed for the object's whole lifetime. TFormEx makes one when its
        // window is blocked and destroys it when the window is unblocked.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TBlockedClickBeep() override {
        // The application may already be gone when this object is destroyed, so the filter is
        // removed only while the application exists.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
        if (IsButtonPressOn(EventType, Message, Window))
            QApplication::beep();
        // Returning false lets Qt handle the event as usual; the filter only adds the beep.
        return false;
    }

private:
    WId Window;
};

TFormEx::TFormEx(QWidget& Form, TWorkAreaRule Rule) : QObject(&Form), Window(&Form), Rule(Rule) {
    // Starting from the current bounds means that saving before any move or load records where the
    // window stands.
    Normal = CurrentBounds();
    Form.installEventFilter(this);
}

TFormEx::~TFormEx() = default;

TBounds TFormEx::CurrentBounds() const {
    return {Window->x(), Window->y(), Window->width(), Window->height()};
}

bool TFormEx::IsSizeable() const {
    return Window->minimumSize() != Window->maximumSize() &&
           !Window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

bool TFormEx::IsNormalState() const {
    return (Window->windowState() & kNotNormal) == 0;
}

QString TFormEx::PlacementKey() const {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const QSize Size = Screen ? Screen->geometry().size() : QSize(0, 0);
    return QStringLiteral("%1x%2.%3")
        .arg(Size.width())
        .arg(Size.height())
        .arg(Window->objectName());
}

std::vector<std::string> TFormEx::GetPlacement() const {
    // State 1 is minimized, 2 maximized and 0 anything else. The bounds are always the normal
    // ones, so a maximized window still remembers where it returns to.
    const char* State = Window->isMinimized() ? "1" : Window->isMaximized() ? "2" : "0";
    return {State, IntToText(Normal.Top), IntToText(Normal.Left), IntToText(Normal.Width),
            IntToText(Normal.Height)};
}

void TFormEx::SavePlacement(TIniFile& Settings) const {
    std::string Value;
    for (const std::string& Entry : GetPlacement())
        Value += (Value.empty() ? "" : ",") + Entry;
    Settings.WriteString(kFormsSection, QStringToSjis(PlacementKey()), Value);
}

bool TFormEx::LoadPlacement(const TIniFile& Settings, bool Apply) {
    // Apply true forces the flag on; false keeps whatever SetApplyOnLoad set.
    if (Apply)
        ApplyFlag = true;
    struct TEndOfLoad {
        bool& Flag;
        // The guard resets ApplyFlag on every exit, so later calls to SetPlacement only record
        // bounds until the flag is set again.
        ~TEndOfLoad() { Flag = false; }
    } EndOfLoad{ApplyFlag};
    // A missing key reads as empty, which gives no entries and a false result.
    const std::string Value = Settings.ReadString(kFormsSection, QStringToSjis(PlacementKey()), "");
    return SetPlacement(SplitCommas(Value));
}

bool TFormEx::SetPlacement(const std::vector<std::string>& List) {
    // Fields the list omits keep the current bounds: a list holding only "2" leaves position and
    // size as they stand.
    Normal = CurrentBounds();
    if (List.empty())
        return false;
    int32_t* const Fields[] = {&Normal.Top, &Normal.Left, &Normal.Width, &Normal.Height};
    // Entry 0 is the state; entries 1 to 4 fill Top, Left, Width and Height. Entries past 4 are
    // ignored.
    for (std::size_t I = 1; I < List.size() && I <= 4; ++I)
        *Fields[I - 1] = StrToIntLoose(List[I]);
    ClampToWorkArea();
    if (ApplyFlag) {
        // Bounds go to the normal state; a minimized window comes back normal.
        const Qt::WindowStates Others = Window->windowState() & ~kNotNormal;
        // Clearing the three states first makes the move and resize land on the normal bounds
        // rather than on the maximized geometry.
        Window->setWindowState(Others);
        MoveTo(Normal);
        // Maximizing after the move leaves Normal as the bounds the window restores to.
        if (StrToIntLoose(List[0]) == 2)
            Window->setWindowState(Others | Qt::WindowMaximized);
    }
    return true;
}

bool TFormEx::WorkArea(QRect& Area) const {
    const QScreen* Screen = Rule == TWorkAreaRule::PrimaryScreen
                                ? QGuiApplication::primaryScreen()
                                : NearestScreen(QPoint(Normal.Left, Normal.Top));
    if (!Screen)
        return false;
    Area = Screen->availableGeometry();
    // An invalid geometry counts as no work area, and the bounds are then left unclamped.
    return Area.isValid();
}

void TFormEx::ClampToWorkArea() {
    QRect Area;
    if (!WorkArea(Area))
        return;
    // The frame the window manager adds counts against the area too.
    const QSize Frame = (Window->frameGeometry().size() - Window->size()).expandedTo(QSize(0, 0));
    const int64_t Right = int64_t{Area.x()} + Area.width();
    const int64_t Bottom = int64_t{Area.y()} + Area.height();
    // A fixed-size window keeps its size and is only moved.
    if (IsSizeable()) {
        Normal.Width = std::min(Normal.Width, Area.width() - Frame.width());
        Normal.Height = std::min(Normal.Height, Area.height() - Frame.height());
    }
    // The left and top edges are pushed in first, and the right and bottom push afterwards wins.
    // Example: a work area 1920 wide and an outer width of 2000 end with Left at -80.
    Normal.Left = std::max(Normal.Left, Area.x());
    Normal.Top = std::max(Normal.Top, Area.y());
    const int64_t OuterWidth = int64_t{Normal.Width} + Frame.width();
    const int64_t OuterHeight = int64_t{Normal.Height} + Frame.height();
    // Example: a work area from 0 to 1920, width 800, frame 10 and Left 1500. Since 1500 + 810 >
    // 1920, Left becomes 1110.
    if (Normal.Left + OuterWidth > Right)
        Normal.Left = ToInt32(Right - OuterWidth);
    if (Normal.Top + OuterHeight > Bottom)
        Normal.Top = ToInt32(Bottom - OuterHeight);
}

void TFormEx::MoveTo(const TBounds& Bounds) {
    // Placing tells eventFilter that the move and resize events from these calls are not the
    // user's placement.
    Placing = true;
    Window->move(Bounds.Left, Bounds.Top);
    if (IsSizeable())
        Window->resize(Bounds.Width, Bounds.Height);
    Placing = false;
}

void TFormEx::CenterOnForm(const QWidget& Other) {
    Normal = CurrentBounds();
    const QRect Outer = Other.frameGeometry();
    const int Width = Window->frameGeometry().width();
    const int Height = Window->frameGeometry().height();
    // The window is centered on the other window's frame using its own frame size. The halved
    // difference is negative when this window is larger, placing it up and to the left of the
    // other. ClampToWorkArea then brings it back into the work area.
    Normal.Left = ToInt32(int64_t{Outer.x()} + (int64_t{Outer.width()} - Width) / 2);
    Normal.Top = ToInt32(int64_t{Outer.y()} + (int64_t{Outer.height()} - Height) / 2);
    ClampToWorkArea();
    MoveTo(Normal);
}

int TFormEx::ShowModalPlaced() {
    Normal = CurrentBounds();
    // A QDialog runs its own modal loop. Any other widget gets the application-modal flag and a
    // local event loop, which the Hide case of eventFilter quits.
    if (auto* Dialog = qobject_cast<QDialog*>(Window.data()))
        return Dialog->exec();
    const Qt::WindowModality Before = Window->windowModality();
    Window->setWindowModality(Qt::ApplicationModal);
    QEventLoop Loop;
    ModalLoop = &Loop;
    Window->show();
    Loop.exec();
    // Cleared after the loop so that a later hide does not quit a loop that has ended.
    ModalLoop = nullptr;
    Window->setWindowModality(Before);
    return 0;
}

void TFormEx::SetButtonsEnabled(bool Enabled, QWidget* Container) {
    SetButtonsEnabledIn(Enabled, Container ? *Container : *Window);
}

void TFormEx::SetButtonsEnabledIn(bool Enabled, QWidget& Container) {
    for (QObject* Child : Container.children()) {
        auto* W = qobject_cast<QWidget*>(Child);
        // Children that are windows of their own, such as owned dialogs, are skipped.
        if (!W || W->isWindow())
            continue;
        if (qobject_cast<QPushButton*>(W) || qobject_cast<QToolButton*>(W))
            W->setEnabled(Enabled);
        else if (auto* Tabs = qobject_cast<QTabWidget*>(W))
            for (int I = 0; I < Tabs->count(); ++I)
                SetButtonsEnabledIn(Enabled, *Tabs->widget(I));
        else if (IsPanel(*W))
            SetButtonsEnabledIn(Enabled, *W);
    }
}

void TFormEx::SetBlocked(bool Now) {
    // Repeated blocks or unblocks do nothing, so the cursor saved at the first block is not
    // overwritten with the busy cursor.
    if (Now == Blocked)
        return;
    Blocked = Now;
    if (Blocked) {
        // Whether the window had its own cursor decides between restoring it and unsetting it, so
        // an inherited cursor stays inherited.
        HadOwnCursor = Window->testAttribute(Qt::WA_SetCursor);
        SavedCursor = Window->cursor();
        Window->setCursor(Qt::BusyCursor);
        // A window without a native id gives 0 here, and IsButtonPressOn then never matches.
        ClickBeep = std::make_unique<TBlockedClickBeep>(Window->internalWinId());
        return;
    }
    ClickBeep.reset();
    if (HadOwnCursor)
        Window->setCursor(SavedCursor);
    else
        Window->unsetCursor();
}

bool TFormEx::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Window) {
        switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Maximizing and minimizing do not change the normal placement.
            if (!Placing && IsNormalState())
                Normal = CurrentBounds();
            break;
        case QEvent::WindowBlocked:
            SetBlocked(true);
            break;
        case QEvent::WindowUnblocked:
            SetBlocked(false);
            break;
        case QEvent::Hide:
            // Hiding the window ends ShowModalPlaced's loop; with no loop running, the hide is
            // ignored.
            if (ModalLoop)
                ModalLoop->quit();
            break;
        default:
            break;
        }
    }
    // Events are never consumed, so the window handles every event as usual.
    return QObject::eventFilter(Watched, Event);
}
