// The message box that tells how a run ended, by its result code.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

namespace quellar {

struct TResultBox {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// No box for 0 (cancelled, or already told); an "unknown error" box for a code not known.
std::optional<TResultBox> ResultBoxFor(int Code);

} // namespace quellar
