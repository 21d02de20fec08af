// The input of an extraction run, line by line: lines end at CR LF, CR or LF, and the
// text ends at its first NUL byte. A regular file is read in blocks twice (once to count
// the lines, once to hand them out), so memory stays flat whatever its size; any other
// file (a pipe) is read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TInputText {
public:
    static constexpr std::size_t BlockSize = 1u << 20;

    // Opens and counts; raises EFileError when the file cannot be opened or read.
    explicit TInputText(const std::string& FileName);
    ~TInputText();
    TInputText(const TInputText&) = delete;
    TInputText& operator=(const TInputText&) = delete;

    int64_t LineCount() const { return Lines; }

    // The next line without its end, valid until the next call; false after the last.
    bool NextLine(std::string_view& Line);

private:
    void CountLines();
    void Rewind();
    // Reads more of the text behind the unread rest; false when all of it is in.
    bool Fill();
    std::size_t ReadSome(char* Into, std::size_t Count);

    std::string Name;
    int Fd = -1;
    bool Regular = false;
    int64_t TextEnd = 0; // bytes of text: up to the first NUL
    int64_t Lines = 0;
    int64_t Unread = 0; // text bytes still in the file
    std::string Buffer;
    std::size_t Begin = 0;  // first unconsumed byte
    std::size_t Filled = 0; // end of the bytes held
};
