#include "common/IniFile.h"

#include "common/CodePage.h"
#include "common/FileChecks.h"
#include "common/FileLock.h"
#include "common/FileReplace.h"
#include "common/LibFile.h"
#include "common/LibStr.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

// A write holds the lock for milliseconds; a lock held longer belongs to a stuck process.
constexpr std::chrono::seconds kLockWait{10};

// ASCII letters fold to lower case; the bytes of double-byte characters stay as they are,
// so a trail byte that happens to be a letter never matches another character.
bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        const auto a = static_cast<unsigned char>(A[i]);
        if (IsLeadByte(a) && i + 1 < A.size()) {
            if (A[i] != B[i] || A[i + 1] != B[i + 1])
                return false;
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(B[i]);
        const auto Lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (Lower(a) != Lower(b))
            return false;
    }
    return true;
}

bool SectionName(std::string_view Line, std::string_view& Name) {
    Line = TrimBlanks(Line, TBlanks::SpaceTab);
    if (Line.empty() || Line.front() != '[')
        return false;
    const auto Close = Line.find(']');
    if (Close == std::string_view::npos)
        return false;
    Name = TrimBlanks(Line.substr(1, Close - 1), TBlanks::SpaceTab);
    return true;
}

bool SplitEntry(std::string_view Line, std::string_view& Key, std::string_view& Value) {
    const auto Equals = Line.find('=');
    if (Equals == std::string_view::npos)
        return false;
    Key = TrimBlanks(Line.substr(0, Equals), TBlanks::SpaceTab);
    Value = TrimBlanks(Line.substr(Equals + 1), TBlanks::SpaceTab);
    return !Key.empty() && Key.front() != ';';
}

std::string_view StripQuotes(std::string_view Value) {
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
        return Value.substr(1, Value.size() - 2);
    return Value;
}

// A line break in a value would add lines to the file; it is written as a blank.
std::string OneLine(std::string_view Text) {
    std::string Result(Text);
    for (char& c : Result)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return Result;
}

// Reading takes blanks off a value's ends and one pair of enclosing quotes: a value with
// either of its own goes in quotes, which reading takes off again.
std::string StoredValue(std::string_view Text) {
    std::string Value = OneLine(Text);
    const bool Enclosed = Value.size() >= 2 && Value.front() == '"' && Value.back() == '"';
    if (Enclosed || TrimBlanks(Value, TBlanks::SpaceTab).size() != Value.size())
        return '"' + Value + '"';
    return Value;
}

bool ParseInteger(std::string_view Text, int32_t& Value) {
    int Base = 10;
    bool Negative = false;
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        Base = 16;
        Text.remove_prefix(2);
    } else if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        Negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    uint32_t Magnitude = 0;
    const auto [End, Error] =
        std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
    if (Error != std::errc() || End != Text.data() + Text.size() || Text.empty())
        return false;
    if (Base == 10 && Magnitude > (Negative ? 0x80000000u : 0x7FFFFFFFu))
        return false;
    // Hexadecimal values above 0x7FFFFFFF are taken as the 32-bit pattern they spell.
    Value = static_cast<int32_t>(Negative ? 0u - Magnitude : Magnitude);
    return true;
}

} // namespace

bool TIniFile::TFileStamp::operator==(const TFileStamp& Other) const {
    return Exists == Other.Exists && Device == Other.Device && Inode == Other.Inode &&
           Size == Other.Size && Modified.tv_sec == Other.Modified.tv_sec &&
           Modified.tv_nsec == Other.Modified.tv_nsec;
}

TIniFile::TIniFile(std::string FileName) : Path(std::move(FileName)) {
    Refresh();
}

TIniFile::TFileStamp TIniFile::Stamp() const {
    struct stat Info {};
    TFileStamp Result;
    if (::stat(Path.c_str(), &Info) != 0)
        return Result;
    Result.Exists = true;
    Result.Device = Info.st_dev;
    Result.Inode = Info.st_ino;
    Result.Size = Info.st_size;
    Result.Modified = Info.st_mtim;
    return Result;
}

void TIniFile::Refresh() const {
    const TFileStamp Now = Stamp();
    if (Now == Loaded && !Lines.empty())
        return;
    try {
        // A device or a pipe would be read without end.
        RequireOrdinaryFile(Path);
    } catch (const EFileError& Error) {
        throw EIniFileError(Sjis("設定ファイルを読み込めません。") + Error.what());
    }
    Lines.clear();
    Loaded = Now;
    std::ifstream In(Path, std::ios::binary);
    std::string Line;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // A value is one line: what a write would make of a lone CR or a NUL is read, so
        // that a value saved as it was read reads back the same.
        Lines.push_back(OneLine(Line));
    }
}

EIniFileError TIniFile::WriteError(int Error) const {
    return EIniFileError(Sjis("設定ファイルに書き込めません。") + Utf8ToSjis(Path) + " (" +
                         std::strerror(Error) + ")");
}

