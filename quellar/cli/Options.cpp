#include "quellar/cli/Options.h"

#include <string_view>

namespace quellar {

namespace {

// "--name VALUE" or "--name=VALUE"; advances Index past what it took.
bool TakeValue(std::string_view Arg, std::string_view Name, int Argc, const char* const* Argv,
               int& Index, std::optional<std::string>& Value, std::string& Error) {
    if (Arg == Name) {
        if (Index + 1 >= Argc) {
            Error = std::string(Name) + " needs a value";
            return true;
        }
        Value = Argv[++Index];
        return true;
    }
    if (Arg.starts_with(std::string(Name) + "=")) {
        Value = std::string(Arg.substr(Name.size() + 1));
        return true;
    }
    return false;
}

} // namespace

bool ParseQuellarOptions(int Argc, const char* const* Argv, TQuellarOptions& Options,
                         std::string& Error) {
    bool OptionsEnded = false;
    for (int i = 0; i < Argc && Error.empty(); ++i) {
        const std::string_view Arg = Argv[i];
        std::optional<std::string> Value;
        if (OptionsEnded || Arg.empty() || Arg[0] != '-' || Arg == "-") {
            if (Options.Command.empty())
                Options.Command = Arg;
            else if (Options.Address.empty())
                Options.Address = Arg;
            else
                Error = "unexpected argument '" + std::string(Arg) + "'";
        } else if (Arg == "--") {
            OptionsEnded = true;
        } else if (Arg == "--help" || Arg == "-h") {
            Options.Help = true;
        } else if (TakeValue(Arg, "--ini", Argc, Argv, i, Value, Error)) {
            Options.IniFile = Value.value_or("");
        } else if (TakeValue(Arg, "--today", Argc, Argv, i, Value, Error)) {
            Options.Today = Value;
        } else if (TakeValue(Arg, "--server", Argc, Argv, i, Value, Error)) {
            Options.Server = Value;
        } else if (Arg == "--auto" || Arg == "--no-auto") {
            Options.Automatic = Arg == "--auto";
        } else if (Arg == "--cache" || Arg == "--no-cache") {
            Options.CacheFirst = Arg == "--cache";
        } else {
            Error = "unknown option '" + std::string(Arg) + "'";
        }
    }
    if (!Error.empty() || Options.Help)
        return Error.empty();
    if (Options.Command != "lookup")
        Error = Options.Command.empty() ? "a command is missing"
                                        : "unknown command '" + Options.Command + "'";
    else if (Options.Address.empty())
        Error = "lookup needs an ADDRESS";
    return Error.empty();
}

std::string QuellarUsage() {
    return "Usage: quellar-cli [--ini FILE] [--today YYYY/MM/DD] lookup [--server HOST]\n"
           "                   [--auto|--no-auto] [--cache|--no-cache] ADDRESS\n"
           "\n"
           "Looks up one IPv4 address (or range, or any text) as the window's search does and\n"
           "prints the server, the date, the address ranges and the reply.\n"
           "\n"
           "  --ini FILE        settings file (default: Quellar.INI in the program's folder)\n"
           "  --today DATE      the date taken as today, YYYY/MM/DD (default: the real date)\n"
           "  --server HOST     the server asked first without automatic selection\n"
           "                    (default: the first server of the settings' [Servers])\n"
           "  --auto, --no-auto follow referrals to further servers, learning which server\n"
           "                    answers each first octet (default: the setting AutoSelect)\n"
           "  --cache, --no-cache  answer from the cache when it holds a fresh entry\n"
           "                    (default: the setting UseCache)\n"
           "  --help            this text\n"
           "\n"
           "Exit codes: 0 answered, 1 failed, 2 usage error, 3 stopped (Ctrl+C).\n";
}

} // namespace quellar
