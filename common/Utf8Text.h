// UTF-8 as it comes in from other programs: registry replies, logs, lists saved by editors.
#pragma once

#include <cstddef>
#include <string_view>

// The byte-order mark some editors write at the start of a UTF-8 file.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

struct TUtf8Scan {
    std::size_t Valid = 0; // bytes of whole well-formed sequences from the start
    bool NonAscii = false; // a byte above 0x7F among them
};

// Reads Text up to its first ill-formed or unfinished sequence (overlong forms, surrogates
// and code points beyond U+10FFFF are ill-formed).
TUtf8Scan ScanUtf8(std::string_view Text);

// True when Rest is the start of a well-formed sequence that the text's end cut short.
bool IsCutUtf8Sequence(std::string_view Rest);

// The position of the first byte above 0x7F in Text from From on, or Text's size.
std::size_t FindNonAscii(std::string_view Text, std::size_t From);
