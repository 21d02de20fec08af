/*
 * Implements the argument walking, messages and output handling that the command-line programs
 * share. TArgReader steps through Argv with Next, tells options from operands around a "--", and
 * takes option values; AnswerHelpOrVersion walks it alone to answer help or version early.
 * ParseTodayOption and MakeClock turn --today into a fixed clock. PrintSjisLine and LfLines bring
 * engine text to the terminal, and CloseStandardOutput turns a late write failure into an exit
 * code.
 */
#include "common/cli/CommandLine.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/LibDate.h"
#include "common/cli/ExitCodes.h"

#include <cerrno>
#include <charconv>
#include <cstring>

// Index starts at -1, so the first call reads Argv[0]. Only the first "--" is swallowed by the
// recursive call; a later "--" comes back as an ordinary argument.
bool TArgReader::Next() {
    if (++Index >= Argc)
        return false;
    Current = Argv[Index];
    if (!OptionsEnded && Current == "--") {
        OptionsEnded = true;
        return Next();
    }
    return true;
}

bool TArgReader::IsOption(std::string_view Prefix) const {
    return !OptionsEnded && Current != "-" && Current.starts_with(Prefix);
}

bool TArgReader::TakeValue(std::string& Value, std::string& Error) {
    // "--ini=" gives an empty Value and true; only a missing value is an error here.
    if (const std::size_t Equals = Current.find('='); Equals != std::string_view::npos) {
        Value = std::string(Current.substr(Equals + 1));
        return true;
    }
    if (Index + 1 >= Argc) {
        Error = "オプション " + std::string(Current) + " には値が必要です";
        return false;
    }
    // The next argument is taken even when it starts with "-": "--ini -x" names the file "-x".
    // Index moves past it, so Next does not read it again.
    Value = Argv[++Index];
    return true;
}

TStandardOption StandardOption(std::string_view Arg) {
    if (Arg == "-h" || Arg == "--help")
        return TStandardOption::Help;
    return Arg == "--version" ? TStandardOption::Version : TStandardOption::None;
}

std::string UnknownOptionError(std::string_view Arg) {
    return "不明なオプションです: " + std::string(Arg);
}

std::string ExtraArgumentError(std::string_view Arg) {
    return "余分な引数です: " + std::string(Arg);
}

std::string EmptyIniOptionError() {
    return "--ini にはファイル名が必要です (省略すると既定の設定ファイルを使います)";
}

std::optional<int> AnswerHelpOrVersion(int Argc, const char* const* Argv, std::string_view Program,
                                       const std::string& Help, const std::string& Version) {
    TArgReader Args(Argc, Argv);
    // The first help or version option before "--" wins, whatever else the arguments hold,
    // including unknown options.
    while (Args.Next()) {
        if (!Args.IsOption())
            continue;
        const TStandardOption Standard = StandardOption(Args.Arg());
        if (Standard == TStandardOption::None)
            continue;
        std::fputs((Standard == TStandardOption::Help ? Help : Version).c_str(), stdout);
        // Closing standard output here turns a failed write of the help text into a failed exit
        // code.
        return CloseStandardOutput(kExitDone, Program);
    }
    return std::nullopt;
}

void PrintUsageError(std::FILE* To, std::string_view Program, std::string_view Message) {
    const std::string Line = std::string(Program) + ": " + std::string(Message) + " (使い方は " +
                             std::string(Program) + " --help)\n";
    std::fputs(Line.c_str(), To);
    std::fflush(To);
}

std::string VersionText(std::string_view Program, std::string_view SjisProduct,
                        std::string_view SjisVersion) {
    return std::string(Program) + " (" + SjisToUtf8(SjisProduct) + ") " + SjisToUtf8(SjisVersion) +
           "\n";
}

// When RequireOrdinaryFile refuses the name with EFileError, the command line is blamed
// (kExitUsage); when it passes, the read failed for another reason (kExitFailed).
int SettingsReadFailureCode(const std::string& IniFile) {
    try {
        RequireOrdinaryFile(IniFile);
    } catch (const EFileError&) {
        return kExitUsage;
    }
    return kExitFailed;
}

