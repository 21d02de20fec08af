/*
 * Tests the text-file reader TTXTFile and the file helpers TempDirectory, MakeTempFileName,
 * AppendTextLine and FilterIndexOfFile, each test writing its input bytes into a fresh scratch
 * folder. ReadAll is the shared driver. It reads a file to its end and records TextPosition before
 * the first line and after every line, so tests compare both the text and the byte offsets. Reader
 * tests cover the kinds of line end, UTF-16 input in either byte order, lines longer than the
 * internal chunk and read buffer, and open and read failures. The remaining tests check temp file
 * names, appended log lines and which filter entry a file name preselects.
 */
#include "common/LibFile.h"

#include "common/CodePage.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf16Bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

namespace {

// Writes Bytes to a new file of the folder and returns its name.
std::string WriteFile(const TScratchFolder& Folder, const std::string& Name,
                      const std::string& Bytes) {
    // Loops call this with the same name for every case, so all cases of a test go to one path in
    // the folder.
    const std::string FileName = Folder / Name;
    WriteBytes(FileName, Bytes);
    return FileName;
}

struct TReadResult {
    Lines Text;
    std::vector<int64_t> Positions; // TextPosition before the first line and after each
};

// Lines are read only while EndOfFile is false, and one position is pushed before the loop and one
// per line, so Positions always has one entry more than Text.
TReadResult ReadAll(const std::string& FileName) {
    TTXTFile File(FileName);
    TReadResult Result;
    Result.Positions.push_back(File.TextPosition());
    while (!File.EndOfFile()) {
        Result.Text.push_back(File.ReadLine());
        Result.Positions.push_back(File.TextPosition());
    }
    return Result;
}

// Text without CR, LF or NUL, so only the line ends a test puts in count.
std::string Filler(std::size_t Length, char Seed = 'a') {
    // Letters cycle through 26 values from Seed; for example Seed 'a' and Length 28 give a to z
    // followed by "ab".
    std::string Text(Length, ' ');
    for (std::size_t i = 0; i < Length; ++i)
        Text[i] = static_cast<char>(Seed + i % 26);
    return Text;
}

} // namespace

// Each test gets its own scratch folder, and the fixtures further down inherit it.
class TextFile : public ::testing::Test {
protected:
    TScratchFolder Folder;
};

struct TLineCase {
    const char* Name;
    std::string Bytes;
    Lines Expected;
};

TEST_F(TextFile, CrLfLfAndNulEndALine) {
    // Each case pairs a file's bytes with the lines ReadAll must return. CR LF, LF and NUL each
    // end a line, and a CR not followed by LF stays in the text. A final line end adds no empty
    // line, and double-byte text passes through unchanged.
    const TLineCase Cases[] = {
        {"CR LF between lines", "a\r\nb"s, {"a", "b"}},
        {"CR LF after the last line", "a\r\nb\r\n"s, {"a", "b"}},
        {"LF between lines", "a\nb"s, {"a", "b"}},
        {"LF after the last line", "a\nb\n"s, {"a", "b"}},
        {"LF lines with empty ones", "\na\n\nb\n"s, {"", "a", "", "b"}},
        {"LF and CR LF mixed", "a\r\nb\nc\r\n"s, {"a", "b", "c"}},
        {"LF then NUL", "a\n\0b"s, {"a", "", "b"}},
        {"bare CR stays, CR LF ends", "a\rb\r\n"s, {"a\rb"}},
        {"NUL ends a line", "a\0b"s, {"a", "b"}},
        {"NUL at the end", "a\0"s, {"a"}},
        {"CR at the end stays", "a\r"s, {"a\r"}},
        {"only a CR", "\r"s, {"\r"}},
        {"CR CR LF: the CR pair stays, the LF ends", "a\r\r\nb"s, {"a\r\r", "b"}},
        {"CR LF LF: an empty line", "a\r\n\nb"s, {"a", "", "b"}},
        {"LF CR: the CR begins the next line", "a\n\rb\r\n"s, {"a", "\rb"}},
        {"empty lines", "\r\n\r\n"s, {"", ""}},
        {"two NULs", "\0\0"s, {"", ""}},
        {"CR then NUL keeps the CR", "a\r\0b"s, {"a\r", "b"}},
        {"lone lead byte before CR LF", "\x82\r\nb"s, {"\x82", "b"}},
        {"double-byte text",
         "\x82\xa0\x82\xa2\r\n\x83\x41\x83\x43"s,
         {"\x82\xa0\x82\xa2", "\x83\x41\x83\x43"}},
    };
    for (const TLineCase& Case : Cases) {
        // All cases share one test and one file name, so the trace is what names the failing case.
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ReadAll(WriteFile(Folder, "case.txt", Case.Bytes)).Text, Case.Expected);
    }
}

