#include "common/FileReplace.h"

#include "common/LibFile.h"
#include "common/RunContext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr std::string_view kCannotWrite = "ファイルに書き込めません。";
constexpr int kMaxLinks = 40; // the kernel's own limit on a chain of links

std::string FolderOf(const std::string& Name) {
    const auto Slash = Name.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : Name.substr(0, Slash);
}

std::string BaseName(const std::string& Name) {
    const auto Slash = Name.rfind('/');
    return Slash == std::string::npos ? Name : Name.substr(Slash + 1);
}

// The files of /proc and /sys are the kernel's interfaces and the links of /proc/*/fd name
// open descriptors (/dev/stdout leads there): none of them can be replaced by a new file.
bool OnKernelFileSystem(const std::string& Name) {
    struct statfs Info {};
    if (::statfs(FolderOf(Name).c_str(), &Info) != 0)
        return false;
    return Info.f_type == PROC_SUPER_MAGIC || Info.f_type == SYSFS_MAGIC;
}

// The name a chain of links ends at (Name itself when it is no link); a relative link is
// taken from its own folder. Returns 0 or the error. Kernel is set when a name on the way
// lies on /proc or /sys.
int FollowLinks(const std::string& Name, std::string& Result, bool& Kernel) {
    Result = Name;
    Kernel = false;
    for (int Hops = 0;; ++Hops) {
        Kernel = Kernel || OnKernelFileSystem(Result);
        struct stat Info {};
        if (::lstat(Result.c_str(), &Info) != 0)
            return errno == ENOENT ? 0 : errno; // a missing file is made where the chain ends
        if (!S_ISLNK(Info.st_mode))
            return 0;
        if (Hops == kMaxLinks)
            return ELOOP;
        std::string Link(PATH_MAX, '\0');
        const ssize_t Length = ::readlink(Result.c_str(), Link.data(), Link.size());
        if (Length < 0)
            return errno;
        if (Length == 0 || static_cast<std::size_t>(Length) >= Link.size())
            return ENAMETOOLONG;
        Link.resize(static_cast<std::size_t>(Length));
        Result = Link.front() == '/' ? Link : FolderOf(Result) + "/" + Link;
    }
}

// Read without changing it: even a moment's change would apply to files other threads
// create meanwhile.
mode_t CurrentUmask() {
    if (std::FILE* Status = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned Mask = 0;
        bool Found = false;
        while (!Found && std::fgets(Line, sizeof Line, Status))
            Found = std::sscanf(Line, "Umask: %o", &Mask) == 1;
        std::fclose(Status);
        if (Found)
            return static_cast<mode_t>(Mask);
    }
    const mode_t Mask = ::umask(022);
    ::umask(Mask);
    return Mask;
}

int OpenRetrying(const std::string& Name, int Flags, mode_t Mode = 0) {
    int Fd;
    do
        Fd = ::open(Name.c_str(), Flags | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    return Fd;
}

const volatile std::sig_atomic_t* PipeWaitStop = nullptr;

// Opening a pipe without a reader fails at once when it does not wait (ENXIO): tried again
// every 100 ms, the wait can heed a stop. -1 with errno on any other failure.
int OpenPipeForWriting(const std::string& Name, int Flags) {
    for (;;) {
        const int Fd = OpenRetrying(Name, Flags | O_NONBLOCK);
        if (Fd >= 0) {
            // Writes wait for the reader as they would on any pipe.
            const int Status = ::fcntl(Fd, F_GETFL);
            if (Status != -1 && ::fcntl(Fd, F_SETFL, Status & ~O_NONBLOCK) != -1)
                return Fd;
            const int Code = errno;
            ::close(Fd);
            errno = Code;
            return -1;
        }
        if (errno != ENXIO)
            return -1;
        if (PipeWaitStop && *PipeWaitStop)
            throw EExecSuspend();
        ::poll(nullptr, 0, 100);
    }
}

// The rename reaches the disk only with its folder. The new file is in place by then, so
// a folder that cannot be synced is no failure to replace the file.
void SyncFolder(const std::string& Folder) noexcept {
    const int Fd = OpenRetrying(Folder, O_RDONLY | O_DIRECTORY);
    if (Fd < 0)
        return;
    ::fsync(Fd);
    ::close(Fd);
}

} // namespace

void SetPipeWaitStop(const volatile std::sig_atomic_t* Stop) {
    PipeWaitStop = Stop;
}

std::string TempSaveName(const std::string& FileName) {
    const auto Slash = FileName.rfind('/');
    const auto Dot = FileName.rfind('.');
    const bool HasExtension =
        Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash);
    return (HasExtension ? FileName.substr(0, Dot) : FileName) + ".$$$";
}

TTempName TTempName::Unique(std::string Prefix, std::string Extension) {
    TTempName Name;
    Name.Prefix = std::move(Prefix);
    Name.Extension = std::move(Extension);
    return Name;
}

TTempName TTempName::SaveName() {
    TTempName Name;
    Name.Fixed = true;
    return Name;
}

