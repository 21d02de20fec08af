// Tavrine: the address extractor's window.
#include "common/form/QtText.h"
#include "common/form/WindowStart.h"
#include "tavrine/ui/UnitMain.h"

#include <QApplication>
#include <QMessageBox>

using namespace tavrine;

int main(int argc, char** argv) {
    WindowStart::GuardPlatformStart("tavrine", "tavrine-cli");
    QApplication App(argc, argv);
    WindowStart::ApplicationCreated();
    WindowStart::LoadJapaneseTranslations(App);
    QApplication::setApplicationName(QStringLiteral("Tavrine"));
    QApplication::setApplicationVersion(QStringLiteral(QUELLAR_VERSION));

    const std::string IniFile = WindowStart::SettingsFileFromArguments(
        App, "Tavrine", QStringLiteral("IPv4 address extractor"));
    if (IniFile.empty())
        return 1;
    try {
        TFrmMain Window(IniFile);
        Window.show();
        return App.exec();
    } catch (const std::exception& Failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Tavrine"), SjisToQString(Failure.what()));
        return 1;
    }
}
