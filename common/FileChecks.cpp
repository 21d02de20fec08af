/*
 * Checks file names a run uses before opening them, and raises EFileError or ESettingsFileClash
 * with a Shift_JIS message naming the file. RequireOrdinaryFile looks at the kind of file,
 * RefuseSameFile compares an existing output with the input, and RefuseSettingsFile also catches
 * an output that does not exist yet but would be made where the settings file is. SameFileOrPlace
 * builds on SameFile and falls back to comparing resolved paths.
 */
#include "common/FileChecks.h"

#include "common/CodePage.h"
#include "common/LibFile.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace {

// Name is UTF-8, so it is converted before it joins the Shift_JIS text; Code is passed on with the
// exception.
[[noreturn]] void RaiseNotOrdinary(const std::string& Name, std::string_view Kind, int Code) {
    throw EFileError(Sjis("通常のファイルではないため使用できません。") + " \"" + Utf8ToSjis(Name) +
                         "\" (" + Sjis(Kind) + ")",
                     Name, Code);
}

} // namespace

void RequireOrdinaryFile(const std::string& Name, bool PipeAllowed) {
    struct stat Info {};
    // A name that stat cannot read, such as a missing file, passes, as does a regular file.
    if (::stat(Name.c_str(), &Info) != 0 || S_ISREG(Info.st_mode))
        return;
    if (S_ISDIR(Info.st_mode))
        RaiseNotOrdinary(Name, "フォルダ", EISDIR);
    if (S_ISFIFO(Info.st_mode) && PipeAllowed)
        return;
    if (S_ISFIFO(Info.st_mode))
        RaiseNotOrdinary(Name, "名前付きパイプ", ENXIO);
    if (S_ISSOCK(Info.st_mode))
        RaiseNotOrdinary(Name, "ソケット", ENXIO);
    // Every kind not ruled out above, such as a character or block device, ends here.
    RaiseNotOrdinary(Name, "デバイス", ENODEV);
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat First {
    }, Second{};
    // Both names must exist; matching device and inode numbers mean one file even through
    // different links or paths.
    return ::stat(A.c_str(), &First) == 0 && ::stat(B.c_str(), &Second) == 0 &&
           First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

void RefuseSameFile(const std::string& Output, const std::string& Input) {
    if (!SameFile(Output, Input))
        return;
    throw EFileError(
        Sjis("出力ファイルが入力ファイルと同じです。別のファイルを指定してください。") + " \"" +
            Utf8ToSjis(Output) + "\"",
        Output, EEXIST);
}

bool SameFileOrPlace(const std::string& A, const std::string& B) {
    if (SameFile(A, B))
        return true;
    // An empty name is never a place, so only SameFile can match it.
    if (A.empty() || B.empty())
        return false;
    // A name with no part that exists yet stays relative in weakly_canonical.
    const auto Place = [](const std::string& Name, std::error_code& Error) {
        const std::filesystem::path Absolute = std::filesystem::absolute(Name, Error);
        // When absolute fails, Error stays set and the comparison below gives false.
        return Error ? Absolute : std::filesystem::weakly_canonical(Absolute, Error);
    };
    std::error_code FirstError, SecondError;
    const std::filesystem::path First = Place(A, FirstError);
    const std::filesystem::path Second = Place(B, SecondError);
    // A failure on either name counts as a different place, so no clash is raised.
    return !FirstError && !SecondError && First == Second;
}

void RefuseSettingsFile(const std::string& Name, const std::string& SettingsFile, bool Input) {
    if (!SameFileOrPlace(Name, SettingsFile))
        return;
    const char* Text =
        Input ? "入力ファイルが設定ファイルと同じです。別のファイルを指定してください。"
              : "出力ファイルが設定ファイルと同じです。別のファイルを指定してください。";
    // The message depends on whether the run reads Name or writes it.
    throw ESettingsFileClash(Sjis(Text) + " \"" + Utf8ToSjis(Name) + "\"", Name, EEXIST);
}
