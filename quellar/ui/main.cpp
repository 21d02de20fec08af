// Quellar: the WHOIS client's window.
#include "common/form/QtText.h"
#include "common/form/WindowStart.h"
#include "quellar/ui/AppIcon.h"
#include "quellar/ui/UnitMain.h"

#include <QApplication>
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

    const std::string IniFile = WindowStart::SettingsFileFromArguments(
        App, "Quellar", QStringLiteral("WHOIS client with a cache of replies"));
    if (IniFile.empty())
        return 1;
    try {
        TFrmMain Window(IniFile);
        Window.show();
        return App.exec();
    } catch (const std::exception& Failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Quellar"), SjisToQString(Failure.what()));
        return 1;
    }
}
