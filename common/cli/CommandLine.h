// What both command-line programs read from their arguments the same way: option values,
// the date taken as today, and texts typed on the command line.
#pragma once

#include "common/Clock.h"
#include "common/ProgramFolder.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Walks the arguments after the program name. "--" ends the options; after it every
// argument is an operand.
class TArgReader {
public:
    TArgReader(int Argc, const char* const* Argv) : Argc(Argc), Argv(Argv) {}

    // Moves to the next argument; false when there is none.
    bool Next();
    std::string_view Arg() const { return Current; }
    // True when the options have not ended and the argument starts with Prefix ("-" or
    // "--"); "-" alone is an operand (standard input or output).
    bool IsOption(std::string_view Prefix = "-") const;
    // The argument's name: everything before a "=".
    std::string_view Name() const { return Current.substr(0, Current.find('=')); }
    // The value of the option Name: after "=" in the same argument, else the next
    // argument. False with Error set when there is none.
    bool TakeValue(std::string& Value, std::string& Error);

private:
    int Argc;
    const char* const* Argv;
    int Index = -1;
    bool OptionsEnded = false;
    std::string_view Current;
};

// The options that every program of the family reads alike, wherever they stand.
enum class TStandardOption { None, Help, Version };
// "-h" and "--help" ask for help, "--version" for the version.
TStandardOption StandardOption(std::string_view Arg);

// Usage error texts (UTF-8) that both programs give alike.
std::string UnknownOptionError(std::string_view Arg);
std::string ExtraArgumentError(std::string_view Arg);
std::string EmptyIniOptionError();

// A window program's -h, --help or --version, printed on standard output before any
// window or display is needed. The exit code, or nothing when the arguments (before a
// "--") ask for neither.
std::optional<int> AnswerHelpOrVersion(int Argc, const char* const* Argv, std::string_view Program,
                                       const std::string& Help, const std::string& Version);

// A usage error as one line on To: "PROGRAM: MESSAGE", with where help is found.
void PrintUsageError(std::FILE* To, std::string_view Program, std::string_view Message);

// What --version prints: the program, and the product name and version (Shift_JIS) that
// the version dialog shows.
std::string VersionText(std::string_view Program, std::string_view SjisProduct,
                        std::string_view SjisVersion);
// The same read from the strings of a version table, by their names: "ProductName" and
// the "FileVersion" the dialog shows.
template <class TNames, class TStrings>
std::string VersionText(std::string_view Program, const TNames& Names, const TStrings& Strings) {
    std::string_view Product, Version;
    for (std::size_t i = 0; i < Names.size() && i < Strings.size(); ++i) {
        if (Names[i] == "ProductName")
            Product = Strings[i];
        else if (Names[i] == "FileVersion")
            Version = Strings[i];
    }
    return VersionText(Program, Product, Version);
}

// The exit code of settings that could not be read: a folder, a pipe or a device named
// as the settings file is a wrong command line; anything else is a failed run.
int SettingsReadFailureCode(const std::string& IniFile);

// A date written exactly as YYYY/MM/DD that exists; nothing otherwise.
std::optional<TDateTime> ParseTodayOption(std::string_view Text);
// The usage error for a value of --today that ParseTodayOption refuses.
std::string TodayOptionError(std::string_view Text);

// The real clock, or one that stands still at Today.
std::unique_ptr<TClock> MakeClock(std::optional<TDateTime> Today);

// A text typed on the command line (UTF-8) as the engine holds texts (Shift_JIS). File
// names stay UTF-8.
std::string ArgText(std::string_view Utf8);

// Prefix, the message and a line end on To: the message is Shift_JIS, the terminal UTF-8.
// The file "/dev/stdout" that "-" stands for is named "標準出力".
void PrintSjisLine(std::FILE* To, std::string_view Prefix, std::string_view SjisMessage);

// Text with its CR LF line ends as LF: the engine's texts end lines in CR LF, standard
// output on Linux in LF.
std::string LfLines(std::string_view Text);

// Flushes and closes standard output at the program's end. A write that failed on the way
// (a full disk, a closed pipe reader) is told on standard error and turns Code "done" into
// "failed"; otherwise Code stays.
int CloseStandardOutput(int Code, std::string_view Program);
