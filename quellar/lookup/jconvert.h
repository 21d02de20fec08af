// Japanese replies in 7-bit JIS (ISO-2022-JP) or EUC-JP brought to Shift_JIS.
//
// The encoding of a whole reply is guessed from its bytes; ASCII, Shift_JIS, binary and
// undecidable replies pass unchanged.
#pragma once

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

// The reply converted to Shift_JIS when it is JIS or EUC-JP; otherwise unchanged.
std::string JisToSjis(std::string_view Text);

int DetectCode(std::string_view Text);

std::string JisTextToSjis(std::string_view Text);
std::string EucTextToSjis(std::string_view Text);

// A JIS X 0208 row/cell byte pair in Shift_JIS.
std::array<unsigned char, 2> JisPairToSjis(unsigned char J1, unsigned char J2);

} // namespace quellar
