// Filters of the file dialogs and the prepared answers that keep window tests unattended.
#include "common/form/Dialogs.h"

#include <QTest>

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
    }

    void qtFilters_data() {
        QTest::addColumn<QString>("Filter");
        QTest::addColumn<QStringList>("Expected");
        QTest::newRow("masks already in the descriptions")
            << QStringLiteral("テキストファイル (*.txt)|*.txt|全てのファイル (*.*)|*.*")
            << QStringList{QStringLiteral("テキストファイル (*.txt)"),
                           QStringLiteral("全てのファイル (*.*)")};
        QTest::newRow("mask added, several masks")
            << QStringLiteral("Logs|*.log;*.txt")
            << QStringList{QStringLiteral("Logs (*.log *.txt)")};
        QTest::newRow("description without its mask") << QStringLiteral("Text") << QStringList{};
    }
    void qtFilters() {
        QFETCH(QString, Filter);
        QFETCH(QStringList, Expected);
        QCOMPARE(Dialogs::QtFilters(Filter), Expected);
    }

    void preparedAnswersComeInOrderThenUnattendedDefaults() {
        Dialogs::SetNextAnswer(QMessageBox::Yes);
        Dialogs::SetNextAnswer(QMessageBox::No);
        QCOMPARE(Dialogs::ShowMessage(nullptr, QStringLiteral("a"), QStringLiteral("c"),
                                      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        QCOMPARE(Dialogs::ShowMessage(nullptr, QStringLiteral("b"), QStringLiteral("c"),
                                      QMessageBox::Question, QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QCOMPARE(Dialogs::ShowMessage(nullptr, QStringLiteral("c"), QStringLiteral("c"),
                                      QMessageBox::Information),
                 QMessageBox::NoButton);
        QCOMPARE(Dialogs::ShownMessages().size(), std::size_t{3});
        QCOMPARE(Dialogs::ShownMessages()[1].Text, QStringLiteral("b"));

        Dialogs::SetNextFileName(QStringLiteral("/tmp/in.txt"));
        Dialogs::SetNextFileName(QString());
        Dialogs::TFileRequest Request;
        Request.Title = QStringLiteral("t");
        QCOMPARE(Dialogs::OpenFileName(nullptr, Request), QStringLiteral("/tmp/in.txt"));
        QCOMPARE(Dialogs::SaveFileName(nullptr, Request), QString());
        QCOMPARE(Dialogs::OpenFileName(nullptr, Request), QString());
        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t{3});

        Dialogs::ResetHooks();
        QVERIFY(Dialogs::ShownMessages().empty());
        QVERIFY(Dialogs::ShownFileRequests().empty());
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
