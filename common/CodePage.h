// Conversions between the engine's Shift_JIS (code page 932) text and Unicode, through
// glibc iconv with the charset "CP932".
//
// No conversion stops early or throws on bad input; every byte of the input is accounted
// for, and NUL bytes (and NUL code units) pass through as U+0000 / 0x00.
//
// From Shift_JIS: a character that CP932 rejects becomes U+FFFD and the conversion goes
// on behind it. That character is
//   - a lead byte (0x81-0x9F, 0xE0-0xFC) with a trail byte (0x40-0x7E, 0x80-0xFC) that
//     names no character (e.g. 0x85 0x40): one U+FFFD for the pair;
//   - a lead byte followed by a byte that cannot be a trail byte, or a lead byte at the
//     very end: one U+FFFD for the lead byte; the byte after it is converted on its own;
//   - a single byte that CP932 leaves undefined (0x80, 0xA0, 0xFD, 0xFE, 0xFF): one U+FFFD.
// The NEC and IBM extension rows (0x87xx, 0xED40-0xEEFC, 0xFA40-0xFC4B) and the user
// area (0xF040-0xF9FC, to U+E000-U+E757) convert.
//
// To Shift_JIS: a character with no CP932 form becomes "?", and so does each ill-formed
// piece of the input (a maximal ill-formed UTF-8 subsequence, an unpaired surrogate).
// Where CP932 has two codes for a character, iconv's preferred code is written (U+2160
// gives 0x8754, U+2170 gives 0xFA40). A few characters outside CP932 have a fixed
// counterpart in it: U+00A5 gives 0x5C, U+203E gives 0x7E, U+301C gives 0x8160.
//
// Each thread keeps its own iconv descriptors. Throws std::runtime_error only when the
// system cannot open the CP932 conversion at all or iconv fails for another reason than
// the input.
#pragma once

#include <string>
#include <string_view>

std::string SjisToUtf8(std::string_view Sjis);
std::string Utf8ToSjis(std::string_view Utf8);
std::u16string SjisToUtf16(std::string_view Sjis);
std::string Utf16ToSjis(std::u16string_view Utf16);

// A Japanese text written in the UTF-8 source, in the Shift_JIS form the engine holds.
inline std::string Sjis(std::string_view Utf8Literal) {
    return Utf8ToSjis(Utf8Literal);
}
