// Text files and file helpers: the buffered line reader for address and log files of any
// size, the temporary folder and file names, appending one line to a log, and the
// preselected entry of a file dialog's filter.
#pragma once

#include "common/FileText.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

// A file that cannot be opened or read. what() (Shift_JIS) names the file and the system's reason;
// FileName() and ErrorCode() let a window word its own message.
class EFileError : public std::runtime_error {
public:
    EFileError(const std::string& Message, std::string FileName, int ErrorCode);

    const std::string& FileName() const { return Name; }
    int ErrorCode() const { return Code; }

private:
    std::string Name;
    int Code;
};

// Reads a text file line by line with large block reads and flat memory. Lines end at
// CR LF, at a LF alone (files made on this system), at NUL and at the end of the file; a
// bare CR stays in the line together with the byte after it. A UTF-16 file (with its
// byte-order mark) reads as the Shift_JIS it converts to (see TFileText).
class TTXTFile {
public:
    static constexpr int32_t ReadBufferSize = 61441;
    static constexpr int32_t LineChunkSize = 16383;

    // Opens FileName for reading; raises EFileError when it cannot.
    explicit TTXTFile(const std::string& FileName);
    ~TTXTFile();
    TTXTFile(const TTXTFile&) = delete;
    TTXTFile& operator=(const TTXTFile&) = delete;

    // True when every byte of the file has been consumed. Raises EFileError on a read error.
    bool EndOfFile();
    // Byte offset of the next byte that ReadLine will consume (in a UTF-16 file, where in
    // the file that text came from, in proportion within the block read).
    int64_t TextPosition() const;
    // Size of the file in bytes, for progress reports.
    int64_t Size() const;
    // The next line without its end; empty at the end of the file. Raises EFileError on a
    // read error.
    std::string ReadLine();
    // The bytes read ahead and not yet consumed, reading on when there are none; empty at
    // the end of the file. Valid until the next read.
    std::string_view Buffered();
    // The bytes read ahead and not yet consumed, without reading on: perhaps none even
    // before the end of the file.
    std::string_view Pending() const {
        return {ReadBuffer.get() + BufferPos, static_cast<std::size_t>(BufferLength - BufferPos)};
    }

    const std::string& FileName() const { return Name; }
    // True when the file is UTF-16 and its lines come converted to Shift_JIS.
    bool FromUtf16() const { return Source.FromUtf16(); }

private:
    bool Refill();
    char NextByte();
    void FindNextNul();
    void Store(std::string& Result, const char* Bytes, int32_t Count);
    void StorePair(std::string& Result, char First, char Second);
    void Flush(std::string& Result);

    std::string Name;
    int Fd = -1;
    TFileText Source;
    int64_t StreamPosition = 0; // bytes of text read so far
    std::unique_ptr<char[]> ReadBuffer;
    int32_t BufferLength = 0;
    int32_t BufferPos = 0;
    int32_t NulPos = 0; // first NUL at or after BufferPos, or BufferLength
    std::unique_ptr<char[]> LineBuffer;
    int32_t LineLength = 0;
};

// $TMPDIR when set and not empty, else "/tmp"; always ends in "/".
// Raises EFileError: What (UTF-8 text, shown in Shift_JIS), the file and the system's reason.
[[noreturn]] void RaiseFileError(std::string_view What, const std::string& FileName, int Code);
// A descriptor open for reading (close-on-exec); a folder counts as an open failure.
// Status, when given, receives the file's status. Raises EFileError.
int OpenForReading(const std::string& FileName, struct stat* Status);

// True when something (a file, a folder) exists at Name.
bool FileExists(const std::string& Name);

std::string TempDirectory();

// Creates a new empty file in Folder named Prefix, a random part and Extension (with its
// dot; empty gives ".tmp") and returns its full name, or an empty string on failure. The
// name is taken atomically, so no other process can be handed the same file.
std::string MakeTempFileName(const std::string& Folder, std::string_view Prefix,
                             std::string_view Extension);

// Appends Line and CR LF to FileName (created when missing), bytes as they are. False on
// any error; never raises.
bool AppendTextLine(const std::string& FileName, std::string_view Line) noexcept;

// The 1-based entry of a file-dialog filter ("Text (*.txt)|*.txt|Log (*.log)|*.log") that
// matches the extension of FileName, compared without regard to width and case; 1 when
// none does. A file name without extension selects a "*.*" entry.
int FilterIndexOfFile(std::string_view Filter, std::string_view FileName);
