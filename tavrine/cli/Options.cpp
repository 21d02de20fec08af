#include "tavrine/cli/Options.h"

#include "common/cli/CommandLine.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace tavrine {

namespace {

bool ReadNumber(std::string_view Text, int& Value) {
    if (Text.empty())
        return false;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc() && End == Text.data() + Text.size();
}

// The option the reader stands on, with its value; false with Error set on a bad one.
bool TakeOption(TArgReader& Args, TCliOptions& Options, std::string& Error) {
    const std::string_view Name = Args.Name();
    const bool Known = Name == "--ini" || Name == "--line-condition" ||
                       Name == "--date-condition" || Name == "--level" || Name == "--today";
    if (!Known) {
        Error = "unknown option " + std::string(Args.Arg());
        return false;
    }
    std::string Value;
    if (!Args.TakeValue(Value, Error))
        return false;
    if (Name == "--ini") {
        if (Value.empty())
            Error = "--ini needs a file name";
        Options.IniFile = Value;
    } else if (Name == "--line-condition") {
        Options.LineCondition = Value;
    } else if (Name == "--date-condition") {
        Options.DateCondition = Value;
    } else if (Name == "--level") {
        int Level = 0;
        if (!ReadNumber(Value, Level) || Level < 0 || Level > 3)
            Error = "--level takes 0, 1, 2 or 3";
        Options.Level = Level;
    } else {
        Options.Today = ParseTodayOption(Value);
        if (!Options.Today)
            Error = TodayOptionError(Value);
    }
    return Error.empty();
}

} // namespace

bool ParseOptions(int Argc, const char* const* Argv, TCliOptions& Options, std::string& Error) {
    std::vector<std::string> Files;
    TArgReader Args(Argc, Argv);
    while (Args.Next()) {
        if (!Args.IsOption("--"))
            Files.emplace_back(Args.Arg());
        else if (Args.Arg() == "--help")
            Options.Help = true;
        else if (!TakeOption(Args, Options, Error))
            return false;
    }
    if (Options.Help)
        return true;
    if (Files.size() != 2) {
        Error = Files.size() < 2 ? "INPUT and OUTPUT are needed" : "too many file names";
        return false;
    }
    Options.Input = Files[0];
    Options.Output = Files[1];
    return true;
}
std::string UsageText() {
    return R"(Usage: tavrine-cli [OPTIONS] INPUT OUTPUT

Reads the text, log or mail file INPUT (Shift_JIS, or UTF-8 with or without a byte-order
mark, judged on the file's first megabyte, or UTF-16 with a byte-order mark; mail bodies in
7-bit JIS are read as the Japanese text they hold; lines end in CR LF, LF or CR), takes
every IPv4 address out of the lines the
line condition selects, attaches the date found near it, and writes the IP list OUTPUT
(CSV, Shift_JIS: address, date YYYY/MM/DD or empty, source line; of a line over 1024
bytes only the 40 bytes either side of the address, "..." where it was cut). OUTPUT is
replaced only when the whole list was written. OUTPUT "-" writes the list to standard output; the
closing message then goes to standard error.

Options:
  --ini FILE              the settings file (default: Tavrine.INI beside the program when
                          that folder holds it or is writable, else in
                          $XDG_CONFIG_HOME/tavrine or ~/.config/tavrine); an INPUT or
                          OUTPUT that is this file is a usage error
  --line-condition RE     regular expression selecting the lines to search for addresses
                          (default: the newest in the settings' history; "" searches
                          every non-blank line)
  --date-condition RE     regular expression finding the date lines (default: the newest
                          in the settings' history; "" attaches no dates)
  --level N               0 all selected lines, 1-3 only the first N selected lines of
                          each message (messages end at two empty lines); default: the
                          level in the settings
  --today YYYY/MM/DD      the date taken as today, years 1900-2099 (default: the real
                          date)
  --help                  this text

Patterns ignore letter case and follow the JavaScript syntax. The conditions, the level
and both file names (OUTPUT unless "-") are remembered in the settings file, as the window
does.

Exit status: 0 the IP list was written, 1 the run failed (also when standard output
could not be written), 2 usage error, 3 stopped (Ctrl+C, SIGTERM, SIGHUP; also while an
OUTPUT that is a named pipe waits for its reader).
)";
}

} // namespace tavrine
