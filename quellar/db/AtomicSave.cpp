#include "quellar/db/AtomicSave.h"

#include "common/CodePage.h"
#include "common/LibFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quellar {

namespace {

[[noreturn]] void Fail(const std::string& FileName, int Error) {
    throw EFileError(Sjis("ファイルに書き込めません。") + " \"" + Utf8ToSjis(FileName) +
                         "\": " + std::strerror(Error),
                     FileName, Error);
}

std::string FolderOf(const std::string& FileName) {
    const auto Slash = FileName.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

bool WriteAll(int Fd, std::string_view Text) {
    while (!Text.empty()) {
        const ssize_t Written = ::write(Fd, Text.data(), Text.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Text.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

} // namespace

std::string TempSaveName(const std::string& FileName) {
    const auto Slash = FileName.rfind('/');
    const auto Dot = FileName.rfind('.');
    const bool HasExtension =
        Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash);
    return (HasExtension ? FileName.substr(0, Dot) : FileName) + ".$$$";
}

void SaveFileAtomically(const std::string& FileName, std::string_view Text) {
    const std::string Temp = TempSaveName(FileName);
    const int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0)
        Fail(Temp, errno);
    const bool Written = WriteAll(Fd, Text) && ::fsync(Fd) == 0;
    const int WriteError = errno;
    const bool Closed = ::close(Fd) == 0;
    if (!Written || !Closed) {
        ::unlink(Temp.c_str());
        Fail(Temp, Written ? errno : WriteError);
    }
    if (std::rename(Temp.c_str(), FileName.c_str()) != 0) {
        const int Error = errno;
        ::unlink(Temp.c_str());
        Fail(FileName, Error);
    }
    // The rename itself reaches the disk only with the folder.
    const int Folder = ::open(FolderOf(FileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder >= 0) {
        ::fsync(Folder);
        ::close(Folder);
    }
}

} // namespace quellar
