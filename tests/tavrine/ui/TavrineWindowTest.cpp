// The Tavrine window: settings at start and close, keys, and runs from the button with
// every dialog answered in advance.
#include "common/CodePage.h"
#include "common/IniFile.h"
#include "common/LibDate.h"
#include "common/form/Dialogs.h"
#include "common/form/QtText.h"
#include "tavrine/ui/UnitMain.h"
#include "tests/support/ScratchFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace tavrine;

namespace {

// How long to wait for the window system to show, focus or lay out a window: a wait ends
// as soon as its condition holds, and a loaded machine may take seconds.
constexpr int kWindowWaitMs = 30000;

// A relay header per address, then the date line of the message.
std::string MailLog(int Relays) {
    std::string Text = Sjis("From: 送信者 <sender@example.jp>\r\n");
    for (int I = 1; I <= Relays; ++I)
        Text += "Received: from h" + std::to_string(I) + " ([192.0.2." + std::to_string(I) +
                "]) by mx.example.jp\r\n";
    Text += "Date: 15 Jan 2026 10:00:00 +0900\r\n";
    Text += Sjis("件名: テスト 10.0.0.256\r\n");
    return Text;
}

std::string RelayDetail(int I) {
    return "Received: from h" + std::to_string(I) + " ([192.0.2." + std::to_string(I) +
           "]) by mx.example.jp";
}

// A file that cannot be opened reads as empty, so a missing file and an empty file compare alike.
QByteArray ReadAll(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Opening for writing truncates the file; the result is true only if every byte was written.
bool WriteAll(const QString& Name, const std::string& Bytes) {
    QFile File(Name);
    return File.open(QIODevice::WriteOnly) &&
           File.write(Bytes.data(), static_cast<qint64>(Bytes.size())) ==
               static_cast<qint64>(Bytes.size());
}

// Looks up a child by type and objectName; the tests dereference the result directly, so a renamed
// widget crashes the test instead of failing a check.
template <class T> T* Child(QWidget& Window, const char* Name) {
    return Window.findChild<T*>(QLatin1String(Name));
}

// The key under [Forms] is built from the primary screen's size; a 1920 by 1080 screen gives
// 1920x1080.FrmMain.
QString ScreenKey() {
    const QSize S = QGuiApplication::primaryScreen()->geometry().size();
    return QStringLiteral("%1x%2.FrmMain").arg(S.width()).arg(S.height());
}

} // namespace

// QtTest calls init before each test slot, so every slot starts with a fresh folder and with
// dialog hooks that record requests and messages and answer them from queued names and answers.
class TavrineWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TScratchFolder> Dir;
    // These are paths in the current scratch folder; none of the files exists until a test writes
    // it.
    QString IniName, InputName, OutputName;

    std::unique_ptr<TFrmMain> NewWindow() {
        // The window reads IniName while it is being built, so the settings must be written before
        // this call; the fixed clock sets its today to 2026/01/20.
        auto Window = std::make_unique<TFrmMain>(
            IniName.toStdString(), std::make_unique<TFixedClock>(EncodeDate(2026, 1, 20)));
        Window->show();
        return Window;
    }
    // Each call opens the file anew; the tests keep one in a block that ends before a window
    // opens, or open one after the window is gone.
    std::unique_ptr<TIniFile> Ini() { return std::make_unique<TIniFile>(IniName.toStdString()); }
    void AnswerFiles() {
        // The queue order matters: the first name answers the input dialog and the second answers
        // the output dialog.
        Dialogs::SetNextFileName(InputName);
        Dialogs::SetNextFileName(OutputName);
    }
    // After any run the list button is enabled again, the stop button and progress bar are hidden,
    // and the status label reads 完了.
    void CheckIdleAfterRun(TFrmMain& Window) {
        QVERIFY(Child<QPushButton>(Window, "BtnList")->isEnabled());
        QVERIFY(Child<QPushButton>(Window, "BtnStop")->isHidden());
        QVERIFY(Child<QProgressBar>(Window, "ProgressBar")->isHidden());
        QCOMPARE(Child<QLabel>(Window, "StatusText")->text(), QStringLiteral("完了"));
    }
    // Only the most recent recorded message is compared; earlier messages are not checked here.
    void CheckLastMessage(const QString& Text, const QString& Caption, QMessageBox::Icon Icon) {
        QVERIFY(!Dialogs::ShownMessages().empty());
        const Dialogs::TMessage& Last = Dialogs::ShownMessages().back();
        QCOMPARE(Last.Text, Text);
        QCOMPARE(Last.Caption, Caption);
        QCOMPARE(Last.Icon, Icon);
    }

private slots:
    void init() {
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        // Replacing the pointer destroys the previous test's folder.
        Dir = std::make_unique<TScratchFolder>();
        IniName = QString::fromStdString(*Dir / "Tavrine.INI");
        InputName = QString::fromStdString(*Dir / "mail.log");
        OutputName = QString::fromStdString(*Dir / "out.csv");
    }

