// What both windows do before and right after their application object exists: a clear
// word instead of Qt's abort when there is no display, and Qt's own dialogs in Japanese.
#pragma once

#include "common/form/QtText.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <string>

namespace WindowStart {

// Until the application object is built, a fatal Qt message (no display, no platform
// plugin) prints what to do instead, names the command-line program that needs no
// display, and ends the process with exit code 2; Qt's other messages are held back
// meanwhile, so that only ours is printed then. Program and CliProgram must outlive
// the call to ApplicationCreated.
void GuardPlatformStart(const char* Program, const char* CliProgram);
// Ends the guard: the messages held back are passed on, and Qt's messages are handled
// as before again.
void ApplicationCreated();

// The Japanese locale for all of Qt (dates, numbers, sizes) and Qt's Japanese
// translations (standard buttons, file dialogs, questions) from Folder (empty: Qt's own
// translations folder), whatever the user's locale; false when the translations are not
// installed, and the dialogs' texts stay in English.
bool LoadJapaneseTranslations(QCoreApplication& App, const QString& Folder = {});

// Takes --help, --version and --ini FILE from the command line. The settings file of
// Program ("Quellar": "Quellar.INI", see ResolveSettingsFile), or an empty text after a
// box that says none could be found.
std::string SettingsFileFromArguments(QCoreApplication& App, const char* Program,
                                      const QString& Description);

// Shows the main window made from IniFile and runs the application until it is closed;
// a window that cannot be made is told in a box captioned Caption, and the result is 1.
template <class TWindow> int RunMainWindow(const std::string& IniFile, const QString& Caption) {
    try {
        TWindow Window(IniFile);
        Window.show();
        return QApplication::exec();
    } catch (const std::exception& Failure) {
        QMessageBox::critical(nullptr, Caption, SjisToQString(Failure.what()));
        return 1;
    }
}

} // namespace WindowStart
