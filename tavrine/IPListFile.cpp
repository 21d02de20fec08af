#include "tavrine/IPListFile.h"

#include "common/CodePage.h"
#include "common/LibCSV.h"
#include "common/LibFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrine {

namespace {

[[noreturn]] void RaiseWriteError(const std::string& FileName, int Code) {
    throw EFileError(Sjis("ファイルに書き込めません。") + " \"" + Utf8ToSjis(FileName) +
                         "\": " + std::strerror(Code),
                     FileName, Code);
}

std::string FolderOf(const std::string& FileName) {
    const std::size_t Slash = FileName.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

// A file being written; removed unless Commit put it in place.
class TPendingFile {
public:
    TPendingFile(const std::string& Target) : Target(Target) {
        Name = MakeTempFileName(FolderOf(Target), ".IPLIST", ".$$$");
        if (Name.empty())
            RaiseWriteError(Target, errno ? errno : EACCES);
        do
            Fd = ::open(Name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        while (Fd < 0 && errno == EINTR);
        if (Fd < 0)
            Fail(errno);
    }
    ~TPendingFile() {
        if (Fd >= 0)
            ::close(Fd);
        if (!Name.empty())
            ::unlink(Name.c_str());
    }

    void Write(const char* Bytes, std::size_t Count) {
        while (Count > 0) {
            const ssize_t Written = ::write(Fd, Bytes, Count);
            if (Written < 0 && errno == EINTR)
                continue;
            if (Written < 0)
                Fail(errno);
            Bytes += Written;
            Count -= static_cast<std::size_t>(Written);
        }
    }

    void Commit() {
        // The new file gets the mode a newly created file would have.
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        if (::fchmod(Fd, 0666 & ~Mask) != 0 || ::close(Fd) != 0) {
            Fd = -1;
            Fail(errno);
        }
        Fd = -1;
        if (::rename(Name.c_str(), Target.c_str()) != 0)
            Fail(errno);
        Name.clear();
    }

private:
    [[noreturn]] void Fail(int Code) { RaiseWriteError(Target, Code); }

    std::string Target;
    std::string Name;
    int Fd = -1;
};

} // namespace

void AppendIPListLine(std::string& Out, const Tt_Data& Row) {
    // Three fields of a TCSVList without QuoteAll: only a line of one empty field is
    // quoted for being empty, which three fields never are.
    AppendCSVField(Out, Row.Address);
    Out += ',';
    AppendCSVField(Out, Row.Date);
    Out += ',';
    AppendCSVField(Out, Row.Detail);
}

void WriteIPList(const std::string& FileName, const Tt_Data_List& Rows) {
    // Replacing a file that may not be written to would go round its protection.
    struct stat Info;
    if (::stat(FileName.c_str(), &Info) == 0) {
        if (S_ISDIR(Info.st_mode))
            RaiseWriteError(FileName, EISDIR);
        if (::access(FileName.c_str(), W_OK) != 0)
            RaiseWriteError(FileName, errno);
    }
    TPendingFile File(FileName);
    constexpr std::size_t Flush = 1u << 20;
    std::string Buffer;
    Buffer.reserve(Flush * 2);
    for (int i = 0; i < Rows.Count(); ++i) {
        AppendIPListLine(Buffer, Rows[i]);
        Buffer += "\r\n";
        if (Buffer.size() >= Flush) {
            File.Write(Buffer.data(), Buffer.size());
            Buffer.clear();
        }
    }
    File.Write(Buffer.data(), Buffer.size());
    File.Commit();
}

} // namespace tavrine
