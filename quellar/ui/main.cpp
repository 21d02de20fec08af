// Quellar: the WHOIS client's window.
#include "common/ProgramFolder.h"
#include "common/form/QtText.h"
#include "common/form/WindowStart.h"
#include "quellar/db/DbErrors.h"
#include "quellar/ui/AppIcon.h"
#include "quellar/ui/UnitMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

using namespace quellar;

int main(int argc, char** argv) {
    WindowStart::GuardPlatformStart("quellar", "quellar-cli");
    QApplication App(argc, argv);
    WindowStart::ApplicationCreated();
    WindowStart::LoadJapaneseTranslations(App);
    QApplication::setApplicationName(QStringLiteral("Quellar"));
    QApplication::setApplicationVersion(QStringLiteral(QUELLAR_VERSION));
    QApplication::setWindowIcon(ProgramIcon());

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral("WHOIS client with a cache of replies"));
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption IniOption(QStringLiteral("ini"),
                                       QStringLiteral("Use FILE as the settings file."),
                                       QStringLiteral("FILE"));
    Parser.addOption(IniOption);
    Parser.process(App);

    const std::string IniFile =
        ResolveSettingsFile("Quellar", Parser.value(IniOption).toStdString());
    if (IniFile.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Quellar"),
                              QStringLiteral("設定ファイルの置き場所が見つかりません。"));
        return 1;
    }
    try {
        TFrmMain Window(IniFile);
        Window.show();
        return App.exec();
    } catch (const EDbDamaged& Damaged) {
        // The server priority database is read before the window shows.
        QMessageBox::critical(nullptr, QStringLiteral("Quellar"), SjisToQString(Damaged.what()));
        return 1;
    } catch (const std::exception& Failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Quellar"), SjisToQString(Failure.what()));
        return 1;
    }
}
