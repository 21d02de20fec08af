// Where a program keeps its settings file, and so its folder ("the program's folder").
// File names are UTF-8.
#pragma once

#include <string>
#include <string_view>

// What the choice depends on; FromSystem() fills it from this process.
struct TSettingsPlaces {
    std::string ExecutableFolder; // folder of the running program
    std::string ConfigHome;       // $XDG_CONFIG_HOME, or empty
    std::string Home;             // $HOME, or empty

    static TSettingsPlaces FromSystem();
};

// The settings file of Program ("Tavrine" -> "Tavrine.INI"): IniOption when given, made
// absolute so that the files named after its folder stay the same files from any working
// folder; else beside the executable when that folder holds the file (a portable
// install); else in $XDG_CONFIG_HOME/<program> (or ~/.config/<program>, <program> in
// lower case), which is created when missing. Empty when no place can be found.
std::string ResolveSettingsFile(std::string_view Program, const std::string& IniOption,
                                const TSettingsPlaces& Places);
std::string ResolveSettingsFile(std::string_view Program, const std::string& IniOption = {});

// The folder of FileName with a trailing "/" ("./" for a bare name).
std::string FolderOfFile(const std::string& FileName);

// A relative file name made absolute, as a file dialog would have given it; an empty or
// absolute name stays as it is.
std::string AbsoluteFileName(const std::string& Name);
