// Replacing a file whole: the new text goes to a temporary file beside it, reaches the
// disk, and only then takes the old file's place, so a failure or a crash at any moment
// leaves either the old or the new file, never none and never half of one.
//
// - A symbolic link is followed: the file it leads to is replaced, in that file's folder,
//   and the link stays.
// - The new file keeps the old one's permission bits; a new file gets 0666 less the umask.
// - A target that exists but is no regular file (a device, a named pipe, a descriptor's
//   name such as /dev/stdout) cannot be replaced: it is written directly instead.
// - A folder, and a file we may not write, are refused: replacing the file would go round
//   its protection.
// - Failures raise EFileError "ファイルに書き込めません。" naming the target; the old file is
//   then untouched and the temporary file gone.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

// A named pipe opens for writing only once something reads it, which may be never. While
// it waits, the replacement looks at Stop (the flag a command-line program's stop signal
// sets) and raises EExecSuspend when it is set. Null: the wait lasts until a reader comes.
void SetPipeWaitStop(const volatile std::sig_atomic_t* Stop);

// FileName with its extension replaced by ".$$$" (appended when it has none).
std::string TempSaveName(const std::string& FileName);

// The temporary file's name, in the folder of the file replaced. By default a unique name
// of the target's name, ".", a random part and ".tmp".
struct TTempName {
    // A unique name: Prefix, a random part and Extension (with its dot).
    static TTempName Unique(std::string Prefix, std::string Extension);
    // TempSaveName of the file replaced: the one name a crashed save can leave behind,
    // taken over by the next save. Failures to make or write it name it.
    static TTempName SaveName();

    std::string Prefix;
    std::string Extension;
    bool Fixed = false;
};

class TFileReplacement {
public:
    // Checks Target (UTF-8 name) and opens the temporary file, or the target itself when it
    // is written directly. Raises EFileError.
    explicit TFileReplacement(const std::string& Target, const TTempName& Temp = {});
    // Writes to the program's standard output as it stands; errors name it "-".
    static TFileReplacement ForStandardOutput();
    // Removes the temporary file unless Commit put it in place.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Raises EFileError; nothing of the replacement is left then.
    void Write(std::string_view Bytes);
    // Appends Count bytes of the open file Source from Offset, copied inside the kernel
    // where it can (no trip of the bytes through the program). Raises EFileError.
    void CopyFrom(int Source, uint64_t Offset, uint64_t Count);
    // Puts the new file in place of the target. Raises EFileError.
    void Commit();

private:
    TFileReplacement(int Fd, std::string Name);
    void OpenDirectly(bool Pipe);
    void OpenTemporary(const TTempName& TempName);
    void Discard() noexcept;
    [[noreturn]] void Fail(const std::string& Name, int Code);

    std::string Target;    // as given
    std::string WriteName; // what failures before the rename name
    std::string Replaced;  // the file the links lead to; empty when written directly
    std::string Temp;      // the temporary file while it exists
    int Fd = -1;
    bool OwnsFd = true;
    mode_t Mode = 0;
    bool KeepOwner = false; // an old file's owner goes to the new one where we may
    uid_t Owner = 0;
    gid_t Group = 0;
    int Error = 0; // the failure that ended the replacement
};

// Replaces Target with Text in one go. Raises EFileError.
void ReplaceFile(const std::string& Target, std::string_view Text, const TTempName& Temp = {});
