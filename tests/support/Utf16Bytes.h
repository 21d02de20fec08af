// Files as editors on other systems save them in UTF-16: the byte-order mark, then each
// code unit in the chosen byte order.
#pragma once

#include <string>
#include <string_view>

inline std::string Utf16FileBytes(std::u16string_view Units, bool BigEndian) {
    std::string Bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t Unit : Units) {
        const char High = static_cast<char>(Unit >> 8), Low = static_cast<char>(Unit & 0xFF);
        Bytes += BigEndian ? High : Low;
        Bytes += BigEndian ? Low : High;
    }
    return Bytes;
}
