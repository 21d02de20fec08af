// Tavrine: the address extractor's window.
#include "common/ProgramFolder.h"
#include "common/form/QtText.h"
#include "common/form/WindowStart.h"
#include "tavrine/ui/UnitMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

using namespace tavrine;

int main(int argc, char** argv) {
    WindowStart::GuardPlatformStart("tavrine", "tavrine-cli");
    QApplication App(argc, argv);
    WindowStart::ApplicationCreated();
    WindowStart::LoadJapaneseTranslations(App);
    QApplication::setApplicationName(QStringLiteral("Tavrine"));
    QApplication::setApplicationVersion(QStringLiteral(QUELLAR_VERSION));

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral("IPv4 address extractor"));
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption IniOption(QStringLiteral("ini"),
                                       QStringLiteral("Use FILE as the settings file."),
                                       QStringLiteral("FILE"));
    Parser.addOption(IniOption);
    Parser.process(App);

    const std::string IniFile =
        ResolveSettingsFile("Tavrine", Parser.value(IniOption).toStdString());
    if (IniFile.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Tavrine"),
                              QStringLiteral("設定ファイルの置き場所が見つかりません。"));
        return 1;
    }
    try {
        TFrmMain Window(IniFile);
        Window.show();
        return App.exec();
    } catch (const std::exception& Failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Tavrine"), SjisToQString(Failure.what()));
        return 1;
    }
}
