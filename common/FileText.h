// The text of an open file as the readers of user files take it: the file's bytes as they
// are, or, for a file that begins with a UTF-16 byte-order mark (little- or big-endian, as
// editors on other systems save text), the Shift_JIS those characters convert to, the mark
// dropped. A character that code page 932 lacks becomes "?"; a NUL stays a NUL, so line and
// text ends fall where they fall in the file's own text.
#pragma once

#include <cstdint>
#include <string>

class TFileText {
public:
    // Fd stays the caller's; FileName names it in errors.
    TFileText(int Fd, std::string FileName);

    // Up to Count (at least 1) bytes of text into Into; 0 only at the end of the file.
    // Raises EFileError on a read error.
    std::size_t Read(char* Into, std::size_t Count);

    // True when the file is UTF-16 (known from the first Read on).
    bool FromUtf16() const { return Order != TOrder::None; }

    // Where the text byte TextOffset came from in the file: the same offset in a file read
    // as it is; in proportion to what has been read and converted in a UTF-16 one.
    int64_t FileOffset(int64_t TextOffset) const;

private:
    enum class TOrder { Undecided, None, Little, Big };

    std::size_t ReadFile(char* Into, std::size_t Count);
    void Decide();
    // Reads and converts about Count more bytes; false at the end of the file.
    bool ConvertMore(std::size_t Count);
    std::size_t HandOut(char* Into, std::size_t Count);

    int Fd;
    std::string Name;
    TOrder Order = TOrder::Undecided;
    std::string Made; // text not handed out yet (of a plain file: its first bytes)
    std::size_t MadeAt = 0;
    std::string Cut; // bytes of a code unit or surrogate pair that the last read cut
    int64_t FileBytes = 0;
    int64_t TextBytes = 0;
};
