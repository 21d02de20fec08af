#include "common/FileLock.h"

#include "common/CodePage.h"
#include "common/LibFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(100);

int OpenLockFile(const std::string& Path) {
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    while (Fd < 0 && errno == EINTR);
    return Fd;
}

// A folder we may not write to, or one that is missing, holds no file anyone of us could
// save: there is nothing to guard, and the save tells its own failure.
bool NoPlaceForLocks(int Code) {
    return Code == EACCES || Code == EROFS || Code == EPERM || Code == ENOENT || Code == ENOTDIR;
}

// A holder that let go removes the file it locked; a lock on that file guards nothing.
bool StillInPlace(int Fd, const std::string& Path) {
    struct stat Open {
    }, Named{};
    return ::fstat(Fd, &Open) == 0 && ::stat(Path.c_str(), &Named) == 0 &&
           Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino;
}

void WriteHolder(int Fd) {
    const std::string Text =
        std::string(program_invocation_short_name) + " " + std::to_string(::getpid()) + "\n";
    if (::ftruncate(Fd, 0) == 0 && ::pwrite(Fd, Text.data(), Text.size(), 0) < 0) {
        // The name only helps whoever waits; the lock holds without it.
    }
}

// "program (PID n)" from the lock file, in Shift_JIS.
std::string ReadHolder(int Fd) {
    char Bytes[256];
    const ssize_t Got = ::pread(Fd, Bytes, sizeof Bytes - 1, 0);
    std::string Text(Bytes, Got > 0 ? static_cast<std::size_t>(Got) : 0);
    Text = Text.substr(0, Text.find('\n'));
    const std::size_t Space = Text.rfind(' ');
    if (Space == std::string::npos || Space == 0)
        return Sjis("不明なプログラム");
    return Utf8ToSjis(Text.substr(0, Space)) + " (PID " + Text.substr(Space + 1) + ")";
}

[[noreturn]] void RaiseBusy(const std::string& FileName, const std::string& Holder) {
    throw ELockBusy(
        "\"" + Utf8ToSjis(FileName) + "\" " + Sjis("は ") + Holder +
            Sjis(" が使用中です。そのプログラムが終わってから、もう一度実行してください。"),
        Holder);
}

} // namespace

std::string TFileLock::LockFileName(const std::string& FileName) {
    char Resolved[PATH_MAX];
    if (::realpath(FileName.c_str(), Resolved))
        return std::string(Resolved) + ".lock";
    return FileName + ".lock";
}

TFileLock::TFileLock(const std::string& FileName, const TLockWait& Wait)
    : Path(LockFileName(FileName)) {
    const auto Deadline = std::chrono::steady_clock::now() + Wait.Limit;
    for (;;) {
        const int Candidate = OpenLockFile(Path);
        if (Candidate < 0 && NoPlaceForLocks(errno))
            return;
        if (Candidate < 0)
            RaiseFileError("ロックファイルを作成できません。", Path, errno);
        if (::flock(Candidate, LOCK_EX | LOCK_NB) == 0) {
            if (StillInPlace(Candidate, Path)) {
                Fd = Candidate;
                WriteHolder(Fd);
                return;
            }
            ::close(Candidate);
            continue;
        }
        const int Code = errno;
        const std::string Holder = ReadHolder(Candidate);
        ::close(Candidate);
        if (Code != EWOULDBLOCK && Code != EINTR)
            RaiseFileError("ロックファイルを使用できません。", Path, Code);
        if (std::chrono::steady_clock::now() >= Deadline)
            RaiseBusy(FileName, Holder);
        if (Wait.Waiting)
            Wait.Waiting(Holder);
        std::this_thread::sleep_for(kPollEvery);
    }
}

TFileLock::TFileLock(TFileLock&& Other) noexcept : Fd(Other.Fd), Path(std::move(Other.Path)) {
    Other.Fd = -1;
}

TFileLock& TFileLock::operator=(TFileLock&& Other) noexcept {
    if (this != &Other) {
        Release();
        Fd = Other.Fd;
        Path = std::move(Other.Path);
        Other.Fd = -1;
    }
    return *this;
}

// Removed while still locked, so that nobody takes a lock on a file about to go.
void TFileLock::Release() noexcept {
    if (Fd < 0)
        return;
    ::unlink(Path.c_str());
    ::close(Fd);
    Fd = -1;
}
