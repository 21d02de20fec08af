// The start of both windows: Qt's own dialogs speak Japanese whatever the locale, and a
// window started without a display says what to do and ends with exit code 2.
#include "common/form/WindowStart.h"

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, so a
// later check fails with an empty message instead of throwing.
std::string ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

} // namespace

class WindowStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // US English is made the default first, so Japanese text in the dialogs can only come from
        // the translations loaded next.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The widget cases below depend on this; a failure in initTestCase makes Qt Test skip
        // them.
        QVERIFY(WindowStart::LoadJapaneseTranslations(*QCoreApplication::instance()));
    }

    void standardButtonsAreJapanese() {
        QMessageBox Box(QMessageBox::Question, QStringLiteral("問い合わせ"),
                        QStringLiteral("終了しますか？"), QMessageBox::Yes | QMessageBox::No);
        // The check uses contains rather than equality, so extra characters around the word do not
        // fail it; the actual text is printed when it does.
        QVERIFY2(Box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")),
                 qPrintable(Box.button(QMessageBox::Yes)->text()));
        QVERIFY2(Box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")),
                 qPrintable(Box.button(QMessageBox::No)->text()));
    }

    void fileDialogIsJapanese() {
        QFileDialog Dialog(nullptr, QStringLiteral("レポートファイル名を指定してください。"));
        // Qt's own dialog is forced because only its labels and buttons are Qt children that
        // findChildren can see.
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Save mode gives the dialog a file name field and a save button, which are the texts
        // being checked.
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList Texts;
        for (const QLabel* Label : Dialog.findChildren<QLabel*>())
            Texts << Label->text();
        for (const QAbstractButton* Button : Dialog.findChildren<QAbstractButton*>())
            Texts << Button->text();
        // All texts are joined into one string so a failure prints every label and button at once.
        const QString All = Texts.join(QStringLiteral("|"));
        QVERIFY2(All.contains(QStringLiteral("ファイル名")), qPrintable(All));
        QVERIFY2(!All.contains(QStringLiteral("File name")), qPrintable(All));
        QVERIFY2(!All.contains(QStringLiteral("Cancel")), qPrintable(All));
    }

    void noDisplayIsToldAndEndsWithTwo() {
        // The child gets no display of any kind; this process has its window already.
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(Name);
        const TScratchFolder Folder;
        for (const auto& [Program, Cli] :
             {std::pair{QUELLAR_WINDOW, "quellar-cli"}, std::pair{TAVRINE_WINDOW, "tavrine-cli"}}) {
            const std::string Out = Folder / "out.txt", Err = Folder / "err.txt";
            const int Code =
                WaitForExit(StartProgram(Program, {"--ini", Folder / "x.INI"}, Out, Err));
            const std::string Said = ReadFile(Err);
            // The message carries both the exit code and what the child wrote to stderr.
            QVERIFY2(Code == 2, qPrintable(QString::number(Code) + QStringLiteral(" ") +
                                           QString::fromStdString(Said)));
            // Each window must name its own command-line program, for example quellar-cli for
            // QUELLAR_WINDOW.
            QVERIFY2(Said.find(Cli) != std::string::npos, Said.c_str());
            QVERIFY2(Said.find("ディスプレイ") != std::string::npos, Said.c_str());
        }
    }

    // Help and version need no display: they are printed before anything of Qt starts.
    void helpAndVersionNeedNoDisplay() {
        // The variables are cleared again so this case still holds when it is run on its own.
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(Name);
        const TScratchFolder Folder;
        for (const auto& [Program, Name] :
             {std::pair{QUELLAR_WINDOW, "quellar"}, std::pair{TAVRINE_WINDOW, "tavrine"}}) {
            // For Name "tavrine", "--version" must begin "tavrine (Quellar) " and both help
            // options must begin "使い方: tavrine ".
            for (const auto& [Option, Begins] :
                 {std::pair{"-h", std::string("使い方: ") + Name + " "},
                  std::pair{"--help", std::string("使い方: ") + Name + " "},
                  std::pair{"--version", std::string(Name) + " (Quellar) "}}) {
                const std::string Out = Folder / "out.txt", Err = Folder / "err.txt";
                const int Code = WaitForExit(StartProgram(Program, {Option}, Out, Err));
                const std::string Said = ReadFile(Out);
                QVERIFY2(Code == 0, qPrintable(QString::number(Code) + QStringLiteral(" ") +
                                               QString::fromStdString(ReadFile(Err))));
                QVERIFY2(Said.starts_with(Begins), Said.c_str());
                // Stderr must stay empty, so no warning about the missing display may appear.
                QCOMPARE(ReadFile(Err), std::string());
            }
        }
    }
};

// QTEST_MAIN builds the application object and runs the slots in declaration order, with
// initTestCase first.
QTEST_MAIN(WindowStartTest)
#include "WindowStartTest.moc"
