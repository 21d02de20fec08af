// Window placement memory shared by every window of both programs: where the user last
// put a window in normal state, kept per screen resolution in the settings file and
// brought back inside the screen's work area; busy feedback while a modal dialog is open
// above the window; and enabling or disabling a window's buttons during long runs.
#pragma once

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class TBlockedClickBeep;
class TIniFile;

struct TBounds {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TBounds&) const = default;
};

// Which screen's work area a window is kept inside.
enum class TWorkAreaRule {
    PrimaryScreen, // Tavrine
    NearestScreen, // Quellar: the screen nearest the top-left corner of the normal bounds
};

// True when Message, an event of the native event filter, is a press of the left, middle
// or right mouse button over the native window Window (X11 through xcb only).
bool IsButtonPressOn(const QByteArray& EventType, const void* Message, WId Window);

// Attached to a top-level window (which stays its owner); the window's objectName() is
// the form name in the settings key.
class TFormEx : public QObject {
    Q_OBJECT
public:
    explicit TFormEx(QWidget& Form, TWorkAreaRule Rule = TWorkAreaRule::PrimaryScreen);
    ~TFormEx() override;

    QWidget& Form() const { return *Window; }

    // Left and Top are the frame's top-left corner, Width and Height the client size, so
    // that move() and resize() give the same bounds back.
    const TBounds& NormalBounds() const { return Normal; }
    bool ApplyOnLoad() const { return ApplyFlag; }
    void SetApplyOnLoad(bool Value) { ApplyFlag = Value; }

    // Key of the placement record: "<screen width>x<screen height>.<form name>".
    QString PlacementKey() const;

    void SavePlacement(TIniFile& Settings) const;
    // True when a record with at least one value was found. ApplyOnLoad ends false.
    bool LoadPlacement(const TIniFile& Settings, bool Apply = false);
    // state, Top, Left, Width, Height
    std::vector<std::string> GetPlacement() const;
    bool SetPlacement(const std::vector<std::string>& List);
    void ClampToWorkArea();
    void CenterOnForm(const QWidget& Other);
    // Shows the window modally where it stands; a QDialog's result, else 0.
    int ShowModalPlaced();

    // Push buttons (tool buttons included) directly in Container, and in the panels,
    // frames, group boxes and tab pages inside it; a null Container is the window.
    void SetButtonsEnabled(bool Enabled, QWidget* Container = nullptr);
    static void SetButtonsEnabledIn(bool Enabled, QWidget& Container);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TBounds CurrentBounds() const;
    bool IsSizeable() const;
    bool IsNormalState() const;
    // Work area to clamp into; false when the system reports none.
    bool WorkArea(QRect& Area) const;
    void MoveTo(const TBounds& Bounds);
    void SetBlocked(bool Blocked);

    QPointer<QWidget> Window;
    TWorkAreaRule Rule;
    TBounds Normal;
    bool ApplyFlag = true;
    bool Placing = false; // our own moves are not the user's placement
    bool Blocked = false;
    bool HadOwnCursor = false;
    QCursor SavedCursor;
    QEventLoop* ModalLoop = nullptr;
    // Qt drops clicks on a blocked window before any widget sees them, so they are
    // caught as native events while a modal dialog is open.
    std::unique_ptr<TBlockedClickBeep> ClickBeep;
};
