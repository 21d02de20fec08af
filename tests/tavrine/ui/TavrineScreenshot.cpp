// Runs the Tavrine window once over a given file, with every dialog answered, and saves
// a picture of the window: a look at the real thing for reviews, not a test.
//   tavrine_screenshot --ini FILE --input FILE --output FILE --png FILE
//                      [--line PATTERN] [--date PATTERN]
#include "common/form/Dialogs.h"
#include "tavrine/ui/UnitMain.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFontInfo>
#include <QTimer>
#include <cstdio>

using namespace tavrine;

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QCommandLineParser Parser;
    Parser.addHelpOption();
    for (const char* Name : {"ini", "input", "output", "png", "line", "date"})
        Parser.addOption(
            QCommandLineOption(QLatin1String(Name), QString(), QStringLiteral("VALUE")));
    Parser.process(App);
    for (const char* Name : {"ini", "input", "output", "png"})
        if (!Parser.isSet(QLatin1String(Name))) {
            std::fprintf(stderr, "tavrine_screenshot: --%s is missing\n", Name);
            return 2;
        }

    Dialogs::SetUnattended(true);
    TFrmMain Window(Parser.value(QStringLiteral("ini")).toStdString());
    Window.show();
    if (Parser.isSet(QStringLiteral("line")))
        Window.findChild<QComboBox*>(QStringLiteral("CmbRegExpIP"))
            ->setEditText(Parser.value(QStringLiteral("line")));
    if (Parser.isSet(QStringLiteral("date")))
        Window.findChild<QComboBox*>(QStringLiteral("CmbRegExpYMD"))
            ->setEditText(Parser.value(QStringLiteral("date")));
    Dialogs::SetNextFileName(Parser.value(QStringLiteral("input")));
    Dialogs::SetNextFileName(Parser.value(QStringLiteral("output")));
    Window.BtnListClick();
    for (const Dialogs::TMessage& Message : Dialogs::ShownMessages())
        std::printf("%s: %s\n", Message.Caption.toUtf8().constData(),
                    Message.Text.toUtf8().constData());

    std::printf("font: %s\n", QFontInfo(Window.font()).family().toUtf8().constData());
    // Let the window settle and paint before the picture.
    QTimer::singleShot(500, &App, [] { QCoreApplication::exit(0); });
    App.exec();
    const bool Saved = Window.grab().save(Parser.value(QStringLiteral("png")), "PNG");
    return Saved ? 0 : 1;
}
