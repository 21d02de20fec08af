// The settings store of both programs: a plain Shift_JIS INI file of "[Section]" headers
// and "Key=Value" lines.
//
// - Section and key names are found regardless of letter case.
// - Reading strips blanks around a value and then one pair of enclosing double quotes.
// - Integers are decimal, or hexadecimal after "0x"/"0X"; anything else is the default.
// - Every write goes to the file at once and changes only its own line: comments, other
//   sections and unknown keys survive. A file changed by someone else since the last
//   look is read again before it is read or written; a write holds the file's lock.
// - A file that is a folder, a device or a pipe raises EIniFileError when read.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    explicit TIniFile(std::string FileName);

    const std::string& FileName() const { return Path; }

    std::string ReadString(std::string_view Section, std::string_view Key,
                           std::string_view Default) const;
    int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
    bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
    bool SectionExists(std::string_view Section) const;
    bool ValueExists(std::string_view Section, std::string_view Key) const;
    // Key names and values of a section's entries, in file order.
    std::vector<std::string> ReadSection(std::string_view Section) const;
    std::vector<std::string> ReadSectionValues(std::string_view Section) const;

    // Writes raise EIniFileError when the file cannot be written.
    void WriteString(std::string_view Section, std::string_view Key, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Key, int32_t Value);
    void WriteBool(std::string_view Section, std::string_view Key, bool Value);
    void DeleteKey(std::string_view Section, std::string_view Key);
    void EraseSection(std::string_view Section);

private:
    struct TFileStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        timespec Modified{};
        bool operator==(const TFileStamp& Other) const;
    };
    struct TSectionSpan {
        std::size_t Header = 0; // index of the "[Section]" line
        std::size_t End = 0;    // one past the last line of the section
        bool Found = false;
    };

    void Refresh() const;
    // Edit changes Lines and tells whether it changed anything; the file follows.
    void Change(const std::function<bool()>& Edit);
    EIniFileError WriteError(int Error) const;
    void Flush();
    TFileStamp Stamp() const;
    TSectionSpan FindSection(std::string_view Section) const;
    // Index of the key's line within the section, or npos.
    std::size_t FindKey(const TSectionSpan& Span, std::string_view Key) const;

    std::string Path;
    mutable std::vector<std::string> Lines;
    mutable TFileStamp Loaded;
};
