// Quellar: the WHOIS client's window.
#include "common/cli/CommandLine.h"
#include "common/form/WindowStart.h"
#include "common/version/VersionInfo.h"
#include "quellar/ui/AppIcon.h"
#include "quellar/ui/UnitMain.h"

#include <QApplication>

using namespace quellar;

namespace {

// Answered before Qt starts: help and version need no display.
std::string HelpText() {
    // Printed only for -h or --help; it lists the --ini rule for finding the settings file.
    return "使い方: quellar [--ini FILE]\n"
           "       quellar -h | --help | --version\n"
           "\n"
           "Quellar のWHOIS 検索・プロバイダー調査のウィンドウを開きます。\n"
           "ディスプレイのない所では quellar-cli を使います。\n"
           "\n"
           "  --ini FILE   設定ファイル (既定: プログラムのフォルダに Quellar.INI があれば\n"
           "               それ、なければ $XDG_CONFIG_HOME/quellar か ~/.config/quellar の\n"
           "               Quellar.INI)\n"
           "  -h, --help   この説明\n"
           "  --version    製品名とバージョン\n";
}

} // namespace

int main(int argc, char** argv) {
    // The program name is skipped; when help or version is asked for, the program exits with the
    // answered status before any QApplication exists, so no display is needed.
    if (const std::optional<int> Answered = AnswerHelpOrVersion(
            argc - 1, argv + 1, "quellar", HelpText(),
            VersionText("quellar", kVersionNames, ReadVersionStrings(ProgramVersionResource()))))
        return *Answered;
    // The platform check runs before QApplication is constructed, and quellar-cli is named as the
    // program to use without a display.
    WindowStart::GuardPlatformStart("quellar", "quellar-cli");
    QApplication App(argc, argv);
    WindowStart::ApplicationCreated();
    WindowStart::LoadJapaneseTranslations(App);
    QApplication::setApplicationName(QStringLiteral("Quellar"));
    // The version comes from the QUELLAR_VERSION macro given at build time.
    QApplication::setApplicationVersion(QStringLiteral(QUELLAR_VERSION));
    QApplication::setWindowIcon(ProgramIcon());

    const std::string IniFile = WindowStart::SettingsFileFromArguments(
        App, "Quellar", QStringLiteral("WHOIS client with a cache of replies"));
    // With no settings file the program exits with status 1 and opens no window.
    if (IniFile.empty())
        return 1;
    return WindowStart::RunMainWindow<TFrmMain>(IniFile, QStringLiteral("Quellar"));
}