void TIniFile::Flush() {
    std::string Text;
    for (const auto& Line : Lines)
        Text.append(Line).append("\r\n");
    try {
        ReplaceFile(Path, Text);
    } catch (const EFileError& Error) {
        throw WriteError(Error.ErrorCode());
    }
    Loaded = Stamp();
}

TIniFile::TSectionSpan TIniFile::FindSection(std::string_view Section) const {
    TSectionSpan Span;
    std::string_view Name;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (!SectionName(Lines[i], Name))
            continue;
        if (Span.Found) {
            Span.End = i;
            return Span;
        }
        if (SameName(Name, TrimBlanks(Section, TBlanks::SpaceTab))) {
            Span.Found = true;
            Span.Header = i;
        }
    }
    Span.End = Lines.size();
    return Span;
}

std::size_t TIniFile::FindKey(const TSectionSpan& Span, std::string_view Key) const {
    if (!Span.Found)
        return std::string::npos;
    std::string_view Name, Value;
    for (std::size_t i = Span.Header + 1; i < Span.End; ++i)
        if (SplitEntry(Lines[i], Name, Value) && SameName(Name, TrimBlanks(Key, TBlanks::SpaceTab)))
            return i;
    return std::string::npos;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 std::string_view Default) const {
    Refresh();
    const std::size_t At = FindKey(FindSection(Section), Key);
    std::string_view Name, Value;
    if (At == std::string::npos || !SplitEntry(Lines[At], Name, Value))
        return std::string(Default);
    return std::string(StripQuotes(Value));
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                              int32_t Default) const {
    int32_t Value = Default;
    return ParseInteger(ReadString(Section, Key, ""), Value) ? Value : Default;
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view Section) const {
    Refresh();
    return FindSection(Section).Found;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Key) const {
    Refresh();
    return FindKey(FindSection(Section), Key) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
    Refresh();
    std::vector<std::string> Keys;
    const TSectionSpan Span = FindSection(Section);
    std::string_view Name, Value;
    for (std::size_t i = Span.Header + 1; Span.Found && i < Span.End; ++i)
        if (SplitEntry(Lines[i], Name, Value))
            Keys.emplace_back(Name);
    return Keys;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view Section) const {
    Refresh();
    std::vector<std::string> Values;
    const TSectionSpan Span = FindSection(Section);
    std::string_view Name, Value;
    for (std::size_t i = Span.Header + 1; Span.Found && i < Span.End; ++i)
        if (SplitEntry(Lines[i], Name, Value))
            Values.emplace_back(StripQuotes(Value));
    return Values;
}

// Another process of either program may write the file meanwhile: the lines are read
// again under the lock and the edit made anew when they changed, so neither write is lost.
void TIniFile::Change(const std::function<bool()>& Edit) {
    Refresh();
    if (!Edit())
        return; // the file holds it already: saving settings twice writes once
    TFileLock Lock;
    try {
        Lock = TFileLock(Path, TLockWait{kLockWait, {}});
    } catch (const ELockBusy& Busy) {
        throw EIniFileError(Sjis("設定ファイルに書き込めません。") + Busy.what());
    } catch (const EFileError& Error) {
        throw WriteError(Error.ErrorCode());
    }
    const TFileStamp Before = Loaded;
    Refresh();
    if (!(Loaded == Before) && !Edit())
        return;
    Flush();
}

void TIniFile::WriteString(std::string_view Section, std::string_view Key, std::string_view Value) {
    const std::string Entry =
        std::string(TrimBlanks(Key, TBlanks::SpaceTab)) + "=" + StoredValue(Value);
    Change([&] {
        TSectionSpan Span = FindSection(Section);
        if (!Span.Found) {
            std::string Header(1, '[');
            Header.append(TrimBlanks(Section, TBlanks::SpaceTab)).push_back(']');
            Lines.push_back(std::move(Header));
            Lines.push_back(Entry);
        } else if (const std::size_t At = FindKey(Span, Key); At != std::string::npos) {
            if (Lines[At] == Entry)
                return false;
            Lines[At] = Entry;
        } else {
            // After the section's last entry, so blank lines that part sections stay below.
            std::size_t Insert = Span.End;
            while (Insert > Span.Header + 1 &&
                   TrimBlanks(Lines[Insert - 1], TBlanks::SpaceTab).empty())
                --Insert;
            Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(Insert), Entry);
        }
        return true;
    });
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Key, int32_t Value) {
    WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
    WriteString(Section, Key, Value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Key) {
    Change([&] {
        const std::size_t At = FindKey(FindSection(Section), Key);
        if (At == std::string::npos)
            return false;
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(At));
        return true;
    });
}

void TIniFile::EraseSection(std::string_view Section) {
    // Every section of the name goes: a second one left behind would be read in its place.
    Change([&] {
        bool Erased = false;
        for (TSectionSpan Span = FindSection(Section); Span.Found; Span = FindSection(Section)) {
            Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(Span.Header),
                        Lines.begin() + static_cast<std::ptrdiff_t>(Span.End));
            Erased = true;
        }
        return Erased;
    });
}