    void settingsFillTheBoxes_data() {
        QTest::addColumn<QByteArray>("Level");
        QTest::addColumn<int>("Index");
        // A stored level selects that index in the level box; "7", beyond the box's items, and
        // "abc", which is not a number, both fall back to index 0.
        QTest::newRow("valid level") << QByteArray("2") << 2;
        QTest::newRow("level beyond the box") << QByteArray("7") << 0;
        QTest::newRow("no number") << QByteArray("abc") << 0;
    }
    void settingsFillTheBoxes() {
        QFETCH(QByteArray, Level);
        QFETCH(int, Index);
        {
            // The block ends Settings before the window reads the file.
            auto Settings = Ini();
            Settings->WriteString("Settings", "ReceivedLvl", Level.constData());
            Settings->WriteString("RegExpIP", "Value0", Sjis("^受信"));
            Settings->WriteString("RegExpIP", "Value1", "^Received:");
        }
        auto Window = NewWindow();
        auto* Box = Child<QComboBox>(*Window, "CmbRegExpIP");
        // Value0 becomes the box's current text and Value1 its second item; the date box has no
        // history, so it stays empty.
        QCOMPARE(Box->count(), 2);
        QCOMPARE(Box->currentText(), QStringLiteral("^受信"));
        QCOMPARE(Box->itemText(1), QStringLiteral("^Received:"));
        QCOMPARE(Child<QComboBox>(*Window, "CmbRegExpYMD")->count(), 0);
        QCOMPARE(Child<QComboBox>(*Window, "CmbLevel")->currentIndex(), Index);
    }

    void enterMovesTheFocusAndStartsNothing() {
        auto Window = NewWindow();
        // Keyboard focus needs an active window, so the test waits for that before setting focus.
        QVERIFY(QTest::qWaitForWindowActive(Window.get(), kWindowWaitMs));
        auto* Ip = Child<QComboBox>(*Window, "CmbRegExpIP");
        auto* Ymd = Child<QComboBox>(*Window, "CmbRegExpYMD");
        Ip->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(Ip->hasFocus(), kWindowWaitMs);
        Ip->setEditText(QStringLiteral("^Received:"));
        // The key goes to whatever widget holds focus, which is where a real key press would land.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(Ymd->hasFocus());
        // Enter adds nothing to the box's list and opens no file dialog; it only moves focus to
        // the date box.
        QCOMPARE(Ip->count(), 0);
        QVERIFY(Dialogs::ShownFileRequests().empty());
    }

    void patternBoxesFollowTheWidth() {
        auto Window = NewWindow();
        Window->resize(700, 450);
        auto* Top = Child<QFrame>(*Window, "PnlTop");
        QTRY_COMPARE_WITH_TIMEOUT(Top->width(), 700, kWindowWaitMs);
        // Both pattern boxes stay 32 pixels narrower than the top panel: 700 - 32 = 668.
        QCOMPARE(Child<QComboBox>(*Window, "CmbRegExpIP")->width(), 700 - 32);
        QCOMPARE(Child<QComboBox>(*Window, "CmbRegExpYMD")->width(), 700 - 32);
        Window->resize(300, 200);
        // A resize below the minimum leaves the window at 500 by 400.
        QCOMPARE(Window->size(), QSize(500, 400));
    }

