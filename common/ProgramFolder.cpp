/*
 * Finds a program's settings file and does the path text work it needs. FromSystem gathers the
 * executable's folder, $XDG_CONFIG_HOME and $HOME into a TSettingsPlaces. ResolveSettingsFile
 * tries, in order, the --ini option, a file beside the executable, and a per-program folder under
 * the configuration home, creating that folder. Join, FolderOfFile and AbsoluteFileName build the
 * names, and MakeFolders creates missing folders one level at a time.
 */
#include "common/ProgramFolder.h"

#include "common/LibFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A slash is added only when Folder lacks one, so "/home/u" and "/home/u/" both give "/home/u/x"
// for "x"; an empty Folder gives Name unchanged.
std::string Join(const std::string& Folder, std::string_view Name) {
    std::string Path = Folder;
    if (!Path.empty() && Path.back() != '/')
        Path += '/';
    return Path.append(Name);
}

// Creates Folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& Folder) {
    // The search starts at 1 so that a leading slash makes no empty first part: "/a/b" tries "/a",
    // then "/a/b" on the last pass, where Slash is npos. A part that already exists (EEXIST) is
    // passed over.
    for (std::size_t Slash = Folder.find('/', 1);; Slash = Folder.find('/', Slash + 1)) {
        const std::string Part = Folder.substr(0, Slash);
        if (!Part.empty() && ::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (Slash == std::string::npos)
            break;
    }
    // mkdir also reports EEXIST for a plain file of that name, so the final stat checks that a
    // folder is what stands there.
    struct stat Info;
    return ::stat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

const char* EnvOrEmpty(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

} // namespace

TSettingsPlaces TSettingsPlaces::FromSystem() {
    TSettingsPlaces Places;
    char Path[PATH_MAX];
    // readlink writes no terminating null, so the returned Length sets the string's size. On
    // failure (-1) ExecutableFolder stays empty and the beside-the-program step is skipped.
    const ssize_t Length = ::readlink("/proc/self/exe", Path, sizeof Path - 1);
    if (Length > 0)
        Places.ExecutableFolder = FolderOfFile(std::string(Path, static_cast<std::size_t>(Length)));
    Places.ConfigHome = EnvOrEmpty("XDG_CONFIG_HOME");
    Places.Home = EnvOrEmpty("HOME");
    return Places;
}

std::string ResolveSettingsFile(std::string_view Program, const std::string& IniOption,
                                const TSettingsPlaces& Places) {
    if (!IniOption.empty())
        return AbsoluteFileName(IniOption);
    // The file name keeps the program's case while its folder is lower-cased below: "Tavrine"
    // gives ~/.config/tavrine/Tavrine.INI.
    const std::string FileName = std::string(Program) + ".INI";
    // Only a settings file already beside the program makes a portable install: a
    // writable build folder would otherwise keep a user's cache where a clean deletes it.
    if (!Places.ExecutableFolder.empty()) {
        const std::string Beside = Join(Places.ExecutableFolder, FileName);
        if (FileExists(Beside))
            return Beside;
    }
    // Only an absolute configuration folder counts, as the XDG rules say.
    std::string Base;
    // A relative $XDG_CONFIG_HOME falls back to $HOME/.config; with neither set, the result is
    // empty.
    if (!Places.ConfigHome.empty() && Places.ConfigHome[0] == '/')
        Base = Places.ConfigHome;
    else if (!Places.Home.empty())
        Base = Join(Places.Home, ".config");
    else
        return {};
    std::string Name(Program);
    for (char& C : Name)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    const std::string Folder = Join(Base, Name);
    // A folder that cannot be made, or a file standing in its place, gives an empty result instead
    // of a path nobody could write.
    if (!MakeFolders(Folder))
        return {};
    return Join(Folder, FileName);
}

std::string ResolveSettingsFile(std::string_view Program, const std::string& IniOption) {
    return ResolveSettingsFile(Program, IniOption, TSettingsPlaces::FromSystem());
}

std::string FolderOfFile(const std::string& FileName) {
    const std::size_t Slash = FileName.rfind('/');
    if (Slash == std::string::npos)
        return "./";
    return FileName.substr(0, Slash + 1);
}

std::string AbsoluteFileName(const std::string& Name) {
    if (Name.empty() || Name[0] == '/')
        return Name;
    // When the working folder does not fit in PATH_MAX bytes, getcwd fails and the name is
    // returned still relative.
    std::string Folder(PATH_MAX, '\0');
    if (::getcwd(Folder.data(), Folder.size()) == nullptr)
        return Name;
    // The string is cut back to the null that getcwd wrote inside the buffer.
    Folder.resize(std::char_traits<char>::length(Folder.c_str()));
    // A working folder of "/" already ends in a slash, so "a.ini" becomes "/a.ini", not "//a.ini".
    return Folder + (Folder.back() == '/' ? "" : "/") + Name;
}
