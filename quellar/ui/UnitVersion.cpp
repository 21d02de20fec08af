/*
 * Builds the version dialog by hand, at fixed pixel places: the icon on the left, three value
 * labels beside their captions, a sunken line, a fixed notice and an OK button that accepts.
 * ReadVersion fills the values from a version table while a wait cursor covers the whole screen;
 * it keeps every string for Strings() and puts three of them on the labels by their names.
 * ShowCentredOn then shows the dialog modally, centred on its owner. The value labels stay empty
 * unless ReadVersion has run first.
 */
#include "quellar/ui/UnitVersion.h"

#include "common/form/Controls.h"
#include "common/form/LibForm.h"
#include "common/form/QtText.h"
#include "quellar/ui/AppIcon.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace quellar {

namespace {

// The program's description, a little larger than the rest.
QFont DescriptionFont() {
    QFont Font = Controls::PGothic();
    // The size is set in pixels, so the label's height of 18 fits it on every screen.
    Font.setPixelSize(13);
    Font.setBold(true);
    return Font;
}

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Caption, QRect Place) {
    auto* Label = new QLabel(Caption, Parent);
    Label->setObjectName(QLatin1String(Name));
    // Plain text, so a caption or a version string holding '<' is never read as rich text; the
    // parent owns and deletes the label.
    Label->setTextFormat(Qt::PlainText);
    Label->setGeometry(Place);
    return Label;
}

// The hourglass on the whole screen while the table is read, whatever happens.
class TWaitCursor {
public:
    TWaitCursor() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Events are processed so the cursor shows before a read that may be slow.
        QCoreApplication::processEvents();
    }
    // The cursor is restored in the destructor, so it comes back even when the read throws;
    // copying is deleted so one set is never restored twice.
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TFrmVersion::TFrmVersion(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("FrmVersion"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFont(Controls::WindowFont());
    // Every place below fits this size: the OK button, 75 wide at x 152, is centred as (380 - 75)
    // / 2 rounded down, and it ends at 193 of the 204.
    setFixedSize(380, 204);
    Image = NewLabel(this, "Image", QString(), {16, 16, 40, 40});
    // The icon is asked for at 40 pixels, the same size as its label.
    Image->setPixmap(QPixmap::fromImage(ProgramIconImage(40)));
    DspDescription = NewLabel(this, "DspDescription", QString(), {72, 16, 292, 18});
    DspDescription->setFont(DescriptionFont());
    LblVersion = NewLabel(this, "LblVersion", QStringLiteral("Version   :"), {72, 42, 60, 16});
    DspVersion = NewLabel(this, "DspVersion", QString(), {136, 42, 228, 16});
    LblCopyright = NewLabel(this, "LblCopyright", QStringLiteral("著作権"), {72, 60, 60, 16});
    DspCopyright = NewLabel(this, "DspCopyright", QString(), {136, 60, 228, 30});
    DspCopyright->setWordWrap(true);
    DspCopyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* Bevel2 = new QFrame(this);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The line runs from x 16 to 364, the right edge of the value labels (72 + 292).
    Bevel2->setGeometry(16, 96, 348, 2);
    LblInfomation =
        NewLabel(this, "LblInfomation",
                 QStringLiteral("この製品は著作権法によって保護されています。著作権者の許可なく、"
                                "この製品の全部または一部を複製または配布することは、"
                                "著作権の侵害となります。"),
                 {16, 106, 348, 52});
    LblInfomation->setWordWrap(true);
    LblInfomation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(152, 168, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmVersion::ReadVersion(const TVersionResource& Resource) {
    {
        // The inner block ends the wait cursor before the labels are set.
        TWaitCursor Wait;
        Values = ReadVersionStrings(Resource);
    }
    // kVersionNames and Values run in parallel: the string for "FileVersion" is the one at the
    // same index as that name, and a name that is not in the table gives an empty string.
    const auto Value = [this](std::string_view Name) {
        for (std::size_t i = 0; i < kVersionNames.size(); ++i)
            if (kVersionNames[i] == Name)
                return SjisToQString(Values[i]);
        return QString();
    };
    DspDescription->setText(Value("FileDescription"));
    DspVersion->setText(Value("FileVersion"));
    DspCopyright->setText(Value("LegalCopyright"));
}

void TFrmVersion::ShowCentredOn(const QWidget& Owner) {
    // Placement follows the work area of the screen nearest the dialog.
    TFormEx Placed(*this, TWorkAreaRule::NearestScreen);
    Placed.CenterOnForm(Owner);
    Placed.ShowModalPlaced();
}

} // namespace quellar
