// The command line of tavrine-cli, as given (UTF-8), before anything is checked against
// the settings.
#pragma once

#include "common/Clock.h"

#include <optional>
#include <string>

namespace tavrine {

struct TCliOptions {
    bool Help = false;
    bool Version = false;
    std::string IniFile;                      // --ini
    std::optional<std::string> LineCondition; // --line-condition (may be empty)
    std::optional<std::string> DateCondition; // --date-condition (may be empty)
    std::optional<int> Level;                 // --level 0-3
    std::optional<TDateTime> Today;           // --today YYYY/MM/DD
    std::string Input;
    std::string Output;
};

// Fills Options from the arguments after the program name; false with Error set on a
// usage error. "--name VALUE" and "--name=VALUE" are both accepted; "--" ends options.
bool ParseOptions(int Argc, const char* const* Argv, TCliOptions& Options, std::string& Error);

// The --help text (UTF-8), in Japanese as the window speaks.
std::string UsageText();

} // namespace tavrine
