// Runs the Quellar window against small WHOIS servers on 127.0.0.1 serving real registry
// replies, and saves pictures of it: a look at the real thing for reviews, not a test.
//   quellar_screenshot --fixtures DIR --out DIR
// DIR of --fixtures holds the replies (tests/fixtures/whois); --out receives
// quellar-search.png, quellar-bulk.png, their -min variants at the least window size,
// quellar-bulk-wide.png with every column in sight, quellar-version.png, and Qt's own
// question and file dialogs (quellar-dialog-question.png, quellar-dialog-file.png).
#include "common/LibDate.h"
#include "common/form/Dialogs.h"
#include "common/form/FileDialogLocale.h"
#include "common/form/WindowStart.h"
#include "quellar/ui/UnitMain.h"
#include "quellar/ui/UnitVersion.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FakeWhoisServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/IconvOracle.h"
#include "tests/support/ScratchFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <map>

using namespace quellar;

namespace {

std::string FixtureFolder;

std::string Fixture(const std::string& Name) {
    std::string Bytes = ReadBytes(FixtureFolder + "/" + Name);
    if (Bytes.empty())
        std::fprintf(stderr, "quellar_screenshot: no fixture %s\n", Name.c_str());
    return Bytes;
}

// One registry: its replies by the first characters of the query, "no match" otherwise,
// so that the walk over the configured servers goes on to the next one.
std::unique_ptr<TFakeWhoisServer> Registry(std::map<std::string, std::string> Replies,
                                           bool Contacts = false) {
    return std::make_unique<TFakeWhoisServer>(
        [Replies = std::move(Replies), Contacts](int Fd, const std::string& Query,
                                                 TFakeWhoisServer&) {
            for (const auto& [Prefix, Reply] : Replies)
                if (Query.starts_with(Prefix))
                    return TFakeWhoisServer::SendAll(Fd, Reply);
            if (Contacts && Query.ends_with("JP"))
                return TFakeWhoisServer::SendAll(
                    Fd, Convert("a. [JPNICハンドル]             " + Query +
                                    "\nb. [氏名]                       ネットワーク管理担当\n"
                                    "d. [電子メイル]                 abuse@ocn.example.jp\n",
                                "UTF-8", "ISO-2022-JP"));
            TFakeWhoisServer::SendAll(Fd, "No match found for " + Query + ".\n");
        });
}

void LetIdle() {
    QEventLoop Loop;
    QTimer::singleShot(200, &Loop, &QEventLoop::quit);
    Loop.exec();
}

bool Save(QWidget& Widget, const QString& Folder, const char* Name) {
    LetIdle();
    const QString File = Folder + QLatin1Char('/') + QLatin1String(Name);
    const bool Saved = Widget.grab().save(File, "PNG");
    std::printf("%s %s\n", Saved ? "saved" : "could not save", File.toUtf8().constData());
    return Saved;
}

// The same picture at the design size and at the least size of the window.
bool SaveBothSizes(TFrmMain& Window, const QString& Folder, const char* Name, const char* Min) {
    Window.resize(726, 533);
    bool Saved = Save(Window, Folder, Name);
    Window.resize(540, 400);
    Saved = Save(Window, Folder, Min) && Saved;
    Window.resize(726, 533);
    return Saved;
}

const char* const kList = "IP,Date\r\n"
                          "74.125.225.229,2026/12/01\r\n"
                          "218.43.43.43,2026/12/02\r\n"
                          "62.239.237.1,2026/12/03\r\n"
                          "210.107.73.73,2026/12/04\r\n"
                          "200.57.141.161,2026/12/05\r\n"
                          "74.125.1.20,2026/12/06\r\n"
                          "218.43.100.7,2026/12/07\r\n"
                          "62.239.237.9,2026/12/08\r\n"
                          "74.125.225.230,2026/12/09\r\n"
                          "218.43.43.44,2026/12/10\r\n";

} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    WindowStart::LoadJapaneseTranslations(App);
    QCommandLineParser Parser;
    Parser.addHelpOption();
    for (const char* Name : {"fixtures", "out"})
        Parser.addOption(
            QCommandLineOption(QLatin1String(Name), QString(), QStringLiteral("VALUE")));
    Parser.process(App);
    if (!Parser.isSet(QStringLiteral("fixtures")) || !Parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "quellar_screenshot: --fixtures DIR --out DIR\n");
        return 2;
    }
    FixtureFolder = Parser.value(QStringLiteral("fixtures")).toStdString();
    const QString Out = Parser.value(QStringLiteral("out"));

    const std::string Arin = Fixture("arin-74.125.225.229-ipwhois.txt");
    const std::string Jpnic = Fixture("jpnic-218.43.43.43-ja-RECONSTRUCTED-iso2022jp.txt");
    const std::map<std::string, std::unique_ptr<TFakeWhoisServer>> Servers = [&] {
        std::map<std::string, std::unique_ptr<TFakeWhoisServer>> Made;
        Made["whois.arin.net"] = Registry({{"74.125.", Arin}});
        Made["whois.ripe.net"] = Registry({{"62.239.", Fixture("ripe-62.239.237.1-ipwhois.txt")}});
        Made["whois.apnic.net"] =
            Registry({{"210.107.", Fixture("apnic-210.107.73.73-kr-ipwhois.txt")}});
        Made["whois.nic.ad.jp"] = Registry({{"218.43.", Jpnic}}, true);
        Made["whois.lacnic.net"] =
            Registry({{"200.57.", Fixture("lacnic-200.57.141.161-ipwhois.txt")}});
        return Made;
    }();

    TScratchFolder Dir;
    {
        std::string Ini = "[Settings]\r\nAutoSelect=1\r\nUseCache=1\r\n[Servers]\r\n";
        int Number = 1;
        for (const char* Host : {"whois.arin.net", "whois.ripe.net", "whois.apnic.net",
                                 "whois.nic.ad.jp", "whois.lacnic.net"})
            Ini += std::to_string(Number++) + "=" + Host + "\r\n";
        Ini += "[Connect]\r\n";
        for (const auto& [Host, Server] : Servers)
            Ini += Host + "=" + Server->Endpoint() + "\r\n";
        WriteBytes(Dir / "Quellar.INI", Ini);
        WriteBytes(Dir / "IPLIST.TXT", kList);
    }

    Dialogs::SetUnattended(true);
    TFrmMain Window(Dir / "Quellar.INI", std::make_unique<TFixedClock>(EncodeDate(2026, 12, 16)),
                    std::make_unique<TFakeTicker>());
    Window.show();
    LetIdle();
    std::printf("font: %s\n", QFontInfo(Window.font()).family().toUtf8().constData());

    // The bulk tab after a run over the list, then the single search of a Japanese reply.
    Window.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    Dialogs::SetNextFileName(QString::fromStdString(Dir / "IPLIST.TXT"));
    Window.BtnSpamClick();
    bool Saved = SaveBothSizes(Window, Out, "quellar-bulk.png", "quellar-bulk-min.png");
    // The eight columns are wider than the design's window together: all of them at once.
    Window.resize(1180, 533);
    Saved = Save(Window, Out, "quellar-bulk-wide.png") && Saved;
    Window.resize(726, 533);

    Window.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(0);
    Window.findChild<QCheckBox*>(QStringLiteral("ChkAuto"))->setChecked(false);
    Window.findChild<QCheckBox*>(QStringLiteral("ChkDb"))->setChecked(false);
    Window.findChild<QComboBox*>(QStringLiteral("CmbWhoIsServer"))->setCurrentIndex(3);
    Window.findChild<QLineEdit*>(QStringLiteral("EdtIPAddress"))
        ->setText(QStringLiteral("218.43.43.43"));
    LetIdle();
    Window.BtnFindClick();
    Saved = SaveBothSizes(Window, Out, "quellar-search.png", "quellar-search-min.png") && Saved;

    LetIdle();
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, &Window, [&] {
        if (auto* Version = qobject_cast<TFrmVersion*>(QApplication::activeModalWidget())) {
            Watch.stop();
            Saved = Save(*Version, Out, "quellar-version.png") && Saved;
            Version->accept();
        }
    });
    Watch.start(50);
    Window.findChild<QAction*>(QStringLiteral("MIVersion"))->trigger();

    // Qt's own question and file dialogs, as the window shows them: in Japanese.
    QMessageBox Question(QMessageBox::Question, QStringLiteral("問い合わせ"),
                         QStringLiteral("終了しますか？"), QMessageBox::Yes | QMessageBox::No,
                         &Window);
    Question.show();
    LetIdle();
    Saved = Save(Question, Out, "quellar-dialog-question.png") && Saved;
    Question.hide();
    QFileDialog Files(&Window, QStringLiteral("レポートファイル名を指定してください。"),
                      QString::fromStdString(Dir.Path()),
                      QStringLiteral("テキストファイル (*.txt);;ログファイル (*.log)"));
    Files.setOption(QFileDialog::DontUseNativeDialog);
    Files.setAcceptMode(QFileDialog::AcceptSave);
    Dialogs::ShowSizesAndDatesInDefaultLocale(Files);
    Files.show();
    LetIdle();
    Saved = Save(Files, Out, "quellar-dialog-file.png") && Saved;
    Files.hide();

    for (const Dialogs::TMessage& Message : Dialogs::ShownMessages())
        std::printf("%s: %s\n", Message.Caption.toUtf8().constData(),
                    Message.Text.toUtf8().constData());
    Dialogs::SetNextAnswer(QMessageBox::Yes);
    Window.close();
    return Saved ? 0 : 1;
}