    // The screen follows a run a few times a second, never per row: the run itself
    // goes at the command line's speed however many rows it finds.
    void aLongRunUpdatesTheListAtABoundedRate() {
        const int Relays = 60000;
        std::string Log;
        for (int I = 0; I < Relays; ++I)
            Log += "Received: from h ([10." + std::to_string(I / 65536) + "." +
                   std::to_string(I / 256 % 256) + "." + std::to_string(I % 256) +
                   "]) by mx.example.jp\r\n";
        QVERIFY(WriteAll(InputName, Log + "Date: 15 Jan 2026 10:00:00 +0900\r\n"));
        auto Window = NewWindow();
        Child<QComboBox>(*Window, "CmbRegExpIP")->setEditText(QStringLiteral("^Received:"));
        Child<QComboBox>(*Window, "CmbRegExpYMD")->setEditText(QStringLiteral("^Date:.*"));
        int Updates = 0;
        // Each rowsInserted signal on the list's model counts as one screen update.
        connect(Child<QTableView>(*Window, "LstView")->model(), &QAbstractItemModel::rowsInserted,
                Window.get(), [&Updates] { ++Updates; });
        AnswerFiles();
        QElapsedTimer Run;
        Run.start();
        QTest::mouseClick(Child<QPushButton>(*Window, "BtnList"), Qt::LeftButton);
        // The click returns only after the run has ended, so the elapsed time covers the whole
        // run.
        const qint64 Millis = Run.elapsed();
        // All rows must be shown; the bound then allows Millis / 150 + 2 updates, for instance 12
        // updates in a 1500 ms run.
        QCOMPARE(Window->ShownRowCount(), Relays);
        // One update per 150 ms at most, and the last one at the end.
        QVERIFY2(Updates <= Millis / 150 + 2,
                 qPrintable(QStringLiteral("%1 updates in %2 ms").arg(Updates).arg(Millis)));
    }

