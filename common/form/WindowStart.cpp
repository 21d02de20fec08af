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
#include <string>
#include <vector>

namespace WindowStart {

namespace {

// What Qt said while the application object was being built, passed on once it stands.
struct THeldMessage {
    QtMsgType Type;
    std::string File, Function, Category;
    int Line;
    QString Text;
};

// A message handler takes no context of its own: these live for the start only.
QtMessageHandler PreviousHandler = nullptr;
const char* GuardedProgram = "";
const char* GuardedCli = "";
std::vector<THeldMessage> HeldMessages;

void StartMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type != QtFatalMsg) {
        // Held back: without a display Qt explains its failure in its own words ahead
        // of the fatal message, and the user is to read ours alone.
        HeldMessages.push_back({Type, Context.file ? Context.file : "",
                                Context.function ? Context.function : "",
                                Context.category ? Context.category : "", Context.line, Text});
        return;
    }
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
    for (const THeldMessage& Held : HeldMessages) {
        const QMessageLogContext Context(Held.File.c_str(), Held.Line, Held.Function.c_str(),
                                         Held.Category.c_str());
        if (PreviousHandler != nullptr)
            PreviousHandler(Held.Type, Context, Held.Text);
    }
    HeldMessages.clear();
    PreviousHandler = nullptr;
}

bool LoadJapaneseTranslations(QCoreApplication& App, const QString& Folder) {
    // Dates, numbers and sizes in Japanese even where no translation is installed.
    const QLocale Japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(Japanese);
    // Owned by the application, so it lives as long as the dialogs that use it.
    auto* Translator = new QTranslator(&App);
    const QString From =
        Folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : Folder;
    if (!Translator->load(Japanese, QStringLiteral("qt"), QStringLiteral("_"), From)) {
        delete Translator;
        return false;
    }
    QCoreApplication::installTranslator(Translator);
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
