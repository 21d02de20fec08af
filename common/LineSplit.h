// The lines of a text. A line ends at CR LF, at a lone LF or at a lone CR; a line end at
// the very end of the text adds no empty line after it. Neither CR nor LF is ever the
// second byte of a Shift_JIS character, so no character is cut. A NUL is an ordinary byte
// here: a caller whose text ends at its first NUL cuts it there first.
#pragma once

#include <cstddef>
#include <string_view>

// Byte offset of the first CR or LF at or after From, or npos.
std::size_t FindLineBreak(std::string_view S, std::size_t From = 0);

// Where the line that starts at Pos ends: its first CR or LF, or the end of Text. Ascii
// tells whether every byte of the line is below 0x80.
std::size_t LineEnd(std::string_view Text, std::size_t Pos, bool& Ascii);
std::size_t LineEnd(std::string_view Text, std::size_t Pos);

// Where the next line starts after a line that ends at End (a CR LF pair is one line
// end); past the end of Text after the last line.
std::size_t AfterLineEnd(std::string_view Text, std::size_t End);

// The next line of Text from Pos, without its end, moving Pos past the end; false when
// Pos is at the end of Text (an empty text has no line). A CR as the last byte of Text
// ends a line by itself.
bool NextLineOf(std::string_view Text, std::size_t& Pos, std::string_view& Line);