    void runFromTheButtonFillsTheListAndWritesTheFile() {
        const int Relays = 23;
        QVERIFY(WriteAll(InputName, MailLog(Relays)));
        // A remembered input name sets the file dialog's starting folder and filter.
        Ini()->WriteString("Files", "RPFileName", *Dir / "old.log");
        auto Window = NewWindow();
        Child<QComboBox>(*Window, "CmbRegExpIP")->setEditText(QStringLiteral("^Received:"));
        Child<QComboBox>(*Window, "CmbRegExpYMD")->setEditText(QStringLiteral("^Date:.*"));
        AnswerFiles();
        QTest::mouseClick(Child<QPushButton>(*Window, "BtnList"), Qt::LeftButton);

        QCOMPARE(Window->ShownRowCount(), Relays);
        const QAbstractItemModel* Model = Child<QTableView>(*Window, "LstView")->model();
        // Row 22 holds relay 23; its date comes from the Date line that follows all the relays.
        QCOMPARE(Model->index(22, 0).data().toString(), QStringLiteral("192.0.2.23"));
        QCOMPARE(Model->index(22, 1).data().toString(), QStringLiteral("2026/01/15"));
        QCOMPARE(Model->index(0, 2).data().toString(), QString::fromStdString(RelayDetail(1)));
        QCOMPARE(Model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("IPアドレス"));

        // Each expected CSV row holds the address, the date and the quoted detail, and ends in
        // CRLF.
        QByteArray Expected;
        for (int I = 1; I <= Relays; ++I)
            Expected += QByteArray::fromStdString("192.0.2." + std::to_string(I) +
                                                  ",2026/01/15,\"" + RelayDetail(I) + "\"\r\n");
        QCOMPARE(ReadAll(OutputName), Expected);
        CheckLastMessage(QStringLiteral("正常終了しました。"), QStringLiteral("確認"),
                         QMessageBox::Information);
        CheckIdleAfterRun(*Window);

        const auto& Requests = Dialogs::ShownFileRequests();
        QCOMPARE(Requests.size(), std::size_t{2});
        QCOMPARE(Requests[0].Title,
                 QStringLiteral("IPアドレスが含まれるファイルを指定してください。"));
        QCOMPARE(Requests[0].FilterIndex, 2); // the remembered ".log"
        // The starting folder is the folder of the remembered old.log, which is Dir.
        QCOMPARE(Requests[0].Folder, QString::fromStdString(Dir->Path()));
        QCOMPARE(Requests[0].DefaultExtension, QStringLiteral("TXT"));
        QCOMPARE(Requests[1].Title,
                 QStringLiteral("IPアドレスレポートファイルを指定してください。"));
        QCOMPARE(Requests[1].FileName, QString::fromStdString(*Dir / "IPLIST.TXT"));
        // The filter string uses the "label|pattern" form.
        QCOMPARE(Requests[1].Filter, QStringLiteral("テキストファイル (*.csv)|*.csv"));
        QCOMPARE(Requests[1].DefaultExtension, QStringLiteral("CSV"));

        // Destroying the window writes its settings, which are read below.
        Window.reset();
        auto Settings = Ini();
        QCOMPARE(QString::fromStdString(Settings->ReadString("RegExpIP", "Value0", "")),
                 QStringLiteral("^Received:"));
        // A new window shows that the date condition is restored from the settings as the box's
        // current text.
        QCOMPARE(Child<QComboBox>(*NewWindow(), "CmbRegExpYMD")->currentText(),
                 QStringLiteral("^Date:.*"));
        // The remembered input and output names now point to the files chosen in this run.
        QCOMPARE(QString::fromStdString(Settings->ReadString("Files", "RPFileName", "")),
                 InputName);
        QCOMPARE(QString::fromStdString(Settings->ReadString("Files", "IPFileName", "")),
                 OutputName);
    }

