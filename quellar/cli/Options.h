// The command line of quellar-cli, as given (UTF-8), before anything is checked against
// the settings.
#pragma once

#include "common/Clock.h"

#include <chrono>
#include <optional>
#include <string>

namespace quellar {

struct TQuellarOptions {
    bool Help = false;
    bool Version = false;
    std::string IniFile;                             // --ini
    std::optional<TDateTime> Today;                  // --today YYYY/MM/DD
    std::chrono::seconds LockWait{60};               // --lock-wait SECONDS
    std::optional<std::chrono::seconds> GiveUpAfter; // --give-up-after SECONDS
    std::string Command;                             // "lookup"
    std::optional<std::string> Server;               // as typed (UTF-8)
    std::optional<bool> Automatic;                   // --auto / --no-auto
    std::optional<bool> CacheFirst;                  // --cache / --no-cache
    std::optional<bool> BlacklistTarget;             // --blacklist-target / --no-blacklist-target
    std::optional<std::string> Report;               // --report FILE
    bool OneAtATime = false;                         // --one-at-a-time
    std::optional<std::string> Db;                   // --db LOCATION: for this run only
    std::string Operand; // the address, the file to investigate, the blacklist; "import", "export"
    std::string DbFile;  // db import|export FILE
};

// Fills Options from the arguments after the program name; false with Error set on a
// usage error. "--name VALUE" and "--name=VALUE" are both accepted.
bool ParseQuellarOptions(int Argc, const char* const* Argv, TQuellarOptions& Options,
                         std::string& Error);

// The --help text (UTF-8), in Japanese as the window speaks.
std::string QuellarUsage();

} // namespace quellar
