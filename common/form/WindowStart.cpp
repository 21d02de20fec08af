#include "common/form/WindowStart.h"

#include "common/ProgramFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace WindowStart {

namespace {

// A message handler takes no context of its own: these live for the start only.
QtMessageHandler PreviousHandler = nullptr;
const char* GuardedProgram = "";
const char* GuardedCli = "";

void StartMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type != QtFatalMsg) {
        if (PreviousHandler != nullptr)
            PreviousHandler(Type, Context, Text);
        return;
    }
    // Qt has printed its own reasons above; this says what to do about them.
    std::fprintf(stderr,
                 "%s: ウィンドウを開けません。画面（ディスプレイ）に接続できません。\n"
                 "画面のない環境では %s を使ってください。\n",
                 GuardedProgram, GuardedCli);
    std::fflush(stderr);
    std::_Exit(2); // Qt's state is unusable after a fatal message: no cleanup runs
}

} // namespace

void GuardPlatformStart(const char* Program, const char* CliProgram) {
    GuardedProgram = Program;
    GuardedCli = CliProgram;
    PreviousHandler = qInstallMessageHandler(StartMessages);
}

void ApplicationCreated() {
    qInstallMessageHandler(PreviousHandler);
    PreviousHandler = nullptr;
}

bool LoadJapaneseTranslations(QCoreApplication& App) {
    // Owned by the application, so it lives as long as the dialogs that use it.
    auto* Translator = new QTranslator(&App);
    const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!Translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"),
                          QStringLiteral("_"), Folder)) {
        delete Translator;
        return false;
    }
    QCoreApplication::installTranslator(Translator);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan)); // sizes and dates too
    return true;
}

std::string SettingsFileFromArguments(QCoreApplication& App, const char* Program,
                                      const QString& Description) {
    QCommandLineParser Parser;
    Parser.setApplicationDescription(Description);
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption IniOption(QStringLiteral("ini"),
                                       QStringLiteral("Use FILE as the settings file."),
                                       QStringLiteral("FILE"));
    Parser.addOption(IniOption);
    Parser.process(App);
    const std::string IniFile = ResolveSettingsFile(Program, Parser.value(IniOption).toStdString());
    if (IniFile.empty())
        QMessageBox::critical(nullptr, QString::fromLatin1(Program),
                              QStringLiteral("設定ファイルの置き場所が見つかりません。"));
    return IniFile;
}

} // namespace WindowStart
