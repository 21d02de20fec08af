// Keeping other processes of either program off a file during its read-modify-write: an
// advisory lock (flock) on "<file>.lock" beside it, which names its holder (program and
// process number) so that whoever waits can say for whom.
//
// - The lock file goes when its holder lets go; one that a crashed holder left is taken
//   over, since the kernel dropped its lock with the process.
// - A folder where no lock file can be made (read-only, missing) is no place anyone saves
//   to either: the file is used without a lock then.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

// The lock is held by another process: what() (Shift_JIS) names the file and the holder.
class ELockBusy : public std::runtime_error {
public:
    ELockBusy(const std::string& Message, std::string Holder)
        : std::runtime_error(Message), HolderText(std::move(Holder)) {}
    // "quellar-cli (PID 123)", as the lock file names its holder.
    const std::string& Holder() const { return HolderText; }

private:
    std::string HolderText;
};

// How long to wait for a held lock, and what to do meanwhile.
struct TLockWait {
    std::chrono::milliseconds Limit{0};
    // Called about ten times a second while waiting, with the holder (Shift_JIS); may raise
    // to give up waiting (a stop).
    std::function<void(const std::string& Holder)> Waiting;
};

class TFileLock {
public:
    TFileLock() = default;
    // Locks FileName (UTF-8; links followed when it exists). Raises ELockBusy when the lock
    // is still held after Wait.Limit, EFileError when the lock file cannot be used.
    TFileLock(const std::string& FileName, const TLockWait& Wait);
    ~TFileLock() { Release(); }
    TFileLock(TFileLock&& Other) noexcept;
    TFileLock& operator=(TFileLock&& Other) noexcept;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return Fd >= 0; }
    void Release() noexcept;

    // The lock file of FileName.
    static std::string LockFileName(const std::string& FileName);

private:
    int Fd = -1;
    std::string Path;
};