// Lists saved by editors elsewhere: the lines of the Shift_JIS text, whatever the byte
// order, with the mark dropped and the position reaching the file's end.
TEST_F(TextFile, AUtf16FileReadsAsItsShiftJisLines) {
    // The text mixes CR LF, LF and NUL line ends and contains double-byte characters, so the
    // conversion back from UTF-16 must keep every kind of line end.
    const std::string Sjis = "1.2.3.4,2026/12/01,\"\x93\xfa\x96\x7b\"\r\n5.6.7.8\nx\0y"s;
    const Lines Expected{"1.2.3.4,2026/12/01,\"\x93\xfa\x96\x7b\"", "5.6.7.8", "x", "y"};
    for (const bool BigEndian : {false, true}) {
        SCOPED_TRACE(BigEndian ? "big-endian" : "little-endian");
        // The file is built with its byte order mark in the order chosen for this round.
        const std::string Bytes = Utf16FileBytes(SjisToUtf16(Sjis), BigEndian);
        const TReadResult Result = ReadAll(WriteFile(Folder, "utf16.txt", Bytes));
        EXPECT_EQ(Result.Text, Expected);
        // The last position equals the UTF-16 file's byte size, not the length of the converted
        // text, so positions count bytes of the file on disk.
        EXPECT_EQ(Result.Positions.back(), static_cast<int64_t>(Bytes.size()));
        // Positions must never go backward, even though each converted line has a different byte
        // length from its UTF-16 source.
        EXPECT_TRUE(std::is_sorted(Result.Positions.begin(), Result.Positions.end()));
    }
    // Two 0xFF bytes match neither UTF-16 byte order mark (FF FE or FE FF), so this file is read
    // as plain bytes and FromUtf16 stays false.
    TTXTFile Plain(WriteFile(Folder, "plain.txt", "\xFF\xFF\r\n"));
    EXPECT_EQ(Plain.ReadLine(), "\xFF\xFF");
    EXPECT_FALSE(Plain.FromUtf16());
}

// A character beyond the 16-bit range (one "?" in code page 932) whose two halves fall in
// two reads, and half a code unit at the end of the file.
TEST_F(TextFile, AUtf16SurrogatePairCutByAReadIsOneCharacter) {
    // The two-byte mark and 32767 two-byte units make 65536 bytes, so the surrogate pair starts
    // right after them.
    std::u16string Units(32767, u'a'); // with the mark, the first read ends after the high half
    Units += u"\U0001F600b\r\nc";
    // The extra "d" is a single byte, half a code unit, after the last full unit.
    std::string Bytes = Utf16FileBytes(Units, false) + "d";
    const TReadResult Result = ReadAll(WriteFile(Folder, "pair.txt", Bytes));
    // The pair comes back as a single "?" before "b", and the trailing half unit adds a "?" after
    // "c".
    EXPECT_EQ(Result.Text, (Lines{std::string(32767, 'a') + "?b", "c?"}));
}

TEST_F(TextFile, TextPositionAfterEachLine) {
    // The expected positions follow the bytes. "ab\r\n" ends at 4 and "cd\0" at 7. "ef\rg\r\n"
    // ends at 13 because its bare CR stays in the line. "h\n" ends at 15, and the unended "ij"
    // ends at 17, the file size.
    const TReadResult Result = ReadAll(WriteFile(Folder, "pos.txt", "ab\r\ncd\0ef\rg\r\nh\nij"s));
    EXPECT_EQ(Result.Text, (Lines{"ab", "cd", "ef\rg", "h", "ij"}));
    EXPECT_EQ(Result.Positions, (std::vector<int64_t>{0, 4, 7, 13, 15, 17}));
}

