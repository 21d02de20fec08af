#include "common/LibFile.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/LibList.h"
#include "common/LibStr.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {} // namespace

// The message is Shift_JIS like every engine text; the file name arrives in UTF-8.
[[noreturn]] void RaiseFileError(std::string_view What, const std::string& FileName, int Code) {
    throw EFileError(Sjis(What) + " \"" + Utf8ToSjis(FileName) + "\": " + std::strerror(Code),
                     FileName, Code);
}

int OpenForReading(const std::string& FileName, struct stat* Status) {
    // A device would be read without end (or, for a terminal, would wait for typing); a
    // pipe ends with its writer and is read once.
    if (struct stat Kind{};
        ::stat(FileName.c_str(), &Kind) == 0 &&
        (S_ISCHR(Kind.st_mode) || S_ISBLK(Kind.st_mode) || S_ISSOCK(Kind.st_mode)))
        RequireOrdinaryFile(FileName, true);
    int Fd;
    do
        Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        RaiseFileError("ファイルを開けません。", FileName, errno);
    // A folder opens for reading on Linux; only its first read would fail.
    struct stat Info {};
    const int Code = ::fstat(Fd, &Info) != 0 ? errno : S_ISDIR(Info.st_mode) ? EISDIR : 0;
    if (Code != 0) {
        ::close(Fd);
        RaiseFileError("ファイルを開けません。", FileName, Code);
    }
    if (Status)
        *Status = Info;
    return Fd;
}

EFileError::EFileError(const std::string& Message, std::string FileName, int ErrorCode)
    : std::runtime_error(Message), Name(std::move(FileName)), Code(ErrorCode) {}

TTXTFile::TTXTFile(const std::string& FileName)
    : Name(FileName), Fd(OpenForReading(FileName, nullptr)), Source(Fd, FileName),
      ReadBuffer(std::make_unique<char[]>(ReadBufferSize)),
      LineBuffer(std::make_unique<char[]>(LineChunkSize + 1)) {}

TTXTFile::~TTXTFile() {
    if (Fd >= 0)
        ::close(Fd);
}

bool TTXTFile::Refill() {
    const std::size_t Count = Source.Read(ReadBuffer.get(), ReadBufferSize);
    BufferLength = static_cast<int32_t>(Count);
    BufferPos = 0;
    StreamPosition += static_cast<int64_t>(Count);
    FindNextNul();
    return Count > 0;
}

void TTXTFile::FindNextNul() {
    const char* Begin = ReadBuffer.get() + BufferPos;
    const void* Hit = std::memchr(Begin, '\0', static_cast<std::size_t>(BufferLength - BufferPos));
    NulPos =
        Hit ? static_cast<int32_t>(static_cast<const char*>(Hit) - ReadBuffer.get()) : BufferLength;
}

// Reading on when the buffer runs dry also covers a file that grows while it is read.
bool TTXTFile::EndOfFile() {
    return BufferPos >= BufferLength && !Refill();
}

std::string_view TTXTFile::Buffered() {
    if (EndOfFile())
        return {};
    return {ReadBuffer.get() + BufferPos, static_cast<std::size_t>(BufferLength - BufferPos)};
}

int64_t TTXTFile::TextPosition() const {
    if (BufferLength <= 0)
        return Source.FileOffset(StreamPosition);
    return Source.FileOffset(StreamPosition - BufferLength + BufferPos);
}

int64_t TTXTFile::Size() const {
    struct stat Info;
    if (::fstat(Fd, &Info) != 0)
        RaiseFileError("ファイルを読み込めません。", Name, errno);
    return static_cast<int64_t>(Info.st_size);
}

// Only called after EndOfFile() returned false, so a byte is there.
char TTXTFile::NextByte() {
    return ReadBuffer[BufferPos++];
}

void TTXTFile::Flush(std::string& Result) {
    Result.append(LineBuffer.get(), static_cast<std::size_t>(LineLength));
    LineLength = 0;
}

// Lines are assembled in chunks of LineChunkSize bytes.
void TTXTFile::Store(std::string& Result, const char* Bytes, int32_t Count) {
    while (Count > 0) {
        const int32_t Part = std::min(Count, LineChunkSize - LineLength);
        std::memcpy(LineBuffer.get() + LineLength, Bytes, static_cast<std::size_t>(Part));
        LineLength += Part;
        Bytes += Part;
        Count -= Part;
        if (LineLength >= LineChunkSize)
            Flush(Result);
    }
}

