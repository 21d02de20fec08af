// The start of both windows: Qt's own dialogs speak Japanese whatever the locale (the
// test runs with LC_ALL=C), and a window started without a display says what to do, and
// nothing else, and ends with exit code 2.
#include "common/form/WindowStart.h"

#include "common/form/Dialogs.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <cstdlib>
#include <tuple>

// What the file dialog lists for a file. Outside the anonymous namespace: a lambda of the
// test class, which the whole program sees, captures one.
struct TShownFile {
    // Texts of the size and date columns for one listed file.
    QString Size, Date;
};

namespace {

// What the file dialog that is open lists for the file Name, once it lists it; the
// dialog is then cancelled.
void ReadListedFileThenCancel(const QString& Name, TShownFile& Shown) {
    // Runs from a timer inside the dialog's modal loop. Until a QFileDialog with a tree view lists
    // Name with both texts filled, it schedules itself again after 50 ms. Shown is captured by
    // reference and must outlive the dialog.
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    const QTreeView* View = Dialog ? Dialog->findChild<QTreeView*>() : nullptr;
    if (View != nullptr) {
        const QAbstractItemModel* Model = View->model();
        const QModelIndex Root = View->rootIndex();
        for (int Row = 0; Row < Model->rowCount(Root); ++Row) {
            if (Model->index(Row, 0, Root).data().toString() != Name)
                continue;
            // Column 1 holds the size and column 3 the modification date.
            Shown = {Model->index(Row, 1, Root).data().toString(),
                     Model->index(Row, 3, Root).data().toString()};
            if (!Shown.Size.isEmpty() && !Shown.Date.isEmpty()) {
                Dialog->reject();
                return;
            }
        }
    }
    // The list is filled in the background: look again.
    QTimer::singleShot(50, [Name, &Shown] { ReadListedFileThenCancel(Name, Shown); });
}

// The exact text expected on standard error: two LF-ended lines naming the window program and the
// command-line program to use instead.
std::string NoDisplayMessage(const std::string& Program, const std::string& Cli) {
    return Program +
           ": ウィンドウを開けません。画面（ディスプレイ）に接続できません。\n"
           "画面のない環境では " +
           Cli + " を使ってください。\n";
}

} // namespace

class WindowStartTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. Setting an English default locale first shows that the loaded
    // translations, not the locale, give the Japanese texts; a true result means they loaded.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(WindowStart::LoadJapaneseTranslations(*QCoreApplication::instance()));
    }

    void standardButtonsAreJapanese() {
        QMessageBox Box(QMessageBox::Question, QStringLiteral("問い合わせ"),
                        QStringLiteral("終了しますか？"), QMessageBox::Yes | QMessageBox::No);
        // contains rather than equality, since the button text may carry more than the word
        // itself.
        QVERIFY2(Box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")),
                 qPrintable(Box.button(QMessageBox::Yes)->text()));
        QVERIFY2(Box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")),
                 qPrintable(Box.button(QMessageBox::No)->text()));
    }

    void fileDialogIsJapanese() {
        QFileDialog Dialog(nullptr, QStringLiteral("レポートファイル名を指定してください。"));
        // Qt's own dialog, so its labels and buttons exist as child widgets that can be searched
        // and joined.
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList Texts;
        for (const QLabel* Label : Dialog.findChildren<QLabel*>())
            Texts << Label->text();
        for (const QAbstractButton* Button : Dialog.findChildren<QAbstractButton*>())
            Texts << Button->text();
        const QString All = Texts.join(QStringLiteral("|"));
        QVERIFY2(All.contains(QStringLiteral("ファイル名")), qPrintable(All));
        QVERIFY2(!All.contains(QStringLiteral("File name")), qPrintable(All));
        QVERIFY2(!All.contains(QStringLiteral("Cancel")), qPrintable(All));
    }

    // Loading from a folder without translation files fails, yet the default locale still becomes
    // Japanese in Japan. Loading the normal translations afterwards restores them for the tests
    // that follow.
    void theLocaleIsJapaneseEvenWithoutTranslations() {
        QVERIFY(QLocale::system().language() != QLocale::Japanese); // LC_ALL=C
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const TScratchFolder NoTranslations;
        QVERIFY(!WindowStart::LoadJapaneseTranslations(
            *QCoreApplication::instance(), QString::fromStdString(NoTranslations.Name())));
        QCOMPARE(QLocale().language(), QLocale::Japanese);
        QCOMPARE(QLocale().territory(), QLocale::Japan);
        QVERIFY(WindowStart::LoadJapaneseTranslations(*QCoreApplication::instance()));
    }

    void fileDialogListsSizesAndDatesInJapanese() {
        QVERIFY(QLocale::system().language() != QLocale::Japanese); // LC_ALL=C
        const TScratchFolder Folder;
        // A 683-byte file, so the size column must match Japanese formattedDataSize for that byte
        // count.
        WriteBytes(Folder / "list.txt", std::string(683, 'x'));
        Dialogs::ResetHooks();
        Dialogs::TFileRequest Request;
        Request.Title = QStringLiteral("IPアドレスの一覧ファイルを指定してください。");
        Request.Filter = QStringLiteral("テキストファイル (*.txt)|*.txt");
        Request.Folder = QString::fromStdString(Folder.Name());
        TShownFile Shown;
        QTimer::singleShot(
            0, [&Shown] { ReadListedFileThenCancel(QStringLiteral("list.txt"), Shown); });
        // The reader cancels the real dialog, hence the empty name.
        QCOMPARE(Dialogs::OpenFileName(nullptr, Request), QString());

        const QLocale Japanese(QLocale::Japanese, QLocale::Japan);
        QCOMPARE(Shown.Size, Japanese.formattedDataSize(683));
        QVERIFY2(Shown.Size.contains(QStringLiteral("バイト")), qPrintable(Shown.Size));
        const QDateTime Modified =
            QFileInfo(QString::fromStdString(Folder / "list.txt")).lastModified();
        QCOMPARE(Shown.Date, Japanese.toString(Modified, QLocale::ShortFormat));
        // The date must differ from the system locale's format, so the test fails if the column
        // followed the C locale.
        QVERIFY2(Shown.Date != QLocale::system().toString(Modified, QLocale::ShortFormat),
                 qPrintable(Shown.Date));
    }

    void noDisplayIsToldAloneAndEndsWithTwo() {
        // The child gets no display of any kind; this process has its window already.
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY"})
            ::unsetenv(Name);
        const TScratchFolder Folder;
        // Each program is started once with QT_QPA_PLATFORM unset and once with it set to xcb.
        for (const char* Platform : {"", "xcb"}) {
            if (*Platform == '\0')
                ::unsetenv("QT_QPA_PLATFORM");
            else
                ::setenv("QT_QPA_PLATFORM", Platform, 1);
            for (const auto& [Path, Program, Cli] :
                 {std::tuple{QUELLAR_WINDOW, "quellar", "quellar-cli"},
                  std::tuple{TAVRINE_WINDOW, "tavrine", "tavrine-cli"}}) {
                const std::string Out = Folder / "out.txt", Err = Folder / "err.txt";
                const int Code =
                    WaitForExit(StartProgram(Path, {"--ini", Folder / "x.INI"}, Out, Err));
                const std::string Said = ReadBytes(Err);
                // The code comes with what was printed, so a failure shows both.
                QVERIFY2(Code == 2, qPrintable(QString::number(Code) + QStringLiteral(" ") +
                                               QString::fromStdString(Said)));
                QCOMPARE(QString::fromStdString(Said),
                         QString::fromStdString(NoDisplayMessage(Program, Cli)));
            }
        }
    }

    // Help and version need no display: they are printed before anything of Qt starts.
    void helpAndVersionNeedNoDisplay() {
        // QT_QPA_PLATFORM is unset too, so help and version run with no platform chosen at all.
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(Name);
        const TScratchFolder Folder;
        for (const auto& [Program, Name] :
             {std::pair{QUELLAR_WINDOW, "quellar"}, std::pair{TAVRINE_WINDOW, "tavrine"}}) {
            // Help lines begin with the usage label and the program name; version lines begin with
            // the name followed by " (Quellar) ".
            for (const auto& [Option, Begins] :
                 {std::pair{"-h", std::string("使い方: ") + Name + " "},
                  std::pair{"--help", std::string("使い方: ") + Name + " "},
                  std::pair{"--version", std::string(Name) + " (Quellar) "}}) {
                const std::string Out = Folder / "out.txt", Err = Folder / "err.txt";
                const int Code = WaitForExit(StartProgram(Program, {Option}, Out, Err));
                const std::string Said = ReadBytes(Out);
                QVERIFY2(Code == 0, qPrintable(QString::number(Code) + QStringLiteral(" ") +
                                               QString::fromStdString(ReadBytes(Err))));
                QVERIFY2(Said.starts_with(Begins), Said.c_str());
                // Standard error must stay empty for help and version.
                QCOMPARE(ReadBytes(Err), std::string());
            }
        }
    }
};

QTEST_MAIN(WindowStartTest)
#include "WindowStartTest.moc"
