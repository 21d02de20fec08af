// The input of an extraction run: lines end at CR LF, CR or LF, and the text ends at its
// first NUL byte. A UTF-8 file (see TTextDecoder) is handed out in Shift_JIS, line ends and
// line count unchanged. A regular file is read twice in blocks (once to count the lines for the
// progress bar, in ranges side by side when it is large, once to hand them out), so
// memory stays flat whatever its size; any other file (a pipe) is read whole.
#pragma once

#include "common/TextDecoder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrine {

// The next line of Text from Pos, without its end, moving Pos past the end; false when
// Pos is at the end of Text. A CR as the last byte of Text ends a line by itself.
bool NextLineOf(std::string_view Text, std::size_t& Pos, std::string_view& Line);

class TInputText {
public:
    static constexpr std::size_t BlockSize = 1u << 20;

    // Opens and counts, on up to CountThreads threads; raises EFileError when the file
    // cannot be opened or read.
    explicit TInputText(const std::string& FileName, std::size_t BlockBytes = BlockSize,
                        int CountThreads = 1);
    ~TInputText();
    TInputText(const TInputText&) = delete;
    TInputText& operator=(const TInputText&) = delete;

    int64_t LineCount() const { return Lines; }

    // Replaces Block with the next whole lines (about BlockBytes of them, more when a
    // line is longer), their ends included; NextLineOf splits them exactly as the text
    // splits. False after the last line.
    bool NextBlock(std::string& Block);

    // The next line without its end, valid until the next call; false after the last.
    bool NextLine(std::string_view& Line);

private:
    // Line breaks of a stretch of text read piece by piece, up to its first NUL.
    struct TBreakCounter {
        int64_t Breaks = 0;
        int64_t Text = 0;     // bytes before the NUL
        bool Pending = false; // the last byte counted was a CR
        char Last = 0;        // the last text byte, when Text > 0
        bool Ended = false;   // a NUL, or the end of the file, was met
        void Add(const char* Bytes, std::size_t Count);
    };

    void CountLines(int64_t Size, int Threads);
    void CountRange(int64_t Begin, int64_t End, TBreakCounter& Count);
    void ReadWhole(TBreakCounter& Count);
    std::size_t ReadAt(char* Into, std::size_t Count, int64_t Offset);
    void Rewind();
    // Appends up to BlockBytes more of the text to Block; false when all of it is in.
    bool ReadMore(std::string& Block);
    std::size_t ReadSome(char* Into, std::size_t Count);
    bool NextRawBlock(std::string& Block);
    bool StartsWithBom();

    std::string Name;
    std::size_t BlockBytes;
    int Fd = -1;
    bool Regular = false;
    int64_t TextEnd = 0; // bytes of text: up to the first NUL
    int64_t Lines = 0;
    int64_t Unread = 0; // text bytes not yet handed out
    std::string Whole;  // the text of a file that is not regular
    std::size_t WholeAt = 0;
    std::string Carry;   // bytes read past the end of the last block
    std::string Current; // the block NextLine walks
    std::size_t CurrentAt = 0;
    TTextDecoder Decoder;
};

} // namespace tavrine
