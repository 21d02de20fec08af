// Tavrine: the address extractor's window.
#include "common/cli/CommandLine.h"
#include "common/form/WindowStart.h"
#include "common/version/VersionInfo.h"
#include "tavrine/ui/UnitMain.h"

#include <QApplication>

using namespace tavrine;

namespace {

// Answered before Qt starts: help and version need no display.
std::string HelpText() {
    return "使い方: tavrine [--ini FILE]\n"
           "       tavrine -h | --help | --version\n"
           "\n"
           "Tavrine の IP アドレス抽出のウィンドウを開きます。\n"
           "ディスプレイのない所では tavrine-cli を使います。\n"
           "\n"
           "  --ini FILE   設定ファイル (既定: プログラムのフォルダに Tavrine.INI があれば\n"
           "               それ、なければ $XDG_CONFIG_HOME/tavrine か ~/.config/tavrine の\n"
           "               Tavrine.INI)\n"
           "  -h, --help   この説明\n"
           "  --version    製品名とバージョン\n";
}

} // namespace

int main(int argc, char** argv) {
    // Help and version are answered before QApplication exists, so they work without a display;
    // the answer is the exit status.
    if (const std::optional<int> Answered = AnswerHelpOrVersion(
            argc - 1, argv + 1, "tavrine", HelpText(),
            VersionText("tavrine", kVersionNames, ReadVersionStrings(ProgramVersionResource()))))
        return *Answered;
    WindowStart::GuardPlatformStart("tavrine", "tavrine-cli");
    // QApplication gets the full argument list; the settings file is read from it below.
    QApplication App(argc, argv);
    WindowStart::ApplicationCreated();
    WindowStart::LoadJapaneseTranslations(App);
    QApplication::setApplicationName(QStringLiteral("Tavrine"));
    QApplication::setApplicationVersion(QStringLiteral(QUELLAR_VERSION));

    // An empty name ends the program with status 1 without opening the window.
    const std::string IniFile = WindowStart::SettingsFileFromArguments(
        App, "Tavrine", QStringLiteral("IPv4 address extractor"));
    if (IniFile.empty())
        return 1;
    // The window is built from IniFile, which supplies both the settings and the program folder.
    return WindowStart::RunMainWindow<TFrmMain>(IniFile, QStringLiteral("Tavrine"));
}
