// The version dialog: the program's icon, description, version and copyright read from
// the version table, and a fixed notice.
#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "common/version/VersionInfo.h"
#endif

class QLabel;
class QPushButton;

namespace quellar {

class TFrmVersion : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVersion(QWidget* Owner);

    // Reads the eight strings of Resource under the hourglass and shows three of them.
    void ReadVersion(const TVersionResource& Resource);
    const TVersionStrings& Strings() const { return Values; }
    // Shows the dialog modally, centred on Owner; returns when it is closed.
    void ShowCentredOn(const QWidget& Owner);

private:
    TVersionStrings Values;
    QLabel* Image = nullptr;
    QLabel* DspDescription = nullptr;
    QLabel* LblVersion = nullptr;
    QLabel* DspVersion = nullptr;
    QLabel* LblCopyright = nullptr;
    QLabel* DspCopyright = nullptr;
    QLabel* LblInfomation = nullptr;
    QPushButton* OKButton = nullptr;
};

} // namespace quellar
