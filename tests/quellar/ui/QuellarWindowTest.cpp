// The Quellar window against small WHOIS servers on 127.0.0.1: start-up, the single
// search, the bulk run with its report and blacklist, stops, the database switch, the
// automatic save, closing, Busy, and bad input; every dialog answered in advance.
#include "common/CodePage.h"
#include "common/FileLock.h"
#include "common/IniFile.h"
#include "common/LibDate.h"
#include "common/form/Dialogs.h"
#include "common/form/QtText.h"
#include "quellar/ui/ResultBox.h"
#include "quellar/ui/UnitMain.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/IconvOracle.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WhoisFixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>

using namespace quellar;

namespace {

// How long to wait for the window system to show, focus or lay out a window: a wait ends
// as soon as its condition holds, and a loaded machine may take seconds.
constexpr int kWindowWaitMs = 30000;

const std::string kArin = "whois.arin.net", kJpnic = "whois.nic.ad.jp",
                  kByHand = "whois.example.net";
const std::string kArinAddress = "74.125.225.229";
const QString kArinRange = QStringLiteral("074.125.000.000-074.125.255.255");

// The memo after a search on 2026/12/16: server, date, range lines, an empty line, reply.
QString Shown(const std::string& Host, const QStringList& Ranges, const std::string& Utf8Reply) {
    QString Text = QStringLiteral("WhoIsサーバ    [") + QString::fromStdString(Host) +
                   QStringLiteral("]\n情報取得年月日 [2026/12/16]\n");
    for (const QString& Range : Ranges)
        Text += QStringLiteral("IPアドレス範囲 [") + Range + QStringLiteral("]\n");
    return Text + QLatin1Char('\n') + QString::fromStdString(Utf8Reply);
}

template <class T> T* Child(QWidget& Window, const char* Name) {
    T* Found = Window.findChild<T*>(QLatin1String(Name));
    if (!Found)
        qFatal("no control %s", Name);
    return Found;
}

// The JPNIC reply for 218.43.43.43 and a contact reply for each of its handles.
void ServeJapanese(int Fd, const std::string& Query, TFakeWhoisServer&) {
    static const std::string Network =
        ReadWhoisFixture("jpnic-218.43.43.43-ja-ADAPTED-repeated-handle-iso2022jp.txt");
    if (Query == "218.43.43.43")
        return TFakeWhoisServer::SendAll(Fd, Network);
    const std::string Contact = "a. [JPNICハンドル]             " + Query +
                                "\nd. [電子メイル]                 " + Query + "@example.jp\n";
    TFakeWhoisServer::SendAll(Fd, Convert(Contact, "UTF-8", "ISO-2022-JP"));
}

} // namespace

class QuellarWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TScratchFolder> Dir;
    std::string IniName, CacheName;
    const std::string ArinReply = ReadWhoisFixture("arin-74.125.225.229-ipwhois.txt");
    std::unique_ptr<TFakeWhoisServer> Arin, Jp, ByHand;

    // Two configured servers and one only [Connect] knows; Settings go to "Settings".
    void WriteIni(const std::string& Settings = "") {
        WriteBytes(IniName, "[Settings]\r\n" + Settings + "[Servers]\r\n1=" + kArin +
                                "\r\n2=" + kJpnic + "\r\n[Connect]\r\n" + kArin + "=" +
                                Arin->Endpoint() + "\r\n" + kJpnic + "=" + Jp->Endpoint() + "\r\n" +
                                kByHand + "=" + ByHand->Endpoint() + "\r\n");
    }
    std::unique_ptr<TFrmMain> NewWindow(bool WaitIdle = true) {
        auto Window = std::make_unique<TFrmMain>(
            IniName, std::make_unique<TFixedClock>(EncodeDate(2026, 12, 16)),
            std::make_unique<TFakeTicker>());
        Window->show();
        if (WaitIdle)
            LetIdle(*Window);
        return Window;
    }
    // One turn of an event loop that may wait: the window sees its idle moment.
    static void LetIdle(TFrmMain& Window) {
        QEventLoop Loop;
        QTimer::singleShot(1, &Loop, &QEventLoop::quit);
        Loop.exec();
        QVERIFY(!Window.IsBusy());
    }
    std::unique_ptr<TIniFile> Ini() { return std::make_unique<TIniFile>(IniName); }
    void Search(TFrmMain& Window, const QString& Address) {
        Child<QLineEdit>(Window, "EdtIPAddress")->setText(Address);
        Window.BtnFindClick();
        LetIdle(Window);
    }
    // A bulk run over Lines from the list file, answered by the dialog hook.
    std::string RunList(TFrmMain& Window, const std::string& Lines) {
        const std::string List = *Dir / "IPLIST.TXT";
        WriteBytes(List, Lines);
        Dialogs::SetNextFileName(QString::fromStdString(List));
        Window.BtnSpamClick();
        LetIdle(Window);
        return List;
    }
    static std::string ArinList(int Count) {
        std::string Lines;
        for (int i = 0; i < Count; ++i)
            Lines += "74.125." + std::to_string(i / 200) + "." + std::to_string(i % 200) + "\r\n";
        return Lines;
    }
    static void CheckLastMessage(const QString& Text, const QString& Caption,
                                 QMessageBox::Icon Icon) {
        QVERIFY(!Dialogs::ShownMessages().empty());
        const Dialogs::TMessage& Last = Dialogs::ShownMessages().back();
        QCOMPARE(Last.Text, Text);
        QCOMPARE(Last.Caption, Caption);
        QCOMPARE(Last.Icon, Icon);
    }
    static void CheckButtonsBack(TFrmMain& Window) {
        for (const char* Name : {"BtnFind", "BtnSpam", "BtnReport", "BtnBLIPLst"})
            QVERIFY2(Child<QPushButton>(Window, Name)->isEnabled(), Name);
        QVERIFY(Child<QPushButton>(Window, "BtnStopWhoIs")->isHidden());
        QVERIFY(Child<QPushButton>(Window, "BtnStopSpam")->isHidden());
        QVERIFY(Child<QProgressBar>(Window, "ProgressBar")->isHidden());
    }
    static QString Memo(TFrmMain& Window) {
        return Child<QPlainTextEdit>(Window, "MemView")->toPlainText();
    }
    static QString Cell(TFrmMain& Window, int Row, int Column) {
        return Child<QTableView>(Window, "LstView")->model()->index(Row, Column).data().toString();
    }

