// Message boxes and file dialogs of the windows. Every one goes through here, so a test
// can answer it in advance ("next answer", "next file name") and no window test ever
// waits on a modal box.
#pragma once

#include <QMessageBox>
#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace Dialogs {

struct TMessage {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
};

struct TFileRequest {
    QString Title;
    QString Filter; // "Description|Mask|Description|Mask..."
    QString DefaultExtension;
    QString FileName;    // the name the dialog starts with
    QString Folder;      // the folder it starts in
    int FilterIndex = 1; // 1-based entry of Filter preselected
    // When not empty, the dialog also has a field, labelled so, for a location that is no
    // file (a database server's URI), starting with Location, and a button that gives it.
    QString LocationLabel;
    QString Location;
};

// The request of a dialog that starts with FileName (UTF-8): in its folder, or in
// ProgramFolder for a name without one, with the entry of Filter that matches the name
// preselected.
TFileRequest FileRequestFor(const QString& Title, const QString& Filter, const QString& Extension,
                            const std::string& FileName, const std::string& ProgramFolder);

QMessageBox::StandardButton ShowMessage(QWidget* Parent, const QString& Text,
                                        const QString& Caption, QMessageBox::Icon Icon,
                                        QMessageBox::StandardButtons Buttons = QMessageBox::Ok);

// The chosen file, or an empty text when the user cancelled. The open dialog accepts only
// an existing file; the save dialog asks before overwriting.
QString OpenFileName(QWidget* Parent, const TFileRequest& Request);
// The open dialog that also takes the name of a file not made yet (a new database).
QString OpenOrNewFileName(QWidget* Parent, const TFileRequest& Request);
QString SaveFileName(QWidget* Parent, const TFileRequest& Request);

// "Description|Mask|..." as Qt's "Description (Mask);;..." list.
QStringList QtFilters(const QString& Filter);

// Test hooks. Answers are used in the order given. When unattended, a box without a
// prepared answer is not shown: a message answers NoButton, a file dialog cancels.
void SetNextAnswer(QMessageBox::StandardButton Answer);
void SetNextFileName(const QString& FileName); // empty: cancel
void SetUnattended(bool Unattended);
const std::vector<TMessage>& ShownMessages();
const std::vector<TFileRequest>& ShownFileRequests();
void ResetHooks();

} // namespace Dialogs
