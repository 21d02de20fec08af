#include "quellar/cli/Options.h"

#include "common/cli/CommandLine.h"

#include <charconv>
#include <string_view>

namespace quellar {

namespace {

// Longer than a day is no bound a user means.
constexpr long kMaxLockWait = 86400;

bool ReadSeconds(std::string_view Text, std::chrono::seconds& Value) {
    long Seconds = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Seconds);
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || Seconds < 0 ||
        Seconds > kMaxLockWait)
        return false;
    Value = std::chrono::seconds(Seconds);
    return true;
}

// The option the reader stands on; false with Error set on a bad one.
bool TakeOption(TArgReader& Args, TQuellarOptions& Options, std::string& Error) {
    const std::string_view Arg = Args.Arg();
    const std::string_view Name = Args.Name();
    std::string Value;
    if (Arg == "--help" || Arg == "-h") {
        Options.Help = true;
    } else if (Arg == "--auto" || Arg == "--no-auto") {
        Options.Automatic = Arg == "--auto";
    } else if (Arg == "--cache" || Arg == "--no-cache") {
        Options.CacheFirst = Arg == "--cache";
    } else if (Arg == "--blacklist-target" || Arg == "--no-blacklist-target") {
        Options.BlacklistTarget = Arg == "--blacklist-target";
    } else if (Name != "--ini" && Name != "--today" && Name != "--server" && Name != "--report" &&
               Name != "--lock-wait" && Name != "--give-up-after") {
        Error = "unknown option '" + std::string(Arg) + "'";
    } else if (Args.TakeValue(Value, Error)) {
        if (Name == "--ini" && Value.empty()) {
            Error = "--ini needs a file name (without it the default settings file is used)";
        } else if (Name == "--ini") {
            Options.IniFile = Value;
        } else if (Name == "--server") {
            Options.Server = Value;
        } else if (Name == "--report") {
            Options.Report = Value;
        } else if (Name == "--lock-wait") {
            if (!ReadSeconds(Value, Options.LockWait))
                Error = "--lock-wait takes a number of seconds from 0 to " +
                        std::to_string(kMaxLockWait);
        } else if (Name == "--give-up-after") {
            std::chrono::seconds Seconds{0};
            if (ReadSeconds(Value, Seconds))
                Options.GiveUpAfter = Seconds;
            else
                Error = "--give-up-after takes a number of seconds from 0 to " +
                        std::to_string(kMaxLockWait);
        } else if (!(Options.Today = ParseTodayOption(Value))) {
            Error = TodayOptionError(Value);
        }
    }
    return Error.empty();
}

// The command, then its address or file.
bool TakeOperand(std::string_view Arg, TQuellarOptions& Options, std::string& Error) {
    if (Options.Command.empty())
        Options.Command = Arg;
    else if (Options.Operand.empty())
        Options.Operand = Arg;
    else
        Error = "unexpected argument '" + std::string(Arg) + "'";
    return Error.empty();
}

} // namespace

bool ParseQuellarOptions(int Argc, const char* const* Argv, TQuellarOptions& Options,
                         std::string& Error) {
    TArgReader Args(Argc, Argv);
    while (Args.Next()) {
        const bool Taken = Args.IsOption() ? TakeOption(Args, Options, Error)
                                           : TakeOperand(Args.Arg(), Options, Error);
        if (!Taken)
            return false;
    }
    if (Options.Help)
        return true;
    if (Options.Command != "lookup" && Options.Command != "investigate" &&
        Options.Command != "blacklist")
        Error = Options.Command.empty() ? "a command is missing"
                                        : "unknown command '" + Options.Command + "'";
    else if (Options.Operand.empty() && Options.Command != "blacklist")
        Error = Options.Command == "lookup" ? "lookup needs an ADDRESS"
                                            : "investigate needs an IPLIST file";
    else if (Options.Command == "lookup" &&
             Options.Operand.find_first_of("\r\n") != std::string::npos)
        Error = "the ADDRESS holds a line break; a WHOIS query is one line";
    return Error.empty();
}

