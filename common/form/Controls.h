// Small helpers both windows build their controls with.
#pragma once

#include <QFont>
#include <QLatin1String>
#include <QStringList>

class QTableView;

namespace Controls {

// The designs' Windows fonts are never installed on Linux; the IPA fonts have their
// metrics and are taken in their place. The size is the window's to set.
inline QFont PGothic() {
    QFont Font;
    Font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    return Font;
}

inline QFont Gothic() {
    QFont Font;
    Font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")});
    Font.setStyleHint(QFont::TypeWriter);
    return Font;
}

// The size of both windows' text: the designs' 9 points on a screen of 96 dots an inch,
// kept in pixels because the controls are placed and sized in pixels. A size in points
// would grow with the screen's resolution setting and no longer fit the controls.
constexpr int kWindowFontPixels = 12;

// The font of both windows and of their dialogs.
inline QFont WindowFont() {
    QFont Font = PGothic();
    Font.setPixelSize(kWindowFontPixels);
    return Font;
}

// Widget, named as the design names it (what tests and placement memory find it by).
template <class TWidget> TWidget* Named(TWidget* Widget, const char* Name) {
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// The list view of a run's rows: read-only, whole rows selected one at a time, no grid, and
// rows of one fixed height, so the view places any row without asking for the others.
void SetUpRowList(QTableView& View);

} // namespace Controls
