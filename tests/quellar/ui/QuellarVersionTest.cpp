// The version dialog from the menu, and the program's icon drawn from its SVG file.
#include "common/CodePage.h"
#include "common/form/Dialogs.h"
#include "quellar/ui/AppIcon.h"
#include "quellar/ui/UnitMain.h"
#include "quellar/ui/UnitVersion.h"
#include "tests/support/ScratchFolder.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace quellar;

namespace {

// How long to wait for the window system to show, focus or lay out a window: a wait ends
// as soon as its condition holds, and a loaded machine may take seconds.
constexpr int kWindowWaitMs = 30000;

QString LabelText(QWidget& Dialog, const char* Name) {
    return Dialog.findChild<QLabel*>(QLatin1String(Name))->text();
}

} // namespace

class QuellarVersionTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
    }

    void theMenuShowsTheBuildsVersionCentredOnTheWindow() {
        TScratchFolder Dir;
        TFrmMain Window(Dir / "Quellar.INI");
        Window.move(100, 80);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window, kWindowWaitMs));
        QEventLoop Idle;
        QTimer::singleShot(1, &Idle, &QEventLoop::quit);
        Idle.exec();

        bool Seen = false;
        QTimer Watch;
        connect(&Watch, &QTimer::timeout, &Window, [&] {
            auto* Dialog = qobject_cast<TFrmVersion*>(QApplication::activeModalWidget());
            if (!Dialog || Seen)
                return;
            Seen = true;
            // Closed first, so that a failed check below never leaves it open.
            QTimer::singleShot(0, Dialog, &QDialog::accept);
            QCOMPARE(Dialog->windowTitle(), QStringLiteral("バージョン情報"));
            QCOMPARE(Dialog->size(), QSize(380, 204));
            QCOMPARE(LabelText(*Dialog, "DspVersion"), QStringLiteral(QUELLAR_VERSION));
            QCOMPARE(LabelText(*Dialog, "DspDescription"),
                     QStringLiteral("Quellar WHOIS検索・プロバイダー調査"));
            QVERIFY(
                LabelText(*Dialog, "DspCopyright").startsWith(QStringLiteral("Copyright (C) ")));
            QCOMPARE(LabelText(*Dialog, "LblVersion"), QStringLiteral("Version   :"));
            QCOMPARE(LabelText(*Dialog, "LblCopyright"), QStringLiteral("著作権"));
            QVERIFY(LabelText(*Dialog, "LblInfomation").contains(QStringLiteral("著作権法")));
            QVERIFY(!Dialog->findChild<QLabel*>(QStringLiteral("Image"))->pixmap().isNull());
            QCOMPARE(SjisToUtf8(Dialog->Strings()[6]), std::string("Quellar"));
            const QPoint Centre = Window.geometry().center();
            QVERIFY(std::abs(Dialog->geometry().center().x() - Centre.x()) <= 2);
            QVERIFY(QApplication::overrideCursor() == nullptr); // the hourglass is gone
            QVERIFY(Dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->isDefault());
        });
        Watch.start(10);
        Window.findChild<QAction*>(QStringLiteral("MIVersion"))->trigger();
        QVERIFY(Seen);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void aTableWithoutTranslationLeavesTheLabelsEmpty() {
        TVersionResource Resource;
        Resource.Strings["\\StringFileInfo\\041103A4\\FileVersion"] = "9.9.9";
        TFrmVersion Dialog(nullptr);
        Dialog.ReadVersion(Resource);
        QVERIFY(LabelText(Dialog, "DspVersion").isEmpty());
        Resource.Translations = {0x03A40411};
        Dialog.ReadVersion(Resource);
        QCOMPARE(LabelText(Dialog, "DspVersion"), QStringLiteral("9.9.9"));
        QVERIFY(LabelText(Dialog, "DspDescription").isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void theIconIsDrawnFromItsShapes() {
        const QImage Icon = ProgramIconImage(64);
        QCOMPARE(Icon.size(), QSize(64, 64));
        QCOMPARE(qAlpha(Icon.pixel(0, 0)), 0);                         // outside the rounded square
        QCOMPARE(QColor(Icon.pixel(32, 4)), QColor(0x1d, 0x4e, 0x89)); // the square
        QCOMPARE(QColor(Icon.pixel(16, 22)), QColor(0xe8, 0xf1, 0xfb)); // the globe
        QCOMPARE(QColor(Icon.pixel(50, 50)), QColor(0xf5, 0xb8, 0x2e)); // the handle
        // Scaled, the same shapes stand in the same places.
        QCOMPARE(QColor(ProgramIconImage(128).pixel(33, 45)), QColor(0xe8, 0xf1, 0xfb));
    }

    void notAnSvgDrawsNothing_data() {
        QTest::addColumn<QByteArray>("Text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other root") << QByteArray("<html width=\"64\"/>");
        QTest::newRow("no size") << QByteArray("<svg><rect width=\"4\" height=\"4\"/></svg>");
        QTest::newRow("broken") << QByteArray("<svg viewBox=\"0 0 8 8\"><rect");
    }
    void notAnSvgDrawsNothing() {
        QFETCH(QByteArray, Text);
        QVERIFY(DrawSvgShapes(Text, 16).isNull());
    }
};

QTEST_MAIN(QuellarVersionTest)
#include "QuellarVersionTest.moc"