namespace {

bool ReadDigits(std::string_view Text, int& Value) {
    for (const char C : Text)
        if (C < '0' || C > '9')
            return false;
    // The digit check comes first because from_chars accepts a leading "-" and stops early: "2024"
    // passes, "-024" and "20 4" do not, and an empty text fails in from_chars.
    return std::from_chars(Text.data(), Text.data() + Text.size(), Value).ec == std::errc();
}

} // namespace

// The engine's dates read two-digit years into a window of centuries; a year written with
// four digits is meant as written, and the program's dates live in these two centuries.
constexpr int kFirstYear = 1900, kLastYear = 2099;

std::optional<TDateTime> ParseTodayOption(std::string_view Text) {
    int Year = 0, Month = 0, Day = 0;
    TDateTime Value = 0;
    // "2024/2/3" fails on size, "1899/12/31" on the year range, and "2024/02/30" passes the shape
    // checks but is refused by TryEncodeDate.
    if (Text.size() != 10 || Text[4] != '/' || Text[7] != '/' ||
        !ReadDigits(Text.substr(0, 4), Year) || !ReadDigits(Text.substr(5, 2), Month) ||
        !ReadDigits(Text.substr(8, 2), Day) || Year < kFirstYear || Year > kLastYear ||
        !TryEncodeDate(Year, Month, Day, Value))
        return std::nullopt;
    return Value;
}

std::string TodayOptionError(std::string_view Text) {
    return "--today には " + std::to_string(kFirstYear) + "-" + std::to_string(kLastYear) +
           " 年の日付を YYYY/MM/DD で指定してください: " + std::string(Text);
}

std::unique_ptr<TClock> MakeClock(std::optional<TDateTime> Today) {
    if (Today)
        return std::make_unique<TFixedClock>(*Today);
    return std::make_unique<TSystemClock>();
}

std::string ArgText(std::string_view Utf8) {
    return Utf8ToSjis(Utf8);
}

namespace {

// "-" reaches the engine as the name of the descriptor it leads to; the user typed "-" and
// reads of standard output.
std::string StandardOutputNamed(std::string_view Utf8) {
    // The quotes are part of the searched text, so only the quoted name is replaced. The search
    // resumes after the inserted text, so a replacement is never searched again.
    constexpr std::string_view Device = "\"/dev/stdout\"", Shown = "\"標準出力\"";
    std::string Text(Utf8);
    for (std::size_t At = Text.find(Device); At != std::string::npos;
         At = Text.find(Device, At + Shown.size()))
        Text.replace(At, Device.size(), Shown);
    return Text;
}

} // namespace

void PrintSjisLine(std::FILE* To, std::string_view Prefix, std::string_view SjisMessage) {
    std::string Line(Prefix);
    Line.append(StandardOutputNamed(SjisToUtf8(SjisMessage))).push_back('\n');
    std::fputs(Line.c_str(), To);
    std::fflush(To);
}

std::string LfLines(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    // A CR is dropped only when an LF follows it: "a\r\nb\r" gives "a\nb\r".
    for (std::size_t i = 0; i < Text.size(); ++i)
        if (Text[i] != '\r' || i + 1 >= Text.size() || Text[i + 1] != '\n')
            Result += Text[i];
    return Result;
}

int CloseStandardOutput(int Code, std::string_view Program) {
    // errno is cleared first, so a nonzero value after fflush belongs to the flush.
    errno = 0;
    const bool Flushed = std::fflush(stdout) == 0;
    const int FlushError = errno;
    const bool Failed = !Flushed || std::ferror(stdout) != 0;
    const bool Closed = std::fclose(stdout) == 0;
    if (!Failed && Closed)
        return Code;
    // The flush's error is preferred because fclose may overwrite errno; when the flush set none,
    // fclose's error is used.
    const int Reason = FlushError != 0 ? FlushError : errno;
    std::string Message = std::string(Program) + ": 標準出力に書き込めません。";
    if (Reason != 0)
        Message.append(" (").append(std::strerror(Reason)).push_back(')');
    std::fputs((Message + "\n").c_str(), stderr);
    // Only a "done" code is turned into kExitFailed; usage, stopped and other codes are kept as
    // they were.
    return Code == kExitDone ? kExitFailed : Code;
}
