/*
 * Routes every message box and file dialog through one set of process-wide hooks. Each call is
 * recorded first. It is then answered from a queue of prepared answers or file names when one
 * waits, returned as a cancel when unattended, and only otherwise shown modally. File dialogs
 * share RunFileDialog, which builds a Qt dialog from a TFileRequest, optionally with an extra row
 * for a location that is no file. QtFilters and FileRequestFor turn the pipe-separated filter text
 * and a UTF-8 file name into what the dialog needs.
 */
#include "common/form/Dialogs.h"

#include "common/CodePage.h"
#include "common/LibFile.h"
#include "common/ProgramFolder.h"
#include "common/form/FileDialogLocale.h"
#include "common/form/QtText.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <deque>

namespace Dialogs {
namespace {

// The queues are consumed front first, in the order tests pushed them. The two vectors only grow
// until ResetHooks.
struct THooks {
    std::deque<QMessageBox::StandardButton> Answers;
    std::deque<QString> FileNames;
    bool Unattended = false;
    std::vector<TMessage> Messages;
    std::vector<TFileRequest> FileRequests;
};

THooks& Hooks() {
    // The hooks are a function-local static built on first use, so they exist before any window or
    // test touches them.
    static THooks Instance;
    return Instance;
}

// True with FileName set when a prepared answer (or the unattended cancel) stands in for
// the dialog.
bool TakeFileName(const TFileRequest& Request, QString& FileName) {
    THooks& H = Hooks();
    // The request is recorded before it is answered, so a test sees every request, prepared or
    // not.
    H.FileRequests.push_back(Request);
    if (!H.FileNames.empty()) {
        FileName = H.FileNames.front();
        H.FileNames.pop_front();
        return true;
    }
    // With no prepared name, the result is an empty name. Returning true when unattended makes the
    // caller return that empty name as a cancel; returning false lets the real dialog run.
    FileName.clear();
    return H.Unattended;
}

enum class TFileMode { Open, OpenOrNew, Save };

// A row below the file dialog's own: a field for a location that is no file, and a button
// that ends the dialog with it (Location set) instead of a file.
void AddLocationRow(QFileDialog& Dialog, const TFileRequest& Request, QString& Location) {
    // Only Qt's own dialog has a grid layout to add to. Without one, the location row is left out
    // and nothing else changes.
    auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout());
    if (!Grid)
        return;
    auto* Label = new QLabel(Request.LocationLabel, &Dialog);
    auto* Edit = new QLineEdit(Request.Location, &Dialog);
    Edit->setObjectName(QStringLiteral("EdtLocation"));
    Edit->setPlaceholderText(QStringLiteral("postgresql://host:5432/quellar?sslmode=require"));
    auto* Use = new QPushButton(QStringLiteral("接続"), &Dialog);
    Use->setObjectName(QStringLiteral("BtnLocation"));
    Label->setBuddy(Edit);
    // The new row goes below every existing row, with the label, field and button in columns 0 to
    // 2.
    const int Row = Grid->rowCount();
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(Edit, Row, 1);
    Grid->addWidget(Use, Row, 2);
    // The lambda holds references to Dialog and Location, both locals of RunFileDialog. They stay
    // alive for the whole of exec, during which every click happens.
    QObject::connect(Use, &QPushButton::clicked, &Dialog, [&Dialog, Edit, &Location] {
        Location = Edit->text().trimmed();
        // An empty or blank field leaves the dialog open, so the button never ends it without a
        // location.
        if (!Location.isEmpty())
            static_cast<QDialog&>(Dialog).done(QDialog::Accepted); // no file need be chosen
    });
}

QString RunFileDialog(QWidget* Parent, const TFileRequest& Request, TFileMode Mode) {
    QString FileName;
    if (TakeFileName(Request, FileName))
        return FileName;
    QFileDialog Dialog(Parent, Request.Title, Request.Folder);
    if (!Request.LocationLabel.isEmpty())
        Dialog.setOption(QFileDialog::DontUseNativeDialog); // its layout takes the extra row
    ShowSizesAndDatesInDefaultLocale(Dialog);
    const QStringList Filters = QtFilters(Request.Filter);
    Dialog.setNameFilters(Filters);
    // A FilterIndex outside 1 to the number of filters is ignored, and the dialog's own default
    // filter stays selected.
    if (Request.FilterIndex >= 1 && Request.FilterIndex <= Filters.size())
        Dialog.selectNameFilter(Filters[Request.FilterIndex - 1]);
    Dialog.setDefaultSuffix(Request.DefaultExtension);
    Dialog.setAcceptMode(Mode == TFileMode::Save ? QFileDialog::AcceptSave
                                                 : QFileDialog::AcceptOpen);
    Dialog.setFileMode(Mode == TFileMode::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!Request.FileName.isEmpty())
        Dialog.selectFile(Request.FileName);
    QString Location;
    if (!Request.LocationLabel.isEmpty())
        AddLocationRow(Dialog, Request, Location);
    // Cancelling returns empty even when a location was typed, because Location is only set by the
    // button.
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    // A location given through the button wins over any file that was also selected.
    if (!Location.isEmpty())
        return Location;
    // An accepted dialog can still give an empty list; the empty text then reads as a cancel.
    return Dialog.selectedFiles().isEmpty() ? QString() : Dialog.selectedFiles().first();
}

} // namespace

