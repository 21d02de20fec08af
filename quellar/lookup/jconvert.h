// Registry replies in 7-bit JIS (ISO-2022-JP), EUC-JP or UTF-8 brought to Shift_JIS.
//
// The encoding of a whole reply is guessed from its bytes; ASCII, Shift_JIS, binary and
// undecidable replies pass unchanged, and so does one in no encoding named here (Latin-1).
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
// text (a character that code page 932 lacks becomes "?"); otherwise unchanged. Binary
// and JIS replies are judged before UTF-8; a reply that DetectCode takes for EUC-JP is
// converted only when each of its non-ASCII bytes belongs to an EUC-JP character.
std::string JisToSjis(std::string_view Text);

// Every byte above 0x7F belongs to a two-byte EUC-JP character, a half-width katakana
// (0x8E prefix) or a three-byte JIS X 0212 one (0x8F prefix).
bool IsEucText(std::string_view Text);

int DetectCode(std::string_view Text);

// The JIS conversion is the common library's, shared with the extractor's input.
using ::JisPairToSjis;
using ::JisTextToSjis;
std::string EucTextToSjis(std::string_view Text);

} // namespace quellar
