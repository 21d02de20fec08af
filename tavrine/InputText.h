// The input of an extraction run: lines end at CR LF, CR or LF, and the text ends at its
// first NUL byte. A UTF-16 file with a byte-order mark (see TFileText) and a UTF-8 file
// (see TTextDecoder) are handed out in Shift_JIS, line ends unchanged, and so are the
// 7-bit JIS stretches of mail bodies (see JisStretchesToSjis). A regular file is read once, in
// blocks, so memory stays flat whatever its size; any other file (a pipe) is read whole first,
// since its size is only known at its end.
#pragma once

#include "common/FileText.h"
#include "common/LineSplit.h"
#include "common/TextDecoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrine {

class TInputText {
public:
    static constexpr std::size_t BlockSize = 1u << 20;

    // Opens the file; raises EFileError when it cannot be opened or read.
    explicit TInputText(const std::string& FileName, std::size_t BlockBytes = BlockSize);
    ~TInputText();
    TInputText(const TInputText&) = delete;
    TInputText& operator=(const TInputText&) = delete;

    // The bytes the file held when it was opened (a pipe: all of its text), for telling
    // how far a run has come.
    int64_t Size() const { return Bytes; }

    // Replaces Block with the next whole lines (about BlockBytes of them, more when a
    // line is longer), their ends included; NextLineOf splits them exactly as the text
    // splits. Offset is where the block begins in the text. False after the last line.
    bool NextBlock(std::string& Block, int64_t& Offset);
    bool NextBlock(std::string& Block) {
        int64_t Offset = 0;
        return NextBlock(Block, Offset);
    }

    // The next line without its end, valid until the next call; false after the last.
    bool NextLine(std::string_view& Line);

private:
    void ReadWhole();
    // Appends up to BlockBytes more of the text to Block; false when all of it is in.
    bool ReadMore(std::string& Block);
    std::size_t ReadSome(char* Into, std::size_t Count);
    // The block as the file holds it, and where it begins in the file (Offset, in the
    // file's bytes whatever the decoding makes of them, as Size() counts).
    bool NextRawBlock(std::string& Block, int64_t& Offset);

    std::string Name;
    std::size_t BlockBytes;
    int Fd = -1;
    std::optional<TFileText> Source;
    bool Regular = false;
    int64_t Bytes = 0;
    bool Ended = false;    // the end of the text was read: a NUL, or the end of the file
    int64_t HandedOut = 0; // text bytes handed out in blocks
    std::string Whole;     // the text of a file that is not regular
    std::size_t WholeAt = 0;
    std::string Carry;   // bytes read past the end of the last block
    std::string Current; // the block NextLine walks
    std::size_t CurrentAt = 0;
    TTextDecoder Decoder;
};

} // namespace tavrine