TFileReplacement::TFileReplacement(const std::string& Target, const TTempName& TempName)
    : Target(Target), WriteName(Target) {
    struct stat Info {};
    const bool Exists = ::stat(Target.c_str(), &Info) == 0;
    if (Exists && S_ISDIR(Info.st_mode))
        Fail(Target, EISDIR);
    if (Exists && ::access(Target.c_str(), W_OK) != 0)
        Fail(Target, errno);
    bool Kernel = false;
    if (const int Code = FollowLinks(Target, Replaced, Kernel))
        Fail(Target, Code);
    if (Exists && (!S_ISREG(Info.st_mode) || Kernel)) {
        Replaced.clear();
        OpenDirectly(S_ISFIFO(Info.st_mode));
        return;
    }
    Mode = Exists ? Info.st_mode & 07777 : 0666 & ~CurrentUmask();
    KeepOwner = Exists;
    Owner = Info.st_uid;
    Group = Info.st_gid;
    OpenTemporary(TempName);
}

TFileReplacement::TFileReplacement(int Fd, std::string Name)
    : Target(Name), WriteName(std::move(Name)), Fd(Fd), OwnsFd(false) {}

TFileReplacement TFileReplacement::ForStandardOutput() {
    return TFileReplacement(STDOUT_FILENO, "-");
}

TFileReplacement::~TFileReplacement() {
    Discard();
}

// Appending keeps what a descriptor's file already holds (a shell's ">>").
void TFileReplacement::OpenDirectly(bool Pipe) {
    constexpr int Flags = O_WRONLY | O_APPEND | O_NOCTTY;
    Fd = Pipe ? OpenPipeForWriting(Target, Flags) : OpenRetrying(Target, Flags);
    if (Fd < 0)
        Fail(Target, errno);
}

void TFileReplacement::OpenTemporary(const TTempName& TempName) {
    if (TempName.Fixed) {
        // Not O_EXCL: a file left by a crashed save is taken over. Writing through a link
        // there would change some other file.
        const std::string Name = TempSaveName(Replaced);
        WriteName = Name;
        Fd = OpenRetrying(Name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (Fd < 0)
            Fail(Name, errno);
        Temp = Name;
        return;
    }
    const std::string Prefix = TempName.Prefix.empty() ? BaseName(Replaced) + "." : TempName.Prefix;
    errno = 0;
    Temp = MakeTempFileName(FolderOf(Replaced), Prefix, TempName.Extension);
    if (Temp.empty())
        Fail(Target, errno != 0 ? errno : EACCES);
    Fd = OpenRetrying(Temp, O_WRONLY | O_NOFOLLOW);
    if (Fd < 0)
        Fail(Target, errno);
}

void TFileReplacement::Write(std::string_view Bytes) {
    if (Fd < 0)
        Fail(WriteName, Error != 0 ? Error : EBADF);
    while (!Bytes.empty()) {
        const ssize_t Done = ::write(Fd, Bytes.data(), Bytes.size());
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done <= 0)
            Fail(WriteName, Done < 0 ? errno : EIO);
        Bytes.remove_prefix(static_cast<std::size_t>(Done));
    }
}

void TFileReplacement::CopyFrom(int Source, uint64_t Offset, uint64_t Count) {
    if (Fd < 0)
        Fail(WriteName, Error != 0 ? Error : EBADF);
    auto From = static_cast<off64_t>(Offset);
    while (Count > 0) {
        const ssize_t Done =
            ::copy_file_range(Source, &From, Fd, nullptr, static_cast<std::size_t>(Count), 0);
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break; // file systems that cannot: through a buffer below
        if (Done <= 0)
            Fail(WriteName, Done < 0 ? errno : EIO);
        Count -= static_cast<uint64_t>(Done);
    }
    std::string Buffer(std::min<uint64_t>(Count, 1u << 20), '\0');
    while (Count > 0) {
        const ssize_t Got =
            ::pread(Source, Buffer.data(), std::min<uint64_t>(Count, Buffer.size()), From);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            Fail(WriteName, Got < 0 ? errno : EIO);
        Write(std::string_view(Buffer.data(), static_cast<std::size_t>(Got)));
        From += Got;
        Count -= static_cast<uint64_t>(Got);
    }
}

void TFileReplacement::Commit() {
    if (Fd < 0)
        Fail(WriteName, Error != 0 ? Error : EBADF);
    if (Replaced.empty()) {
        const int Written = Fd;
        Fd = -1;
        if (OwnsFd && ::close(Written) != 0 && errno != EINTR)
            Fail(WriteName, errno);
        return;
    }
    // The mode comes after the owner, as a change of owner clears set-user-ID bits.
    if (KeepOwner && ::fchown(Fd, Owner, Group) != 0) {
        // Only root may give a file away: the new file stays ours.
    }
    if (::fchmod(Fd, Mode) != 0 || ::fsync(Fd) != 0)
        Fail(WriteName, errno);
    const int Written = Fd;
    Fd = -1;
    if (::close(Written) != 0 && errno != EINTR)
        Fail(WriteName, errno);
    if (::rename(Temp.c_str(), Replaced.c_str()) != 0)
        Fail(Target, errno);
    Temp.clear();
    SyncFolder(FolderOf(Replaced));
}

void TFileReplacement::Discard() noexcept {
    if (Fd >= 0 && OwnsFd)
        ::close(Fd);
    Fd = -1;
    if (!Temp.empty())
        ::unlink(Temp.c_str());
    Temp.clear();
}

void TFileReplacement::Fail(const std::string& Name, int Code) {
    Error = Code;
    Discard();
    RaiseFileError(kCannotWrite, Name, Code);
}

void ReplaceFile(const std::string& Target, std::string_view Text, const TTempName& Temp) {
    TFileReplacement File(Target, Temp);
    File.Write(Text);
    File.Commit();
}
