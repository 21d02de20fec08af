#include "Options.h"

#include "LibDate.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace {

bool ReadNumber(std::string_view Text, int& Value) {
    if (Text.empty())
        return false;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc() && End == Text.data() + Text.size();
}

bool ReadDate(std::string_view Text, TDateArg& Date) {
    const std::size_t A = Text.find('/');
    const std::size_t B = A == std::string_view::npos ? A : Text.find('/', A + 1);
    if (B == std::string_view::npos || Text.size() != 10 || A != 4 || B != 7)
        return false;
    TDateTime Value;
    return ReadNumber(Text.substr(0, 4), Date.Year) && ReadNumber(Text.substr(5, 2), Date.Month) &&
           ReadNumber(Text.substr(8, 2), Date.Day) &&
           TryEncodeDate(Date.Year, Date.Month, Date.Day, Value);
}

// Takes the value of an option: after "=" in the same argument, else the next argument.
bool TakeValue(std::string_view Arg, std::size_t Equals, int Argc, const char* const* Argv, int& i,
               std::string& Value) {
    if (Equals != std::string_view::npos) {
        Value = std::string(Arg.substr(Equals + 1));
        return true;
    }
    if (i + 1 >= Argc)
        return false;
    Value = Argv[++i];
    return true;
}

} // namespace

bool ParseOptions(int Argc, const char* const* Argv, TCliOptions& Options, std::string& Error) {
    std::vector<std::string> Files;
    bool OptionsEnd = false;
    for (int i = 0; i < Argc; ++i) {
        const std::string_view Arg = Argv[i];
        if (OptionsEnd || Arg.size() < 2 || Arg.substr(0, 2) != "--") {
            Files.emplace_back(Arg);
            continue;
        }
        if (Arg == "--") {
            OptionsEnd = true;
            continue;
        }
        const std::size_t Equals = Arg.find('=');
        const std::string_view Name = Arg.substr(0, Equals);
        if (Name == "--help" && Equals == std::string_view::npos) {
            Options.Help = true;
            continue;
        }
        std::string Value;
        const bool Known = Name == "--ini" || Name == "--line-condition" ||
                           Name == "--date-condition" || Name == "--level" || Name == "--today";
        if (!Known) {
            Error = "unknown option " + std::string(Arg);
            return false;
        }
        if (!TakeValue(Arg, Equals, Argc, Argv, i, Value)) {
            Error = std::string(Name) + " needs a value";
            return false;
        }
        if (Name == "--ini") {
            if (Value.empty()) {
                Error = "--ini needs a file name";
                return false;
            }
            Options.IniFile = Value;
        } else if (Name == "--line-condition") {
            Options.LineCondition = Value;
        } else if (Name == "--date-condition") {
            Options.DateCondition = Value;
        } else if (Name == "--level") {
            int Level = 0;
            if (!ReadNumber(Value, Level) || Level < 0 || Level > 3) {
                Error = "--level takes 0, 1, 2 or 3";
                return false;
            }
            Options.Level = Level;
        } else {
            TDateArg Date;
            if (!ReadDate(Value, Date)) {
                Error = "--today takes a date YYYY/MM/DD";
                return false;
            }
            Options.Today = Date;
        }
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

Reads the text, log or mail file INPUT, takes every IPv4 address out of the lines the
line condition selects, attaches the date found near it, and writes the IP list OUTPUT
(CSV, Shift_JIS: address, date YYYY/MM/DD or empty, source line). OUTPUT is replaced only
when the whole list was written. OUTPUT "-" writes the list to standard output; the
closing message then goes to standard error.

Options:
  --ini FILE              the settings file (default: Tavrine.INI beside the program when
                          that folder holds it or is writable, else in
                          $XDG_CONFIG_HOME/tavrine or ~/.config/tavrine)
  --line-condition RE     regular expression selecting the lines to search for addresses
                          (default: the newest in the settings' history; "" searches
                          every non-blank line)
  --date-condition RE     regular expression finding the date lines (default: the newest
                          in the settings' history; "" attaches no dates)
  --level N               0 all selected lines, 1-3 only the first N selected lines of
                          each message (messages end at two empty lines); default: the
                          level in the settings
  --today YYYY/MM/DD      the date taken as today (default: the real date)
  --help                  this text

Patterns ignore letter case and follow the JavaScript syntax. The conditions, the level
and both file names (OUTPUT unless "-") are remembered in the settings file, as the window
does.

Exit status: 0 the IP list was written, 1 the run failed, 2 usage error, 3 stopped
(Ctrl+C).
)";
}