std::string QuellarUsage() {
    return "Usage: quellar-cli [--ini FILE] [--today YYYY/MM/DD] COMMAND ...\n"
           "\n"
           "  lookup [--server HOST] [--auto|--no-auto] [--cache|--no-cache] ADDRESS\n"
           "      Looks up one IPv4 address (or range, or any text) as the window's search\n"
           "      does and prints the server, the date, the address ranges and the reply.\n"
           "      An IPv6 address is refused (exit code 2): IPv6 is not supported yet.\n"
           "  investigate [--blacklist-target|--no-blacklist-target] [--report FILE] IPLIST\n"
           "      Looks up every address line of IPLIST (a text, log or CSV file: address,\n"
           "      optional date; Shift_JIS, UTF-8, or UTF-16 with a byte-order mark; lines\n"
           "      end in CR LF or LF) with the cache first and referrals followed, as the\n"
           "      window's bulk investigation does, and prints each row as a report line.\n"
           "      A row that no server answered shows its server as \"HOST(応答なし)\";\n"
           "      the closing line counts such rows and the lines passed over (older than\n"
           "      the age limit, no address, unreadable date).\n"
           "  blacklist [FILE]\n"
           "      Writes the blacklist of the whole cache to FILE (\"-\": standard output;\n"
           "      default: the setting BLFileName, else IPRANGE.TXT in the program's\n"
           "      folder).\n"
           "\n"
           "  --ini FILE        settings file (default: Quellar.INI in the program's folder);\n"
           "                    an IPLIST, report or blacklist that is this file is a usage\n"
           "                    error\n"
           "  --today DATE      the date taken as today, YYYY/MM/DD, years 1900-2099\n"
           "                    (default: the real date)\n"
           "  --lock-wait SECONDS  how long to wait while another Quellar uses the cache or\n"
           "                    the server priority database (default: 60; 0 does not wait)\n"
           "  --give-up-after SECONDS  give a server up when it cannot be reached or does not\n"
           "                    answer and its next retry would end later than SECONDS\n"
           "                    after the question began; each retry prints its cause\n"
           "                    (default: retry up to 15 times, about 20 minutes). A host\n"
           "                    name that does not exist is given up at once.\n"
           "  --server HOST     the server asked first without automatic selection\n"
           "                    (default: the first server of the settings' [Servers])\n"
           "  --auto, --no-auto follow referrals to further servers, learning which server\n"
           "                    answers each first octet (default: the setting AutoSelect)\n"
           "  --cache, --no-cache  answer from the cache when it holds a fresh entry\n"
           "                    (default: the setting UseCache)\n"
           "  --blacklist-target, --no-blacklist-target  record each line's date for the\n"
           "                    blacklist (default: the setting BlackList)\n"
           "  --report FILE     also write the report file (CSV, Shift_JIS) at the end; \"-\"\n"
           "                    writes it to standard output\n"
           "  --help            this text\n"
           "\n"
           "A new settings file lists the registries' WHOIS servers in [Servers] and has\n"
           "AutoSelect=0 and UseCache=0, as the window's check boxes start: lookup then asks\n"
           "only the first server (or --server HOST), follows no referral and does not answer\n"
           "from the cache. --auto and --cache turn both on, and the settings file keeps them\n"
           "for the next lookups; so does AutoSelect=1 and UseCache=1 under [Settings].\n"
           "\n"
           "Standard output ends its lines in LF; a report or blacklist written to \"-\" keeps\n"
           "the file's own form (Shift_JIS, CR LF).\n"
           "\n"
           "Exit codes: 0 done, 1 failed (also when standard output could not be written),\n"
           "2 usage error, 3 stopped (Ctrl+C, SIGTERM, SIGHUP; also while an output that is\n"
           "a named pipe waits for its reader), 4 investigate read the whole list but no\n"
           "server answered some addresses (their rows say so).\n";
}

} // namespace quellar
