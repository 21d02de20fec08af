// Filters of the file dialogs and the prepared answers that keep window tests unattended.
#include "common/form/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test: hooks from the last test are cleared, and in unattended mode a
    // message with no prepared answer gives NoButton and a file request with none gives an empty
    // name.
    void init() {
        Dialogs::ResetHooks();
        Dialogs::SetUnattended(true);
    }

    // A filter is written as "description|mask" pairs. When a description lacks its mask, the
    // ';'-separated masks are added in parentheses, joined by spaces, e.g. "Logs|*.log;*.txt"
    // becomes "Logs (*.log *.txt)". A description with no mask yields no filter.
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

    // Answers are used first in, first out, and the third message falls to the unattended default.
    // Every message is recorded in order: index 1 is the second one, "b".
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

        // File names form one queue shared by open and save requests: the save gets the empty name
        // queued second, and the third request finds the queue empty.
        Dialogs::SetNextFileName(QStringLiteral("/tmp/in.txt"));
        Dialogs::SetNextFileName(QString());
        Dialogs::TFileRequest Request;
        Request.Title = QStringLiteral("t");
        QCOMPARE(Dialogs::OpenFileName(nullptr, Request), QStringLiteral("/tmp/in.txt"));
        QCOMPARE(Dialogs::SaveFileName(nullptr, Request), QString());
        QCOMPARE(Dialogs::OpenFileName(nullptr, Request), QString());
        QCOMPARE(Dialogs::ShownFileRequests().size(), std::size_t{3});

        // Clearing the hooks also empties both records.
        Dialogs::ResetHooks();
        QVERIFY(Dialogs::ShownMessages().empty());
        QVERIFY(Dialogs::ShownFileRequests().empty());
    }

    // The real dialog: its location row gives the typed location, with no file chosen.
    void theLocationRowEndsTheDialogWithTheTypedLocation() {
        // With unattended mode off, the real dialog runs modally. The zero-delay timer fires
        // inside its event loop, records the prefilled location, types one padded with spaces and
        // presses the location button.
        Dialogs::SetUnattended(false);
        Dialogs::TFileRequest Request;
        Request.Title = QStringLiteral("t");
        Request.LocationLabel = QStringLiteral("共有キャッシュ(&P):");
        Request.Location = QStringLiteral("postgresql://old/quellar");
        QString Seen;
        QTimer::singleShot(0, [&Seen] {
            for (QWidget* Top : QApplication::topLevelWidgets()) {
                auto* Edit = Top->findChild<QLineEdit*>(QStringLiteral("EdtLocation"));
                auto* Use = Top->findChild<QPushButton*>(QStringLiteral("BtnLocation"));
                if (!Edit || !Use)
                    continue;
                Seen = Edit->text();
                Edit->setText(QStringLiteral(" postgresql://cachehost/quellar "));
                Use->click();
            }
        });
        // The returned location comes back without the surrounding spaces.
        QCOMPARE(Dialogs::OpenOrNewFileName(nullptr, Request),
                 QStringLiteral("postgresql://cachehost/quellar"));
        QCOMPARE(Seen, Request.Location);
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