private slots:
    void init() {
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        Dir = std::make_unique<TScratchFolder>();
        IniName = *Dir / "Quellar.INI";
        CacheName = *Dir / "DbCache.xdb";
        Arin = std::make_unique<TFakeWhoisServer>(TFakeWhoisServer::Reply(ArinReply));
        Jp = std::make_unique<TFakeWhoisServer>(ServeJapanese);
        ByHand = std::make_unique<TFakeWhoisServer>(TFakeWhoisServer::Reply(ArinReply));
        WriteIni();
    }

    void everyResultCodeHasItsBox_data() {
        QTest::addColumn<int>("Code");
        QTest::addColumn<QString>("Text"); // empty: no box
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<int>("Icon");
        QTest::newRow("0") << 0 << QString() << QString() << int(QMessageBox::NoIcon);
        QTest::newRow("100") << 100 << QStringLiteral("正常終了しました。")
                             << QStringLiteral("確認") << int(QMessageBox::Information);
        QTest::newRow("200") << 200 << QStringLiteral("異常終了しました。")
                             << QStringLiteral("エラー") << int(QMessageBox::Critical);
        QTest::newRow("300") << 300 << QStringLiteral("データベースが壊れています。")
                             << QStringLiteral("エラー") << int(QMessageBox::Critical);
        QTest::newRow("888") << 888 << QStringLiteral("中断しました。") << QStringLiteral("警告")
                             << int(QMessageBox::Warning);
        QTest::newRow("other") << 101 << QStringLiteral("未知のエラーが発生しました。")
                               << QStringLiteral("エラー") << int(QMessageBox::Critical);
        QTest::newRow("negative") << -1 << QStringLiteral("未知のエラーが発生しました。")
                                  << QStringLiteral("エラー") << int(QMessageBox::Critical);
    }
    void everyResultCodeHasItsBox() {
        QFETCH(int, Code);
        QFETCH(QString, Text);
        QFETCH(QString, Caption);
        QFETCH(int, Icon);
        const std::optional<TResultBox> Box = ResultBoxFor(Code);
        QCOMPARE(Box.has_value(), !Text.isEmpty());
        if (!Box)
            return;
        QCOMPARE(Box->Text, Text);
        QCOMPARE(Box->Caption, Caption);
        QCOMPARE(int(Box->Icon), Icon);
    }

    void startUpFillsTheControlsFromTheSettings() {
        WriteIni("AutoSelect=1\r\nUseCache=0\r\nBlackList=0\r\n");
        Ini()->WriteString("Files", "IPFileName", *Dir / "list.csv");
        auto Window = NewWindow();
        auto* Servers = Child<QComboBox>(*Window, "CmbWhoIsServer");
        QCOMPARE(Servers->count(), 2);
        QCOMPARE(Servers->currentText(), QString::fromStdString(kArin));
        QVERIFY(Child<QCheckBox>(*Window, "ChkAuto")->isChecked());
        QVERIFY(!Child<QCheckBox>(*Window, "ChkDb")->isChecked());
        QVERIFY(!Child<QCheckBox>(*Window, "ChkBlackList")->isChecked());
        QCOMPARE(Child<QLineEdit>(*Window, "EdtFileName")->text(),
                 QString::fromStdString(*Dir / "list.csv"));
        QVERIFY(Child<QPlainTextEdit>(*Window, "MemView")->isVisible());
        QVERIFY(!Child<QTableView>(*Window, "LstView")->isVisible());
        QVERIFY(!Window->findChild<QTimer*>(QStringLiteral("TimerAutoSave"))->isActive());

        // The cache file did not exist: its dialog was shown once, and cancelling it kept
        // the configured name.
        const auto& Requests = Dialogs::ShownFileRequests();
        QCOMPARE(Requests.size(), std::size_t{1});
        QCOMPARE(Requests[0].Title, QStringLiteral("データベースファイルを選択してください。"));
        QCOMPARE(Requests[0].Filter, QStringLiteral("XDBファイル形式 (*.xdb)|*.xdb"));
        QCOMPARE(Requests[0].DefaultExtension, QStringLiteral("xdb"));
        QCOMPARE(Requests[0].Folder, QString::fromStdString(Dir->Path()));
        QCOMPARE(Requests[0].FileName, QString::fromStdString(CacheName));

        // With the file there, nothing is asked.
        Window.reset();
        WriteBytes(CacheName, "");
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        NewWindow();
        QVERIFY(Dialogs::ShownFileRequests().empty());
    }

    void controlsStandWhereTheDesignPutsThem_data() {
        QTest::addColumn<QByteArray>("Name");
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<QRect>("Place");
        QTest::newRow("BtnFind") << QByteArray("BtnFind") << QStringLiteral(" 検　索  ")
                                 << QRect(16, 66, 80, 25);
        QTest::newRow("BtnStopWhoIs")
            << QByteArray("BtnStopWhoIs") << QStringLiteral("中断") << QRect(16, 66, 80, 25);
        QTest::newRow("BtnSpam") << QByteArray("BtnSpam") << QStringLiteral("調査開始")
                                 << QRect(16, 42, 84, 25);
        QTest::newRow("BtnStopSpam")
            << QByteArray("BtnStopSpam") << QStringLiteral("中断") << QRect(16, 42, 84, 25);
        QTest::newRow("BtnReport")
            << QByteArray("BtnReport") << QStringLiteral("レポート") << QRect(152, 42, 108, 25);
        QTest::newRow("BtnBLIPLst") << QByteArray("BtnBLIPLst") << QStringLiteral("ブラックリスト")
                                    << QRect(264, 42, 108, 25);
    }
    void controlsStandWhereTheDesignPutsThem() {
        QFETCH(QByteArray, Name);
        QFETCH(QString, Caption);
        QFETCH(QRect, Place);
        auto Window = NewWindow();
        auto* Button = Child<QPushButton>(*Window, Name.constData());
        QCOMPARE(Button->text(), Caption);
        QCOMPARE(Button->geometry(), Place);
    }

    void tabsMenusAndSizes() {
        auto Window = NewWindow();
        QCOMPARE(Window->windowTitle(), QStringLiteral("Quellar"));
        QCOMPARE(Window->size(), QSize(726, 533));
        auto* Tabs = Child<QTabWidget>(*Window, "PageControl");
        QCOMPARE(Tabs->tabText(0), QStringLiteral("WHOIS検索"));
        QCOMPARE(Tabs->tabText(1), QStringLiteral("一括プロバイダー調査"));
        Tabs->setCurrentIndex(1);
        QVERIFY(Child<QTableView>(*Window, "LstView")->isVisible());
        QVERIFY(!Child<QPlainTextEdit>(*Window, "MemView")->isVisible());
        const QAbstractItemModel* Model = Child<QTableView>(*Window, "LstView")->model();
        const QStringList Columns = {
            QStringLiteral("日付"),           QStringLiteral("IPアドレス"),
            QStringLiteral("IPアドレス範囲"), QStringLiteral("ネットワーク名"),
            QStringLiteral("組織名"),         QStringLiteral("国名"),
            QStringLiteral("参照サーバ"),     QStringLiteral("通知アドレス")};
        QCOMPARE(Model->columnCount(), Columns.size());
        for (int i = 0; i < Columns.size(); ++i)
            QCOMPARE(Model->headerData(i, Qt::Horizontal).toString(), Columns[i]);
        auto* Header = Child<QTableView>(*Window, "LstView")->horizontalHeader();
        // The design's widths; the fixed-form columns wider when the font needs it.
        const int Widths[] = {72, 94, 182, 96, 192, 38, 120};
        for (int i = 3; i < 7; ++i)
            QCOMPARE(Header->sectionSize(i), Widths[i]);
        const QStringList Longest = {QStringLiteral("2026/12/16"),
                                     QStringLiteral("255.255.255.255"),
                                     QStringLiteral("255.255.255.255-255.255.255.255")};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Header->sectionSize(i) >= Widths[i]);
            QVERIFY(Header->sectionSize(i) > Header->fontMetrics().horizontalAdvance(Longest[i]));
        }

        auto* FileName = Child<QLineEdit>(*Window, "EdtFileName");
        auto* Tab = Child<QWidget>(*Window, "TabSPAM");
        QTRY_COMPARE_WITH_TIMEOUT(FileName->width(), Tab->width() - 32, kWindowWaitMs);
        Window->resize(300, 200);
        QCOMPARE(Window->size(), QSize(540, 400));
        QTRY_COMPARE_WITH_TIMEOUT(FileName->width(), Tab->width() - 32, kWindowWaitMs);

        QCOMPARE(Child<QAction>(*Window, "MISelectDb")->text(),
                 QStringLiteral("データベースを開く(&O)"));
        QCOMPARE(Child<QAction>(*Window, "MIClose")->text(), QStringLiteral("終了(&X)"));
        QCOMPARE(Child<QAction>(*Window, "MIVersion")->text(),
                 QStringLiteral("バージョン情報(&V)"));
        QVERIFY(!Child<QMenu>(*Window, "MITools")->menuAction()->isVisible());
        QCOMPARE(Child<QAction>(*Window, "EditSelectAll")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_A));
    }

    void ctrlASelectsAllOfTheFocusedBox() {
        auto Window = NewWindow();
        QVERIFY(QTest::qWaitForWindowActive(Window.get(), kWindowWaitMs));
        auto* Address = Child<QLineEdit>(*Window, "EdtIPAddress");
        Address->setText(QStringLiteral("192.0.2.1"));
        Address->deselect();
        Address->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(Address->hasFocus(), kWindowWaitMs);
        QTest::keyClick(Address, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(Address->selectedText(), QStringLiteral("192.0.2.1"));
    }

    void aBlankSearchDoesNothing_data() {
        QTest::addColumn<QString>("Address");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("tab") << QStringLiteral("\t");
    }
    void aBlankSearchDoesNothing() {
        QFETCH(QString, Address);
        auto Window = NewWindow();
        Search(*Window, Address);
        QCOMPARE(Arin->Connections(), 0);
        QVERIFY(Dialogs::ShownMessages().empty());
        QVERIFY(Memo(*Window).isEmpty());
        QVERIFY(Child<QLabel>(*Window, "StatusText")->text().isEmpty());
        CheckButtonsBack(*Window);
    }

    void withoutAutomaticSelectionTheShownServerIsAsked_data() {
        QTest::addColumn<int>("Index"); // -1: typed by hand
        QTest::newRow("first of the list") << 0;
        QTest::newRow("typed by hand") << -1;
    }
    void withoutAutomaticSelectionTheShownServerIsAsked() {
        QFETCH(int, Index);
        auto Window = NewWindow();
        auto* Servers = Child<QComboBox>(*Window, "CmbWhoIsServer");
        if (Index < 0)
            Servers->setEditText(QString::fromStdString(kByHand));
        else
            Servers->setCurrentIndex(Index);
        Search(*Window, QString::fromStdString(kArinAddress));

        TFakeWhoisServer& Asked = Index < 0 ? *ByHand : *Arin;
        QCOMPARE(Asked.Queries(), std::vector<std::string>{kArinAddress});
        QCOMPARE(Arin->Connections() + Jp->Connections() + ByHand->Connections(), 1);
        QCOMPARE(Memo(*Window), Shown(Index < 0 ? kByHand : kArin, {kArinRange}, ArinReply));
        // The typed host stays typed; it never joins the list.
        QCOMPARE(Servers->currentText(), QString::fromStdString(Index < 0 ? kByHand : kArin));
        QCOMPARE(Servers->count(), 2);
        QCOMPARE(Child<QLabel>(*Window, "StatusText")->text(), QStringLiteral("完了"));
        QVERIFY(Dialogs::ShownMessages().empty());
        CheckButtonsBack(*Window);
    }

    void aJapaneseReplyIsShownWithItsContacts() {
        auto Window = NewWindow();
        Child<QComboBox>(*Window, "CmbWhoIsServer")->setCurrentIndex(1);
        Search(*Window, QStringLiteral("218.43.43.43"));
        QCOMPARE(Jp->Queries(),
                 (std::vector<std::string>{"218.43.43.43", "AY1361JP", "KK551JP", "TT15086JP"}));
        const QString Text = Memo(*Window);
        QVERIFY2(Text.startsWith(QStringLiteral("WhoIsサーバ    [whois.nic.ad.jp]\n"
                                                "情報取得年月日 [2026/12/16]\n"
                                                "IPアドレス範囲 [218.043.000.000-218.043.127.255]"
                                                "\n\n")),
                 qPrintable(Text));
        QVERIFY(Text.contains(
            QStringLiteral("f. [組織名]                     オープンコンピュータネットワーク\n")));
        QVERIFY(Text.endsWith(
            QStringLiteral("d. [電子メイル]                 TT15086JP@example.jp\n")));
    }

    void aBulkRunFillsTheListAndADoubleClickShowsTheRowsEntry() {
        auto Window = NewWindow();
        Child<QTabWidget>(*Window, "PageControl")->setCurrentIndex(1);
        auto* Model = Child<QTableView>(*Window, "LstView")->model();
        std::vector<int> Growth;
        connect(Model, &QAbstractItemModel::rowsInserted, this,
                [&] { Growth.push_back(Model->rowCount()); });
        const std::string List = RunList(*Window, ArinList(250));

        // The first row came from the server, the rest from the cache, shown every 100.
        QCOMPARE(Growth, (std::vector<int>{1, 100, 200, 250}));
        QCOMPARE(Arin->Connections(), 1);
        QCOMPARE(Window->ShownRowCount(), 250);
        // Every column but the organisation, whose key the engine's tables decide.
        const std::map<int, QString> First = {{0, QStringLiteral("2026/12/16")},
                                              {1, QStringLiteral("74.125.0.0")},
                                              {2, kArinRange},
                                              {3, QStringLiteral("GOOGLE")},
                                              {5, QStringLiteral("US")},
                                              {6, QStringLiteral("whois.arin.net")},
                                              {7, QStringLiteral("arin-contact@google.com")}};
        for (const auto& [Column, Text] : First)
            QCOMPARE(Cell(*Window, 0, Column), Text);
        QVERIFY(!Cell(*Window, 0, 4).isEmpty());
        QCOMPARE(Cell(*Window, 249, 1), QStringLiteral("74.125.1.49"));
        QCOMPARE(Cell(*Window, 249, 6), QStringLiteral("whois.arin.net(Db)"));
        CheckLastMessage(QStringLiteral("正常終了しました。"), QStringLiteral("確認"),
                         QMessageBox::Information);
        QVERIFY(Child<QLabel>(*Window, "StatusText")
                    ->text()
                    .startsWith(QStringLiteral("完了 : 総数 250件")));
        QCOMPARE(Child<QLineEdit>(*Window, "EdtFileName")->text(), QString::fromStdString(List));
        CheckButtonsBack(*Window);

        Window->LstViewDblClick(150);
        QCOMPARE(Child<QTabWidget>(*Window, "PageControl")->currentIndex(), 0);
        QVERIFY(Child<QPlainTextEdit>(*Window, "MemView")->isVisible());
        QVERIFY(!Child<QTableView>(*Window, "LstView")->isVisible());
        QCOMPARE(Child<QLineEdit>(*Window, "EdtIPAddress")->text(), QStringLiteral("74.125.0.150"));
        QCOMPARE(Memo(*Window), Shown(kArin, {kArinRange}, ArinReply));

        Window.reset();
        QCOMPARE(QString::fromStdString(Ini()->ReadString("Files", "IPFileName", "")),
                 QString::fromStdString(List));
    }

    void reportAndBlacklistAreWrittenWithTheirBox_data() {
        QTest::addColumn<bool>("Report");
        QTest::newRow("report") << true;
        QTest::newRow("blacklist") << false;
    }
    void reportAndBlacklistAreWrittenWithTheirBox() {
        QFETCH(bool, Report);
        Ini()->WriteString("Files", "RPFileName", *Dir / "old-report.log");
        auto Window = NewWindow();
        RunList(*Window, "74.125.225.229,2026/12/10\r\n74.125.225.230,2026/12/11\r\n");
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        const std::string Output = *Dir / (Report ? "report.txt" : "blacklist.txt");
        Dialogs::SetNextFileName(QString::fromStdString(Output));
        if (Report)
            Window->BtnReportClick();
        else
            Window->BtnBLIPLstClick();
        LetIdle(*Window);

        QVERIFY(QFile::exists(QString::fromStdString(Output)));
        const std::string Written = ReadBytes(Output);
        if (Report) {
            // One line per row of the list, in its order, each field as the list shows it.
            QString Expected;
            for (int Row = 0; Row < 2; ++Row) {
                QStringList Fields;
                for (const int Column : {0, 1, 2, 3, 4, 5, 6, 7})
                    Fields << QLatin1Char('"') + Cell(*Window, Row, Column) + QLatin1Char('"');
                Expected += Fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
            }
            QCOMPARE(QString::fromStdString(Written), Expected);
            QVERIFY(Written.starts_with("\"2026/12/10\",\"74.125.225.229\",\"074.125.000.000-"));
            QVERIFY(Written.find("\"whois.arin.net(Db)\",\"arin-contact@google.com\"\r\n") !=
                    std::string::npos);
        }
        CheckLastMessage(QStringLiteral("正常終了しました。"), QStringLiteral("確認"),
                         QMessageBox::Information);
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        CheckButtonsBack(*Window);

        const Dialogs::TFileRequest& Asked = Dialogs::ShownFileRequests().back();
        QCOMPARE(Asked.Title, Report
                                  ? QStringLiteral("レポートファイル名を指定してください。")
                                  : QStringLiteral("ブラックリストファイル名を指定してください。"));
        QCOMPARE(Asked.Filter,
                 Report
                     ? QStringLiteral("テキストファイル (*.txt)|*.txt|ログファイル (*.log)|*.log|"
                                      "CSVファイル (*.csv)|*.csv")
                     : QStringLiteral("テキストファイル (*.txt)|*.txt|ログファイル (*.log)|*.log"));
        QCOMPARE(Asked.DefaultExtension, QStringLiteral("TXT"));
        QCOMPARE(Asked.FileName,
                 QString::fromStdString(*Dir / (Report ? "old-report.log" : "IPRANGE.TXT")));
        QCOMPARE(Asked.FilterIndex, Report ? 2 : 1); // the preset's ".log", else the first
        QCOMPARE(Asked.Folder, QString::fromStdString(Dir->Path()));
        Window.reset();
        QCOMPARE(Ini()->ReadString("Files", Report ? "RPFileName" : "BLFileName", ""), Output);
    }

    void aCancelledFileDialogRunsNothing_data() {
        QTest::addColumn<int>("Button"); // 0 bulk run, 1 report, 2 blacklist
        QTest::newRow("bulk run") << 0;
        QTest::newRow("report") << 1;
        QTest::newRow("blacklist") << 2;
    }
    void aCancelledFileDialogRunsNothing() {
        QFETCH(int, Button);
        auto Window = NewWindow();
        RunList(*Window, "74.125.225.229\r\n");
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        const std::string Before = ReadBytes(IniName);
        void (TFrmMain::*const Clicks[])() = {&TFrmMain::BtnSpamClick, &TFrmMain::BtnReportClick,
                                              &TFrmMain::BtnBLIPLstClick};
        (Window.get()->*Clicks[Button])();
        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t{1});
        QVERIFY(Dialogs::ShownMessages().empty());
        QCOMPARE(Window->ShownRowCount(), 1);
        QVERIFY(!QFile::exists(QString::fromStdString(*Dir / "IPREPORT.TXT")));
        QVERIFY(!QFile::exists(QString::fromStdString(*Dir / "IPRANGE.TXT")));
        QCOMPARE(ReadBytes(IniName), Before);
        CheckButtonsBack(*Window);
    }

    void stopDuringACountdownEndsTheAction_data() {
        QTest::addColumn<bool>("Bulk");
        QTest::newRow("single search") << false;
        QTest::newRow("bulk run") << true;
    }
    void stopDuringACountdownEndsTheAction() {
        QFETCH(bool, Bulk);
        Arin = std::make_unique<TFakeWhoisServer>(
            TFakeWhoisServer::Reply("(Timed out or server unavailable)\n"));
        // In virtual time a parallel run's worker counts down and asks again faster than
        // the window can show it; one address at a time counts down on the window's
        // thread, where the click lands. (The parallel run's stop: ParallelRunStop.)
        WriteIni(Bulk ? "Parallel=0\r\n" : "");
        auto Window = NewWindow();
        auto* Status = Child<QLabel>(*Window, "StatusText");
        auto* Stop = Child<QPushButton>(*Window, Bulk ? "BtnStopSpam" : "BtnStopWhoIs");
        QTimer Watch;
        bool Clicked = false;
        connect(&Watch, &QTimer::timeout, this, [&] {
            if (Clicked || !Status->text().startsWith(QStringLiteral("リトライ待機中[1]")))
                return;
            Clicked = true;
            const bool StopUsable = !Stop->isHidden() && Stop->isEnabled();
            const bool StartOff =
                !Child<QPushButton>(*Window, Bulk ? "BtnSpam" : "BtnFind")->isEnabled();
            Dialogs::SetNextAnswer(QMessageBox::Yes);
            QTest::mouseClick(Stop, Qt::LeftButton);
            QVERIFY(StopUsable);
            QVERIFY(StartOff);
        });
        Watch.start(0);
        if (Bulk)
            RunList(*Window, kArinAddress + "\r\n");
        else
            Search(*Window, QString::fromStdString(kArinAddress));
        QVERIFY(Clicked);
        const auto& Shown = Dialogs::ShownMessages();
        QCOMPARE(Shown.size(), std::size_t{2});
        QCOMPARE(Shown[0].Text, QStringLiteral("中断しますか？"));
        QCOMPARE(Shown[0].Caption, QStringLiteral("問い合わせ"));
        QCOMPARE(Shown[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        CheckLastMessage(QStringLiteral("中断しました。"), QStringLiteral("警告"),
                         QMessageBox::Warning);
        QCOMPARE(Arin->Connections(), 1);
        CheckButtonsBack(*Window);
    }

    void aDamagedCacheShowsItsBoxAndStaysUntouched_data() {
        QTest::addColumn<bool>("Bulk");
        QTest::newRow("single search") << false;
        QTest::newRow("bulk run") << true;
    }
    void aDamagedCacheShowsItsBoxAndStaysUntouched() {
        QFETCH(bool, Bulk);
        const std::string Damaged = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<ROOT><IP0";
        WriteBytes(CacheName, Damaged);
        auto Window = NewWindow();
        if (Bulk)
            RunList(*Window, kArinAddress + "\r\n");
        else
            Search(*Window, QString::fromStdString(kArinAddress));
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        CheckLastMessage(QStringLiteral("データベースが壊れています。"), QStringLiteral("エラー"),
                         QMessageBox::Critical);
        QCOMPARE(Arin->Connections(), 0);
        CheckButtonsBack(*Window);
        Window.reset();
        QCOMPARE(ReadBytes(CacheName), Damaged);
    }

    // The window holds the cache's lock while the cache is open; one held elsewhere is told
    // at once, naming its holder, and nothing is asked of the servers.
    void aCacheHeldElsewhereIsToldAndOneHeldHereKeepsOthersOff() {
        auto Window = NewWindow();
        {
            TFileLock Elsewhere(CacheName, {});
            Search(*Window, QString::fromStdString(kArinAddress));
            QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
            const Dialogs::TMessage& Box = Dialogs::ShownMessages().back();
            QCOMPARE(Box.Icon, QMessageBox::Critical);
            QVERIFY2(Box.Text.contains(QStringLiteral("が使用中です。")), qPrintable(Box.Text));
            QVERIFY2(Box.Text.contains(QString::number(::getpid())), qPrintable(Box.Text));
            QCOMPARE(Arin->Connections(), 0);
            CheckButtonsBack(*Window);
        }
        Search(*Window, QString::fromStdString(kArinAddress));
        QCOMPARE(Arin->Connections(), 1);
        QVERIFY_THROWS_EXCEPTION(ELockBusy, TFileLock(CacheName, {}));
        Window.reset();
        TFileLock Free(CacheName, {});
        QVERIFY(Free.Held());
    }

    void anOutputThatIsTheListOrTheCacheIsRefused_data() {
        QTest::addColumn<bool>("Report");
        QTest::addColumn<bool>("OverCache");
        QTest::newRow("report over the list") << true << false;
        QTest::newRow("report over the cache") << true << true;
        QTest::newRow("blacklist over the cache") << false << true;
    }
    void anOutputThatIsTheListOrTheCacheIsRefused() {
        QFETCH(bool, Report);
        QFETCH(bool, OverCache);
        {
            auto First = NewWindow();
            Search(*First, QString::fromStdString(kArinAddress)); // the cache is saved at the end
        }
        QVERIFY(QFile::exists(QString::fromStdString(CacheName)));
        auto Window = NewWindow();
        const std::string List = RunList(*Window, "74.125.225.229\r\n");
        const std::string Target = OverCache ? CacheName : List;
        const std::string Before = ReadBytes(Target);
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        Dialogs::SetNextFileName(QString::fromStdString(Target));
        if (Report)
            Window->BtnReportClick();
        else
            Window->BtnBLIPLstClick();
        LetIdle(*Window);
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        const Dialogs::TMessage& Box = Dialogs::ShownMessages().back();
        QCOMPARE(Box.Icon, QMessageBox::Critical);
        QVERIFY2(Box.Text.contains(QStringLiteral("出力ファイルが入力ファイルと同じです。")),
                 qPrintable(Box.Text));
        QCOMPARE(ReadBytes(Target), Before);
        CheckButtonsBack(*Window);
    }

    // The settings are written when the window closes: into the list, report or blacklist
    // if the settings file were one.
    void theSettingsFileIsRefusedAsListReportOrBlacklist_data() {
        QTest::addColumn<int>("Kind"); // 0 list, 1 report, 2 blacklist
        QTest::newRow("list") << 0;
        QTest::newRow("report") << 1;
        QTest::newRow("blacklist") << 2;
    }
    void theSettingsFileIsRefusedAsListReportOrBlacklist() {
        QFETCH(int, Kind);
        auto Window = NewWindow();
        const std::string Before = ReadBytes(IniName);
        Dialogs::SetNextFileName(QString::fromStdString(IniName));
        if (Kind == 0)
            Window->BtnSpamClick();
        else if (Kind == 1)
            Window->BtnReportClick();
        else
            Window->BtnBLIPLstClick();
        LetIdle(*Window);
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        const Dialogs::TMessage& Box = Dialogs::ShownMessages().back();
        QCOMPARE(Box.Icon, QMessageBox::Critical);
        const QString Told = Kind == 0 ? QStringLiteral("入力ファイルが設定ファイルと同じです。")
                                       : QStringLiteral("出力ファイルが設定ファイルと同じです。");
        QVERIFY2(Box.Text.contains(Told), qPrintable(Box.Text));
        QCOMPARE(ReadBytes(IniName), Before);
        QVERIFY(Child<QLineEdit>(*Window, "EdtFileName")->text() !=
                QString::fromStdString(IniName));
        QCOMPARE(Arin->Connections(), 0);
        CheckButtonsBack(*Window);
    }

    void theDatabaseSwitch_data() {
        QTest::addColumn<bool>("SameFile");
        QTest::addColumn<int>("Answer");
        QTest::addColumn<bool>("Switched");
        QTest::newRow("same file: nothing asked") << true << 0 << false;
        QTest::newRow("other file, No") << false << int(QMessageBox::No) << false;
        QTest::newRow("other file, Yes") << false << int(QMessageBox::Yes) << true;
    }
    void theDatabaseSwitch() {
        QFETCH(bool, SameFile);
        QFETCH(int, Answer);
        QFETCH(bool, Switched);
        auto Window = NewWindow();
        RunList(*Window, kArinAddress + "\r\n");
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        const std::string Other = *Dir / "other.xdb";
        Dialogs::SetNextFileName(QString::fromStdString(SameFile ? CacheName : Other));
        if (Answer != 0)
            Dialogs::SetNextAnswer(static_cast<QMessageBox::StandardButton>(Answer));
        Window->MISelectDbClick();
        LetIdle(*Window);

        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t{1});
        QCOMPARE(Dialogs::ShownFileRequests()[0].Title,
                 QStringLiteral("データベースファイルを選択してください。"));
        if (SameFile) {
            QVERIFY(Dialogs::ShownMessages().empty());
        } else {
            QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
            CheckLastMessage(QStringLiteral("データベースを変更しますか？\n\n[現在の設定] : "
                                            "DbCache.xdb\n[新しい設定] : other.xdb"),
                             QStringLiteral("確認"), QMessageBox::Question);
        }
        // The old cache was saved only by a switch.
        QCOMPARE(QFile::exists(QString::fromStdString(CacheName)), Switched);
        QVERIFY(Child<QLabel>(*Window, "StatusText")->text() !=
                QStringLiteral("データベース切り替え中..."));

        // The row of the old cache still shows its own texts, never its freed entry.
        QCOMPARE(Window->ShownRowCount(), 1);
        Window->LstViewDblClick(0);
        const QString Text = Memo(*Window);
        if (Switched) {
            QVERIFY2(Text.startsWith(QStringLiteral("WhoIsサーバ    [whois.arin.net]\n"
                                                    "IPアドレス範囲 [") +
                                     kArinRange + QStringLiteral("]\n\n")),
                     qPrintable(Text));
            QVERIFY(Text.contains(QStringLiteral("IPアドレス     [74.125.225.229]\n")));
            QVERIFY(!Text.contains(QStringLiteral("NetRange:")));
        } else {
            QCOMPARE(Text, Shown(kArin, {kArinRange}, ArinReply));
        }
        Window.reset();
        QCOMPARE(Ini()->ReadString("Files", "DbFileName", ""), Switched ? Other : CacheName);
    }

    void autoSaveOnTheEleventhTickOnlyWithChanges() {
        WriteIni("AutoSave=10\r\n");
        auto Window = NewWindow();
        auto* Timer = Window->findChild<QTimer*>(QStringLiteral("TimerAutoSave"));
        QVERIFY(Timer->isActive());
        QCOMPARE(Timer->interval(), 60000);
        // The ticks are the test's own: a real one, on a run slow enough to last a minute,
        // would count down too.
        Timer->stop();
        Search(*Window, QString::fromStdString(kArinAddress)); // the cache now holds a change
        const QString Cache = QString::fromStdString(CacheName);
        for (int Tick = 1; Tick <= 10; ++Tick) {
            Window->OnAutoSave();
            LetIdle(*Window);
            QVERIFY2(!QFile::exists(Cache), qPrintable(QString::number(Tick)));
        }
        Window->OnAutoSave();
        QVERIFY(QFile::exists(Cache));
        QVERIFY(Timer->isActive()); // the save started it again
        Timer->stop();
        QVERIFY(Dialogs::ShownMessages().empty());
        LetIdle(*Window);

        // Without changes the next attempt, ten ticks on, saves nothing.
        QVERIFY(QFile::remove(Cache));
        for (int Tick = 12; Tick <= 22; ++Tick) {
            Window->OnAutoSave();
            LetIdle(*Window);
        }
        QVERIFY(!QFile::exists(Cache));

        // A due save while an action is under way waits for the next tick.
        Child<QCheckBox>(*Window, "ChkDb")->setChecked(false);
        Search(*Window, QString::fromStdString(kArinAddress)); // asked again: a change
        for (int Tick = 23; Tick <= 32; ++Tick) {
            Window->OnAutoSave();
            LetIdle(*Window);
        }
        Window->BtnFindClick(); // leaves the window busy until its next idle moment
        Window->OnAutoSave();
        QVERIFY(!QFile::exists(Cache));
        LetIdle(*Window);
        Window->OnAutoSave();
        QVERIFY(QFile::exists(Cache));
    }

    void closingAsksAndNoKeepsTheWindow() {
        WriteIni("ResumeForm=0\r\n");
        auto Window = NewWindow();
        Child<QCheckBox>(*Window, "ChkAuto")->setChecked(true);
        Child<QCheckBox>(*Window, "ChkDb")->setChecked(true);
        Child<QCheckBox>(*Window, "ChkBlackList")->setChecked(false);
        Dialogs::SetNextAnswer(QMessageBox::No);
        QVERIFY(!Window->close());
        QVERIFY(Window->isVisible());
        CheckLastMessage(QStringLiteral("終了しますか？"), QStringLiteral("問い合わせ"),
                         QMessageBox::Question);
        QCOMPARE(Ini()->ReadString("Settings", "AutoSelect", ""), std::string());

        Dialogs::SetNextAnswer(QMessageBox::Yes);
        QVERIFY(Window->close());
        Window.reset();
        auto Settings = Ini();
        QCOMPARE(Settings->ReadInteger("Settings", "AutoSelect", -1), 1);
        QCOMPARE(Settings->ReadInteger("Settings", "UseCache", -1), 1);
        QCOMPARE(Settings->ReadInteger("Settings", "BlackList", -1), 0);
    }

    void placementOnlyWithResumeForm_data() {
        QTest::addColumn<QByteArray>("ResumeForm");
        QTest::addColumn<bool>("Used");
        QTest::newRow("off") << QByteArray("0") << false;
        QTest::newRow("on") << QByteArray("1") << true;
    }
    void placementOnlyWithResumeForm() {
        QFETCH(QByteArray, ResumeForm);
        QFETCH(bool, Used);
        const QSize Screen = QGuiApplication::primaryScreen()->geometry().size();
        const std::string Key =
            QStringLiteral("%1x%2.FrmMain").arg(Screen.width()).arg(Screen.height()).toStdString();
        WriteIni("ResumeForm=" + ResumeForm.toStdString() + "\r\n");
        Ini()->WriteString("Forms", Key, "0,40,30,600,450");
        auto Window = NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get(), kWindowWaitMs));
        QCOMPARE(Window->size() == QSize(600, 450), Used);
        QCOMPARE(Window->pos() == QPoint(30, 40), Used);
        Window->move(50, 60);
        Dialogs::SetNextAnswer(QMessageBox::Yes);
        QVERIFY(Window->close());
        Window.reset();
        QCOMPARE(QString::fromStdString(Ini()->ReadString("Forms", Key, "")),
                 Used ? QStringLiteral("0,60,50,600,450") : QStringLiteral("0,40,30,600,450"));
    }

    void closingDuringARunStopsItWithoutItsBox() {
        auto Window = NewWindow();
        auto* Model = Child<QTableView>(*Window, "LstView")->model();
        bool Closed = false;
        connect(Model, &QAbstractItemModel::rowsInserted, this, [&] {
            if (Closed || Model->rowCount() < 100)
                return;
            Closed = true;
            Dialogs::SetNextAnswer(QMessageBox::Yes);
            QVERIFY(Window->close());
        });
        RunList(*Window, ArinList(300));
        QVERIFY(Closed);
        QVERIFY(!Window->isVisible());
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1}); // the question only
        QVERIFY(Window->ShownRowCount() < 300);
        Window.reset();
        // The rows looked up so far were saved with the cache at the end.
        QVERIFY(ReadBytes(CacheName).find("<IP074.125.000.000-074.125.255.255>") !=
                std::string::npos);
    }

    void theExitMenuItemAsksToo() {
        auto Window = NewWindow();
        Dialogs::SetNextAnswer(QMessageBox::No);
        Child<QAction>(*Window, "MIClose")->trigger();
        QVERIFY(Window->isVisible());
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        // Still busy from the menu: a second exit is ignored until the window was idle.
        Child<QAction>(*Window, "MIClose")->trigger();
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        LetIdle(*Window);
        Dialogs::SetNextAnswer(QMessageBox::Yes);
        Child<QAction>(*Window, "MIClose")->trigger();
        QVERIFY(!Window->isVisible());
    }

    void aClickWhileBusyIsIgnored() {
        auto Window = NewWindow(false);
        // Before the first idle moment nothing starts.
        QVERIFY(Window->IsBusy());
        Child<QLineEdit>(*Window, "EdtIPAddress")->setText(QString::fromStdString(kArinAddress));
        Window->BtnFindClick();
        QCOMPARE(Arin->Connections(), 0);
        LetIdle(*Window);

        // During a run, other buttons are ignored while the stop button still works.
        bool Tried = false;
        QTimer::singleShot(0, Window.get(), [&] {
            Tried = true;
            Window->BtnReportClick();
            Window->BtnFindClick();
            Window->MISelectDbClick();
        });
        RunList(*Window, ArinList(3));
        QVERIFY(Tried);
        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t{2}); // start-up and the run
        QCOMPARE(Arin->Queries(), std::vector<std::string>{"74.125.0.0"});
        QCOMPARE(Window->ShownRowCount(), 3);
    }

    // The same dialog offers a team's shared cache; a password written in its location is
    // refused, saying where to put it, and never repeated.
    void theDatabaseSwitchTakesASharedCacheWithoutItsPassword() {
        auto Window = NewWindow();
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        Dialogs::SetNextFileName(QStringLiteral("postgresql://analyst:s3cret@cachehost/quellar"));
        Window->MISelectDbClick();
        LetIdle(*Window);
        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t{1});
        QCOMPARE(Dialogs::ShownFileRequests()[0].LocationLabel,
                 QStringLiteral("共有キャッシュ(&P):"));
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        QCOMPARE(Dialogs::ShownMessages()[0].Icon, QMessageBox::Critical);
        QVERIFY(Dialogs::ShownMessages()[0].Text.contains(QStringLiteral("~/.pgpass")));
        QVERIFY(!Dialogs::ShownMessages()[0].Text.contains(QStringLiteral("s3cret")));

        const QString Shared =
            QStringLiteral("postgresql://cachehost:5433/quellar?sslmode=require");
        Dialogs::SetNextFileName(Shared);
        Dialogs::SetNextAnswer(QMessageBox::Yes);
        Window->MISelectDbClick();
        LetIdle(*Window);
        CheckLastMessage(QStringLiteral("データベースを変更しますか？\n\n[現在の設定] : "
                                        "DbCache.xdb\n[新しい設定] : ") +
                             Shared,
                         QStringLiteral("確認"), QMessageBox::Question);
        // Offered again, the dialog starts from the shared cache's location.
        Dialogs::SetNextFileName({});
        Window->MISelectDbClick();
        LetIdle(*Window);
        QCOMPARE(Dialogs::ShownFileRequests().back().Location, Shared);
        Window.reset();
        QCOMPARE(QString::fromStdString(Ini()->ReadString("Files", "DbFileName", "")), Shared);

        // Started again, it looks for no cache file.
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        auto Again = NewWindow();
        QVERIFY(Dialogs::ShownFileRequests().empty());
    }

    void anUnreadableListAndAnUnwritableReport() {
        auto Window = NewWindow();
        RunList(*Window, std::string("\x00\x01\xff\xfe\x89PNG\r\n\x1a\n\x00\x00", 14) +
                             std::string(5000, '\0'));
        CheckLastMessage(QStringLiteral("正常終了しました。"), QStringLiteral("確認"),
                         QMessageBox::Information);
        QCOMPARE(Window->ShownRowCount(), 0);
        QCOMPARE(Arin->Connections(), 0);

        RunList(*Window, kArinAddress + "\r\n");
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
        Dialogs::SetNextFileName(QString::fromStdString(*Dir / "no-such-folder/report.txt"));
        Window->BtnReportClick();
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{1});
        QCOMPARE(Dialogs::ShownMessages()[0].Caption, QStringLiteral("Quellar"));
        QCOMPARE(Dialogs::ShownMessages()[0].Icon, QMessageBox::Critical);
        CheckButtonsBack(*Window);
        QCOMPARE(Window->ShownRowCount(), 1); // nothing lost: the report can be tried again
        LetIdle(*Window);
        Dialogs::SetNextFileName(QString::fromStdString(*Dir / "report.txt"));
        Window->BtnReportClick();
        QVERIFY(ReadBytes(*Dir / "report.txt").find(kArinAddress) != std::string::npos);
    }

    void oddAddressesNeverReachTheServerAsMoreThanOneLine_data() {
        QTest::addColumn<QString>("Address");
        QTest::addColumn<bool>("Sent");   // asked as typed, on one line
        QTest::addColumn<QString>("Box"); // the start of the error box
        QTest::newRow("10 000 characters")
            << QString(10000, QLatin1Char('7')) << true
            << QStringLiteral("どのWHOISサーバからも応答がありませんでした。最後のエラー: ");
        QTest::newRow("line break")
            << QStringLiteral("74.125.225.229\n192.0.2.1") << false
            << QStringLiteral("問い合わせ文字列に改行などの制御文字が含まれているため、問い合わせ"
                              "ません: 74.125.225.229\\x0A192.0.2.1");
        QTest::newRow("carriage return")
            << QStringLiteral("74.125.225.229\r") << false
            << QStringLiteral("問い合わせ文字列に改行などの制御文字が含まれているため、問い合わせ"
                              "ません: 74.125.225.229\\x0D");
    }
    void oddAddressesNeverReachTheServerAsMoreThanOneLine() {
        QFETCH(QString, Address);
        QFETCH(bool, Sent);
        QFETCH(QString, Box);
        auto Window = NewWindow();
        Search(*Window, Address);
        // The small server hangs up after 4096 bytes: a long line is retried until given up.
        QCOMPARE(Arin->Connections() > 0, Sent);
        for (const std::string& Query : Arin->Queries()) {
            QVERIFY(Query.find_first_of("\r\n") == std::string::npos);
            QVERIFY(Address.toStdString().starts_with(Query));
        }
        // Refused or unanswered, the search says so in a box instead of showing nothing.
        QVERIFY(!Dialogs::ShownMessages().empty());
        const Dialogs::TMessage& Last = Dialogs::ShownMessages().back();
        QVERIFY2(Last.Text.startsWith(Box), qPrintable(Last.Text));
        QCOMPARE(Last.Icon, QMessageBox::Critical);
        CheckButtonsBack(*Window);
        // The window goes on working.
        Search(*Window, QString::fromStdString(kArinAddress));
        QCOMPARE(Memo(*Window), Shown(kArin, {kArinRange}, ArinReply));
    }
};

QTEST_MAIN(QuellarWindowTest)
#include "QuellarWindowTest.moc"