    void cancelInADialogRunsNothing_data() {
        QTest::addColumn<int>("Answered");
        QTest::newRow("input dialog") << 0;
        QTest::newRow("output dialog") << 1;
    }
    void cancelInADialogRunsNothing() {
        QFETCH(int, Answered);
        QVERIFY(WriteAll(InputName, MailLog(3)));
        auto Window = NewWindow();
        // A file request with no queued name counts as cancelled, so Answered names the dialog
        // that is cancelled.
        if (Answered == 1)
            Dialogs::SetNextFileName(InputName);
        Window->BtnListClick();
        // The dialog that was cancelled is the last one shown; no later dialog, message or file
        // follows.
        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t(Answered + 1));
        QVERIFY(Dialogs::ShownMessages().empty());
        QVERIFY(!QFile::exists(OutputName));
        QCOMPARE(Window->ShownRowCount(), 0);
        QVERIFY(Child<QPushButton>(*Window, "BtnList")->isEnabled());
    }

    void stopEndsTheRun_data() {
        QTest::addColumn<bool>("ByEscape");
        QTest::newRow("stop button") << false;
        QTest::newRow("escape key") << true;
    }
    void stopEndsTheRun() {
        QFETCH(bool, ByEscape);
        QVERIFY(WriteAll(InputName, MailLog(300)));
        auto Window = NewWindow();
        AnswerFiles();
        // BtnListClick returns only after the run, so the zero-delay timer can fire only while the
        // run lets events through; Stopped proves that it did.
        bool Stopped = false;
        // Runs at the first moment the run lets window events through.
        QTimer::singleShot(0, Window.get(), [&] {
            auto* Stop = Child<QPushButton>(*Window, "BtnStop");
            // A failing QVERIFY returns from the lambda, not from the test, and the failure is
            // still recorded.
            QVERIFY(Stop->isVisible() && Stop->isEnabled());
            QVERIFY(!Child<QPushButton>(*Window, "BtnList")->isEnabled());
            if (ByEscape)
                QTest::keyClick(Child<QTableView>(*Window, "LstView"), Qt::Key_Escape);
            else
                QTest::mouseClick(Stop, Qt::LeftButton);
            Stopped = true;
        });
        Window->BtnListClick();
        QVERIFY(Stopped);
        CheckLastMessage(QStringLiteral("中断しました。"), QStringLiteral("警告"),
                         QMessageBox::Warning);
        QVERIFY(!QFile::exists(OutputName));
        QVERIFY(Window->ShownRowCount() < 300);
        CheckIdleAfterRun(*Window);
    }

    void closingDuringARunStopsItWithoutAMessage() {
        QVERIFY(WriteAll(InputName, MailLog(300)));
        auto Window = NewWindow();
        AnswerFiles();
        QTimer::singleShot(0, Window.get(), [&] {
            // The answer must be queued before close, because close asks whether to quit.
            Dialogs::SetNextAnswer(QMessageBox::Yes);
            QVERIFY(Window->close());
        });
        Window->BtnListClick();
        QVERIFY(!Window->isVisible());
        // Closing during a run records only the quit question, without an interrupted message, and
        // no output file is written.
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1}); // the question only
        QVERIFY(!QFile::exists(OutputName));
    }

    void badPatternShowsTheErrorAndEnablesTheButtons() {
        QVERIFY(WriteAll(InputName, MailLog(3)));
        auto Window = NewWindow();
        Child<QComboBox>(*Window, "CmbRegExpIP")->setEditText(QStringLiteral("(["));
        AnswerFiles();
        Window->BtnListClick();
        // The pattern error appears as a critical message captioned Tavrine, with the pattern
        // after the prefix, and nothing else is shown.
        CheckLastMessage(QStringLiteral("検索条件：(["), QStringLiteral("Tavrine"),
                         QMessageBox::Critical);
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        QVERIFY(!QFile::exists(OutputName));
        CheckIdleAfterRun(*Window);
        // Neither the box's list nor the settings offer it again.
        auto* Box = Child<QComboBox>(*Window, "CmbRegExpIP");
        QCOMPARE(Box->findText(QStringLiteral("([")), -1);
        // Destroying the window saves the settings, so the following read shows that the bad
        // pattern was not stored.
        Window.reset();
        QVERIFY(!ReadAll(IniName).contains("(["));
    }

    // Before anything is read or written: the list would take the mail's place.
    void anOutputThatIsTheInputIsRefused() {
        QVERIFY(WriteAll(InputName, MailLog(3)));
        auto Window = NewWindow();
        // Both dialogs get the same name, and the run is refused before either file is read or
        // written.
        Dialogs::SetNextFileName(InputName);
        Dialogs::SetNextFileName(InputName);
        Window->BtnListClick();
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        const Dialogs::TMessage& Box = Dialogs::ShownMessages().back();
        QCOMPARE(Box.Icon, QMessageBox::Critical);
        QVERIFY2(Box.Text.contains(QStringLiteral("出力ファイルが入力ファイルと同じです。")),
                 qPrintable(Box.Text));
        // The input still holds its exact bytes.
        QCOMPARE(ReadAll(InputName), QByteArray::fromStdString(MailLog(3)));
        CheckIdleAfterRun(*Window);
    }

    // The settings are written when the window closes: into the user's file if it were theirs.
    void aSettingsFileThatIsTheInputOrTheOutputIsRefused_data() {
        QTest::addColumn<bool>("AsInput");
        QTest::newRow("input") << true;
        QTest::newRow("output") << false;
    }
    void aSettingsFileThatIsTheInputOrTheOutputIsRefused() {
        QFETCH(bool, AsInput);
        // The settings file holds mail text, so the file exists and a later byte compare shows it
        // was not overwritten by the settings or by the list.
        QVERIFY(WriteAll(IniName, MailLog(3)));
        QVERIFY(WriteAll(InputName, MailLog(3)));
        auto Window = NewWindow();
        Dialogs::SetNextFileName(AsInput ? IniName : InputName);
        // AsInput picks the settings file as the input; otherwise it is given as the output.
        Dialogs::SetNextFileName(AsInput ? OutputName : IniName);
        Window->BtnListClick();
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        const Dialogs::TMessage& Box = Dialogs::ShownMessages().back();
        QCOMPARE(Box.Icon, QMessageBox::Critical);
        const QString Told = AsInput ? QStringLiteral("入力ファイルが設定ファイルと同じです。")
                                     : QStringLiteral("出力ファイルが設定ファイルと同じです。");
        QVERIFY2(Box.Text.contains(Told), qPrintable(Box.Text));
        QCOMPARE(ReadAll(IniName), QByteArray::fromStdString(MailLog(3)));
        QVERIFY(!QFile::exists(OutputName));
        QCOMPARE(Child<QTableView>(*Window, "LstView")->model()->rowCount(), 0);
        QVERIFY(Child<QPushButton>(*Window, "BtnList")->isEnabled());
    }

    void placementOnlyWithResumeForm_data() {
        // An empty value stands for a settings file with no ResumeForm key.
        QTest::addColumn<QByteArray>("ResumeForm"); // empty: no such key
        QTest::addColumn<bool>("Used");
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("off") << QByteArray("0") << false;
        QTest::newRow("on") << QByteArray("1") << true;
    }
    void placementOnlyWithResumeForm() {
        QFETCH(QByteArray, ResumeForm);
        QFETCH(bool, Used);
        const std::string Key = ScreenKey().toStdString();
        {
            auto Settings = Ini();
            if (!ResumeForm.isEmpty())
                Settings->WriteString("Settings", "ResumeForm", ResumeForm.constData());
            // The stored placement "0,40,30,520,410" reads as top 40, left 30, width 520 and
            // height 410; it is applied only when ResumeForm is 1.
            Settings->WriteString("Forms", Key, "0,40,30,520,410");
        }
        auto Window = NewWindow();
        // Geometry is compared only after the window system has shown the window and placed it.
        QVERIFY(QTest::qWaitForWindowExposed(Window.get(), kWindowWaitMs));
        QCOMPARE(Window->size() == QSize(520, 410), Used);
        QCOMPARE(Window->pos() == QPoint(30, 40), Used);

        Window->move(50, 60);
        Child<QComboBox>(*Window, "CmbLevel")->setCurrentIndex(3);
        // A No answer keeps the window open, and nothing is saved, so ReceivedLvl is still absent
        // (-1).
        Dialogs::SetNextAnswer(QMessageBox::No);
        QVERIFY(!Window->close());
        QVERIFY(Window->isVisible());
        CheckLastMessage(QStringLiteral("終了しますか？"), QStringLiteral("問い合わせ"),
                         QMessageBox::Question);
        QCOMPARE(Ini()->ReadInteger("Settings", "ReceivedLvl", -1), -1);

        Dialogs::SetNextAnswer(QMessageBox::Yes);
        QVERIFY(Window->close());
        Window.reset();
        auto Settings = Ini();
        // After move(50, 60) the placement is saved as "0,60,50,520,410" only when ResumeForm is
        // on; otherwise the stored value stays as it was.
        QCOMPARE(QString::fromStdString(Settings->ReadString("Forms", Key, "")),
                 Used ? QStringLiteral("0,60,50,520,410") : QStringLiteral("0,40,30,520,410"));
        // Closing with Yes saves the level index chosen in the box, 3.
        QCOMPARE(Settings->ReadInteger("Settings", "ReceivedLvl", -1), 3);
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TavrineWindowTest)
#include "TavrineWindowTest.moc"