TEST_F(TextFile, EmptyFileEndsAtOnce) {
    TTXTFile File(WriteFile(Folder, "empty.txt", ""));
    EXPECT_TRUE(File.EndOfFile());
    EXPECT_EQ(File.ReadLine(), "");
    EXPECT_EQ(File.TextPosition(), 0);
    EXPECT_EQ(File.Size(), 0);
}

TEST_F(TextFile, ReadLineAtTheEndGivesEmptyText) {
    TTXTFile File(WriteFile(Folder, "one.txt", "x\r\n"));
    EXPECT_EQ(File.ReadLine(), "x");
    EXPECT_TRUE(File.EndOfFile());
    // A ReadLine past the end returns empty text and leaves the position at the file size of 3.
    EXPECT_EQ(File.ReadLine(), "");
    EXPECT_EQ(File.TextPosition(), 3);
}

TEST_F(TextFile, LongLineComesBackWhole) {
    // Three chunks plus 5 bytes with no line end, so the reader must join four pieces into one
    // line.
    const std::string Long = Filler(3 * TTXTFile::LineChunkSize + 5);
    const TReadResult Bare = ReadAll(WriteFile(Folder, "long.txt", Long));
    EXPECT_EQ(Bare.Text, Lines{Long});
    const TReadResult Ended = ReadAll(WriteFile(Folder, "long2.txt", Long + "\r\nz"));
    EXPECT_EQ(Ended.Text, (Lines{Long, "z"}));
    // The second position counts the long line plus its two-byte CR LF.
    EXPECT_EQ(Ended.Positions[1], static_cast<int64_t>(Long.size() + 2));
}

// A line of Length bytes followed by a line end, then a short line. The lengths put the
// line end on both sides of the 16383-byte chunk and the 61441-byte read buffer limits.
TEST_F(TextFile, LineEndsAcrossChunkAndBufferLimits) {
    const std::size_t Chunk = TTXTFile::LineChunkSize;
    const std::size_t Buffer = TTXTFile::ReadBufferSize;
    // For example, Chunk - 1 letters followed by CR LF make the CR the last byte of a chunk and
    // put the LF in the next one, yet the pair must still end the line.
    const std::size_t Lengths[] = {Chunk - 2,     Chunk - 1,  Chunk,         Chunk + 1,
                                   2 * Chunk - 1, 2 * Chunk,  Buffer - 2,    Buffer - 1,
                                   Buffer,        Buffer + 1, 2 * Buffer - 1};
    for (const std::size_t Length : Lengths) {
        SCOPED_TRACE("line length " + std::to_string(Length));
        const std::string Line = Filler(Length);
        const TReadResult CrLf = ReadAll(WriteFile(Folder, "crlf.txt", Line + "\r\nnext"));
        EXPECT_EQ(CrLf.Text, (Lines{Line, "next"}));
        EXPECT_EQ(CrLf.Positions[1], static_cast<int64_t>(Length + 2));

        // A CR at a limit that is followed by another byte must stay in the line rather than end
        // it.
        const TReadResult CrPair = ReadAll(WriteFile(Folder, "cr.txt", Line + "\rx\r\nnext"));
        EXPECT_EQ(CrPair.Text, (Lines{Line + "\rx", "next"}));

        // Both CRs before the LF stay in the line, as in the short "CR CR LF" case above.
        const TReadResult CrCr = ReadAll(WriteFile(Folder, "crcr.txt", Line + "\r\r\nnext"));
        EXPECT_EQ(CrCr.Text, (Lines{Line + "\r\r", "next"}));

        const TReadResult Lf = ReadAll(WriteFile(Folder, "lf.txt", Line + "\nnext"));
        EXPECT_EQ(Lf.Text, (Lines{Line, "next"}));
        EXPECT_EQ(Lf.Positions[1], static_cast<int64_t>(Length + 1));

        // A NUL is a one-byte line end like LF, so the next line starts at Length + 1.
        const TReadResult Nul = ReadAll(WriteFile(Folder, "nul.txt", Line + "\0next"s));
        EXPECT_EQ(Nul.Text, (Lines{Line, "next"}));
        EXPECT_EQ(Nul.Positions[1], static_cast<int64_t>(Length + 1));
    }
}

