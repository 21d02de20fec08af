// Registry replies in 7-bit JIS (ISO-2022-JP), EUC-JP, UTF-8 or Windows-1252 brought to
// Shift_JIS.
//
// The encoding of a whole reply is guessed from its bytes; ASCII, Shift_JIS, binary and
// undecidable replies pass unchanged; one in none of the Japanese encodings nor UTF-8
// (Latin-1 text) is read as Windows-1252.
#pragma once

#include "common/JisText.h"

#include <array>
#include <string>
#include <string_view>

namespace quellar {

enum TJCode : int {
    jcAscii = 0,
    jcBinary = 1,
    jcJisB = 2,  // two-byte mode announced by ESC $ B
    jcJisAt = 3, // two-byte mode announced by ESC $ @
    jcEuc = 4,
    jcSjis = 5,
    jcEucOrSjis = 6,
};

// The reply converted to Shift_JIS when it is JIS, EUC-JP, or valid UTF-8 with non-ASCII
// text (a character that code page 932 lacks becomes "?"); unchanged when it is ASCII,
// binary or well-formed code page 932 (IsCp932Text; a lead byte that ends the reply is
// a character cut off and not judged); otherwise read as Windows-1252 and
// converted, "?" again for what code page 932 lacks. Binary and JIS replies are judged
// before UTF-8; a reply that DetectCode takes for EUC-JP is converted as such only when
// each of its non-ASCII bytes belongs to an EUC-JP character. A NUL byte becomes a blank
// first, so that nothing after it is lost.
std::string JisToSjis(std::string_view Received);

// Every character is one that code page 932 assigns: no lone or undefined byte, no
// double-byte pair that names nothing, and none of the user-defined area (0xF040-0xF9FC).
bool IsCp932Text(std::string_view Text);

// Windows-1252 text in Shift_JIS; a character code page 932 lacks, or a byte that
// Windows-1252 leaves undefined, becomes "?".
std::string Cp1252ToSjis(std::string_view Text);

// Every byte above 0x7F belongs to a two-byte EUC-JP character, a half-width katakana
// (0x8E prefix) or a three-byte JIS X 0212 one (0x8F prefix).
bool IsEucText(std::string_view Text);

int DetectCode(std::string_view Text);

// The JIS conversion is the common library's, shared with the extractor's input.
using ::JisPairToSjis;
using ::JisTextToSjis;
std::string EucTextToSjis(std::string_view Text);

} // namespace quellar
