/*
 * Checks file names before a run reads or replaces them: RequireOrdinaryFile raises EFileError for
 * folders, sockets, devices and, unless allowed, named pipes, while RefuseSameFile stops an output
 * that is the same existing file as the input. Messages are Shift_JIS, with the UTF-8 name
 * converted.
 */
#include "common/FileKind.h"

#include "common/CodePage.h"
#include "common/LibFile.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>

namespace {

[[noreturn]] void RaiseNotOrdinary(const std::string& Name, std::string_view Kind, int Code) {
    throw EFileError(Sjis("通常のファイルではないため使用できません。") + " \"" + Utf8ToSjis(Name) +
                         "\" (" + Sjis(Kind) + ")",
                     Name, Code);
}

} // namespace

void RequireOrdinaryFile(const std::string& Name, bool PipeAllowed) {
    struct stat Info {};
    // A missing or unreadable name passes, and so does a regular file.
    if (::stat(Name.c_str(), &Info) != 0 || S_ISREG(Info.st_mode))
        return;
    if (S_ISDIR(Info.st_mode))
        RaiseNotOrdinary(Name, "フォルダ", EISDIR);
    // A pipe may be allowed; other kinds never are.
    if (S_ISFIFO(Info.st_mode) && PipeAllowed)
        return;
    if (S_ISFIFO(Info.st_mode))
        RaiseNotOrdinary(Name, "名前付きパイプ", ENXIO);
    if (S_ISSOCK(Info.st_mode))
        RaiseNotOrdinary(Name, "ソケット", ENXIO);
    // Anything left, such as a device, ends here.
    RaiseNotOrdinary(Name, "デバイス", ENODEV);
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat First {
    }, Second{};
    // Device and inode numbers decide; both files must exist.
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