// Many short lines: line ends fall at every offset of the read buffer.
TEST_F(TextFile, ManyLinesKeepTheirPositions) {
    std::string Bytes;
    Lines Expected;
    std::vector<int64_t> Positions{0};
    // Line i has i % 97 bytes. It ends with NUL when i is a multiple of 5, otherwise with LF when
    // i is a multiple of 3, otherwise with CR LF. For example, i 0 and 15 get NUL, 3 and 9 get LF,
    // and 1 and 2 get CR LF. The loop stops once the bytes exceed three read buffers.
    for (int i = 0; Bytes.size() < 3 * TTXTFile::ReadBufferSize; ++i) {
        Expected.push_back(Filler(static_cast<std::size_t>(i % 97), 'A'));
        Bytes += Expected.back() + (i % 5 == 0 ? "\0"s : i % 3 == 0 ? "\n"s : "\r\n"s);
        Positions.push_back(static_cast<int64_t>(Bytes.size()));
    }
    const TReadResult Result = ReadAll(WriteFile(Folder, "many.txt", Bytes));
    EXPECT_EQ(Result.Text, Expected);
    EXPECT_EQ(Result.Positions, Positions);
}

TEST_F(TextFile, OpenFailureNamesTheFile) {
    // Folder.Path() ends with a separator, so plain concatenation gives a path inside the folder.
    const std::string Missing = Folder.Path() + "missing.txt";
    try {
        TTXTFile File(Missing);
        FAIL() << "a missing file was opened";
    } catch (const EFileError& Error) {
        // The message text, the stored name and the errno value ENOENT must all report the missing
        // path.
        EXPECT_NE(std::string(Error.what()).find(Missing), std::string::npos) << Error.what();
        EXPECT_EQ(Error.FileName(), Missing);
        EXPECT_EQ(Error.ErrorCode(), ENOENT);
    }
    // Opening the folder itself as a file also fails with EFileError.
    EXPECT_THROW(TTXTFile{Folder.Path()}, EFileError);
}

TEST(TextFileErrors, ReadErrorRaises) {
    // Reading the unmapped first page of a process's memory fails with EIO.
    TTXTFile File("/proc/self/mem");
    // The constructor must not throw here, so the read error has to surface at the first EndOfFile
    // call.
    EXPECT_THROW(File.EndOfFile(), EFileError);
}

