// One run of Tavrine's window, as a user would start it with the button, timed from the
// click to the end (run it under xvfb-run; tavrine_window_run.sh compares it with
// tavrine-cli on the same file and conditions):
//   tavrine_window_bench INI INPUT OUTPUT LINE_CONDITION DATE_CONDITION LEVEL
// Prints the seconds of the run and the rows shown.
#include "common/form/Dialogs.h"
#include "tavrine/ui/UnitMain.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "tavrine_window_bench INI INPUT OUTPUT LINE DATE LEVEL\n");
        return 2;
    }
    tavrine::TFrmMain Window(argv[1]);
    Window.show();
    QCoreApplication::processEvents();
    Window.findChild<QComboBox*>(QStringLiteral("CmbRegExpIP"))
        ->setEditText(QString::fromUtf8(argv[4]));
    Window.findChild<QComboBox*>(QStringLiteral("CmbRegExpYMD"))
        ->setEditText(QString::fromUtf8(argv[5]));
    Window.findChild<QComboBox*>(QStringLiteral("CmbLevel"))->setCurrentIndex(std::atoi(argv[6]));
    Dialogs::SetUnattended(true); // the result box is not waited for
    Dialogs::SetNextFileName(QString::fromUtf8(argv[2]));
    Dialogs::SetNextFileName(QString::fromUtf8(argv[3]));
    QElapsedTimer Clock;
    Clock.start();
    Window.BtnListClick();
    const double Seconds = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
    std::printf("%.3f %d\n", Seconds, Window.ShownRowCount());
    return 0;
}