TFileRequest FileRequestFor(const QString& Title, const QString& Filter, const QString& Extension,
                            const std::string& FileName, const std::string& ProgramFolder) {
    TFileRequest Request;
    Request.Title = Title;
    Request.Filter = Filter;
    Request.DefaultExtension = Extension;
    Request.FileName = QString::fromStdString(FileName);
    // Example: "data/a.db" starts in the folder of that name, while "a.db", which has no slash,
    // starts in ProgramFolder.
    Request.Folder = QString::fromStdString(
        FileName.find('/') == std::string::npos ? ProgramFolder : FolderOfFile(FileName));
    // The filter and the name are converted to Shift_JIS for FilterIndexOfFile.
    Request.FilterIndex = FilterIndexOfFile(QStringToSjis(Filter), Utf8ToSjis(FileName));
    return Request;
}

QStringList QtFilters(const QString& Filter) {
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Result;
    // Parts are read in pairs, and a trailing description without a mask is dropped. Example:
    // "Text|*.txt;*.log" gives "Text (*.txt *.log)".
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        QString Mask = Parts[I + 1];
        Mask.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the masks from the parentheses of the description.
        const QString Bracketed = QLatin1Char('(') + Mask + QLatin1Char(')');
        // A description that already shows its masks in parentheses is kept as it is, so they do
        // not appear twice.
        Result << (Parts[I].contains(Bracketed) ? Parts[I]
                                                : Parts[I] + QLatin1Char(' ') + Bracketed);
    }
    return Result;
}

QMessageBox::StandardButton ShowMessage(QWidget* Parent, const QString& Text,
                                        const QString& Caption, QMessageBox::Icon Icon,
                                        QMessageBox::StandardButtons Buttons) {
    THooks& H = Hooks();
    H.Messages.push_back({Text, Caption, Icon, Buttons});
    if (!H.Answers.empty()) {
        const QMessageBox::StandardButton Answer = H.Answers.front();
        H.Answers.pop_front();
        return Answer;
    }
    // When unattended with no answer queued, the box is never shown and NoButton stands for the
    // dismissal.
    if (H.Unattended)
        return QMessageBox::NoButton;
    QMessageBox Box(Icon, Caption, Text, Buttons, Parent);
    // exec returns the clicked standard button as an int, which is cast back.
    return static_cast<QMessageBox::StandardButton>(Box.exec());
}

QString OpenFileName(QWidget* Parent, const TFileRequest& Request) {
    return RunFileDialog(Parent, Request, TFileMode::Open);
}

QString OpenOrNewFileName(QWidget* Parent, const TFileRequest& Request) {
    return RunFileDialog(Parent, Request, TFileMode::OpenOrNew);
}

QString SaveFileName(QWidget* Parent, const TFileRequest& Request) {
    return RunFileDialog(Parent, Request, TFileMode::Save);
}

void SetNextAnswer(QMessageBox::StandardButton Answer) {
    Hooks().Answers.push_back(Answer);
}
void SetNextFileName(const QString& FileName) {
    Hooks().FileNames.push_back(FileName);
}
void SetUnattended(bool Unattended) {
    Hooks().Unattended = Unattended;
}
const std::vector<TMessage>& ShownMessages() {
    return Hooks().Messages;
}
const std::vector<TFileRequest>& ShownFileRequests() {
    return Hooks().FileRequests;
}
void ResetHooks() {
    // Replaces the whole state: both queues, both records and the unattended flag.
    Hooks() = THooks{};
}

} // namespace Dialogs