TEST(TempDirectory, FromTmpdirWithSlash) {
    // TMPDIR is saved here and restored after the cases, so later tests see an unchanged
    // environment. A set but empty variable falls back to "/tmp/" like an unset one, and the
    // result ends in exactly one slash.
    const char* Saved = std::getenv("TMPDIR");
    const std::optional<std::string> Old = Saved ? std::optional<std::string>(Saved) : std::nullopt;
    const struct {
        const char* Value; // nullptr: unset
        const char* Expected;
    } Cases[] = {
        {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value ? Case.Value : "(unset)");
        if (Case.Value)
            ::setenv("TMPDIR", Case.Value, 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(TempDirectory(), Case.Expected);
    }
    if (Old)
        ::setenv("TMPDIR", Old->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

class TempFileName : public TextFile {};

TEST_F(TempFileName, CreatesAnEmptyFileWithTheExtension) {
    // Two calls with the same prefix and extension must create two distinct files.
    const std::string First = MakeTempFileName(Folder.Path(), "XT$", ".$$$");
    const std::string Second = MakeTempFileName(Folder.Path(), "XT$", ".$$$");
    for (const std::string& Name : {First, Second}) {
        SCOPED_TRACE(Name);
        // rfind at position 0 returning 0 checks that the name starts with the folder and the
        // prefix.
        ASSERT_EQ(Name.rfind(Folder.Path() + "XT$", 0), 0u);
        // The name must be longer than the folder, the three-byte prefix and the four-byte
        // extension together, so some unique part lies between them.
        ASSERT_GT(Name.size(), Folder.Path().size() + 3 + 4);
        EXPECT_EQ(Name.substr(Name.size() - 4), ".$$$");
        EXPECT_TRUE(fs::is_regular_file(Name));
        EXPECT_EQ(fs::file_size(Name), 0u);
    }
    EXPECT_NE(First, Second);
}

TEST_F(TempFileName, EmptyExtensionGivesTmp) {
    const std::string Name = MakeTempFileName(Folder.Path(), "ini", "");
    ASSERT_GT(Name.size(), 4u);
    EXPECT_EQ(Name.substr(Name.size() - 4), ".tmp");
    EXPECT_TRUE(fs::exists(Name));
}

TEST_F(TempFileName, FolderWithoutSlash) {
    // This drops the trailing separator, and the file must still land inside that folder.
    const std::string Folderless = Folder.Path().substr(0, Folder.Path().size() - 1);
    const std::string Name = MakeTempFileName(Folderless, "p", ".x");
    EXPECT_EQ(fs::path(Name).parent_path(), fs::path(Folderless));
    EXPECT_TRUE(fs::exists(Name));
}

TEST_F(TempFileName, MissingFolderGivesEmptyText) {
    // A folder that does not exist gives empty text rather than an exception.
    EXPECT_EQ(MakeTempFileName(Folder.Path() + "no-such-folder/", "XT$", ".$$$"), "");
}

class AppendLine : public TextFile {};

TEST_F(AppendLine, CreatesThenAppendsWithCrLf) {
    const std::string Name = Folder.Path() + "Quellar.LOG";
    EXPECT_TRUE(AppendTextLine(Name, "first"));
    // The s suffix keeps the embedded NUL, which is written along with the text after it.
    EXPECT_TRUE(AppendTextLine(Name, "\x93\xfa\x96\x7b\0x"s));
    EXPECT_TRUE(AppendTextLine(Name, ""));
    // Each call appends its text plus CR LF, so the empty line adds just CR LF.
    EXPECT_EQ(ReadBytes(Name), "first\r\n\x93\xfa\x96\x7b\0x\r\n\r\n"s);
}

TEST_F(AppendLine, ErrorsGiveFalse) {
    EXPECT_FALSE(AppendTextLine(Folder.Path() + "no-such-folder/Quellar.LOG", "line"));
    // Passing the folder itself as the file name also fails.
    EXPECT_FALSE(AppendTextLine(Folder.Path(), "line"));
    // A failed append must not create the missing folder.
    EXPECT_FALSE(fs::exists(Folder.Path() + "no-such-folder"));
}

TEST(FilterIndexOfFile, PreselectsTheMatchingEntry) {
    // "テキストファイル (*.txt)|*.txt|ログファイル (*.log)|*.log" in Shift_JIS.
    const std::string TextAndLog = "\x83\x65\x83\x4c\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83"
                                   "\x8b (*.txt)|*.txt|\x83\x8d\x83\x4f\x83\x74\x83\x40\x83\x43"
                                   "\x83\x8b (*.log)|*.log";
    // The results are 1-based. A name with no matching extension, no extension at all, or empty
    // text gives 1, and extensions compare without case. A specific pattern wins over "*.*" even
    // when "*.*" comes first. Only the last dot of the file part counts. "a.log" gives 2 even
    // though entry 1 also lists "*.log".
    const std::string WithAll = "Text (*.txt)|*.txt|All (*.*)|*.*|CSV (*.csv)|*.CSV";
    const struct {
        std::string Filter;
        std::string FileName;
        int Expected;
    } Cases[] = {
        {TextAndLog, "/var/log/mail.txt", 1},
        {TextAndLog, "/var/log/MAIL.LOG", 2},
        {TextAndLog, "mail.Log", 2},
        {TextAndLog, "IPLIST", 1},
        {TextAndLog, "report.csv", 1},
        {TextAndLog, "", 1},
        {WithAll, "IPLIST", 2},
        {WithAll, "list.csv", 3},
        {WithAll, "dir.v2/IPLIST", 2},
        {"All|*.*|Text|*.txt", "archive.tar.TXT", 2},
        // A full-width "ＣＳＶ" extension folds to "csv".
        {"Text|*.txt|CSV|*.csv", "a.\x82\x62\x82\x72\x82\x75", 2},
        {"Several|*.txt;*.log|Log|*.log", "a.txt", 1},
        {"Several|*.txt;*.log|Log|*.log", "a.log", 2},
        {"", "a.txt", 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Filter + " / " + Case.FileName);
        EXPECT_EQ(FilterIndexOfFile(Case.Filter, Case.FileName), Case.Expected);
    }
}