// A CR and the byte after it go in together; the spare byte of the line buffer takes the
// second when the CR fills the chunk.
void TTXTFile::StorePair(std::string& Result, char First, char Second) {
    LineBuffer[LineLength++] = First;
    LineBuffer[LineLength++] = Second;
    if (LineLength >= LineChunkSize)
        Flush(Result);
}

std::string TTXTFile::ReadLine() {
    std::string Result;
    LineLength = 0;
    while (!EndOfFile()) {
        if (BufferPos > NulPos)
            FindNextNul();
        const char* Begin = ReadBuffer.get() + BufferPos;
        const std::size_t Span = static_cast<std::size_t>(NulPos - BufferPos);
        const void* Lf = std::memchr(Begin, '\n', Span);
        const std::size_t Scan =
            Lf ? static_cast<std::size_t>(static_cast<const char*>(Lf) - Begin) : Span;
        const void* Cr = std::memchr(Begin, '\r', Scan);
        const char* Stop = Cr ? static_cast<const char*>(Cr) : Begin + Scan;
        Store(Result, Begin, static_cast<int32_t>(Stop - Begin));
        BufferPos += static_cast<int32_t>(Stop - Begin);
        if (BufferPos >= BufferLength)
            continue;
        const char Ending = NextByte();
        if (Ending == '\0' || Ending == '\n')
            break;
        // A CR: it ends the line only together with an LF.
        if (EndOfFile()) {
            Store(Result, "\r", 1);
            break;
        }
        const char After = NextByte();
        if (After == '\n')
            break;
        if (After == '\0') {
            // The NUL still ends the line; the CR before it is text.
            Store(Result, "\r", 1);
            break;
        }
        StorePair(Result, '\r', After);
    }
    Flush(Result);
    return Result;
}

std::string TempDirectory() {
    const char* Value = std::getenv("TMPDIR");
    std::string Folder = Value && *Value ? Value : "/tmp";
    if (Folder.back() != '/')
        Folder += '/';
    return Folder;
}

std::string MakeTempFileName(const std::string& Folder, std::string_view Prefix,
                             std::string_view Extension) {
    try {
        const std::string_view Suffix = Extension.empty() ? std::string_view(".tmp") : Extension;
        std::string Name = Folder;
        if (!Name.empty() && Name.back() != '/')
            Name += '/';
        Name.append(Prefix).append("XXXXXX").append(Suffix);
        // mkstemps opens with O_CREAT | O_EXCL: the name is ours alone once it returns.
        const int Fd = ::mkstemps(Name.data(), static_cast<int>(Suffix.size()));
        if (Fd < 0)
            return std::string();
        ::close(Fd);
        return Name;
    } catch (...) {
        return std::string();
    }
}

namespace {

bool WriteAll(int Fd, const char* Bytes, std::size_t Count) {
    while (Count > 0) {
        const ssize_t Written = ::write(Fd, Bytes, Count);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Bytes += Written;
        Count -= static_cast<std::size_t>(Written);
    }
    return true;
}

} // namespace

bool AppendTextLine(const std::string& FileName, std::string_view Line) noexcept {
    try {
        std::string Text;
        Text.reserve(Line.size() + 2);
        Text.append(Line).append("\r\n");
        const int Fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (Fd < 0)
            return false;
        const bool Written = WriteAll(Fd, Text.data(), Text.size());
        const bool Closed = ::close(Fd) == 0;
        return Written && Closed;
    } catch (...) {
        return false;
    }
}

namespace {

// The extension of FileName with its dot, taken after the last folder separator; empty
// when there is none. "." and "/" are never the second byte of a double-byte character.
std::string_view FileExtension(std::string_view FileName) {
    const std::size_t Dot = FileName.find_last_of("./");
    if (Dot == std::string_view::npos || FileName[Dot] != '.')
        return std::string_view();
    return FileName.substr(Dot);
}

} // namespace

int FilterIndexOfFile(std::string_view Filter, std::string_view FileName) {
    TListString Patterns;
    TTokenizer Tokenizer;
    std::string Token;
    for (int Result = Tokenizer.GetToken(Token, Filter, "|"); Result >= 0;
         Result = Tokenizer.GetToken(Token, {}, "|"))
        if (Token.compare(0, 2, "*.") == 0)
            Patterns.Add(MapString(Token));
    const std::string Extension = MapString(FileExtension(FileName));
    int Index = Patterns.LinearSearch("*" + Extension);
    if (Index < 0)
        Index = Patterns.LinearSearch("*.*" + Extension);
    return Index < 0 ? 1 : Index + 1;
}

bool FileExists(const std::string& Name) {
    struct stat Info {};
    return ::stat(Name.c_str(), &Info) == 0;
}
