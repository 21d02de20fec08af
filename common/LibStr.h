// Shift_JIS-aware string helpers.
//
// Every text of the engine is a Shift_JIS (code page 932) byte string. A character is
// one byte, or a lead byte (0x81-0x9F, 0xE0-0xFC) with the byte after it; a lead byte
// at the very end of a string is a character of its own. Positions are 1-based and
// count characters (or bytes where the name says so). No helper reads past the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline bool IsLeadByte(unsigned char B) {
    return (B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC);
}

// Bytes taken by the character that starts at 0-based byte Offset (1 or 2).
inline int CharSize(std::string_view S, std::size_t Offset) {
    return IsLeadByte(static_cast<unsigned char>(S[Offset])) ? 2 : 1;
}

inline bool IsAsciiDigit(char C) {
    return C >= '0' && C <= '9';
}

// The position of the first byte at or after Pos that is not a space (' ').
inline std::size_t SkipSpaces(std::string_view S, std::size_t Pos) {
    while (Pos < S.size() && S[Pos] == ' ')
        ++Pos;
    return Pos;
}

int JBytePos(std::string_view S, int N);
int JByteCount(std::string_view S, int P, int N);
int JLength(std::string_view S);

std::string JCopy(std::string_view S, int Index, int Count);
std::string JLeft(std::string_view S, int Count);
std::string JRight(std::string_view S, int Count);
void JDelete(std::string& S, int Index, int Count);

// The blanks TrimBlanks takes off: a settings file pads with spaces and tabs only; a
// WHOIS reply or a list line may carry any control byte (NUL to space) at its ends.
// Neither set holds a byte that can be the second byte of a character.
enum class TBlanks { SpaceTab, ControlsAndSpace };
std::string_view TrimBlanks(std::string_view S, TBlanks Blanks);

std::string JTrimLeft(std::string_view S, std::string_view Set);
std::string JTrimRight(std::string_view S, std::string_view Set);
std::string JTrim(std::string_view S, std::string_view Set);

int JCharPos(std::string_view S, std::string_view Set);
std::string JRemoveChars(std::string_view S, std::string_view Set);
std::string JReplaceChars(std::string_view S, std::string_view Set, std::string_view Text);
std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New);

// Width and case folding of code page 932 text (see LibStrMapString.cpp).
enum TMapFlags : unsigned {
    mfHalfWidth = 1u, // full-width letters, digits, signs and katakana to their half-width forms
    mfLowerCase =
        2u, // upper case to lower case (ASCII, full-width, Greek, Cyrillic, Roman numerals)
};
std::string MapString(std::string_view S, unsigned Flags = mfHalfWidth | mfLowerCase);
// The same written to Out, which has room for S.size() bytes (folding never lengthens a
// text); the folded size. For callers that fold many texts into storage of their own.
std::size_t MapStringTo(std::string_view S, char* Out, unsigned Flags = mfHalfWidth | mfLowerCase);

// The tokenizer: a buffer and a remaining-character count. Empty tokens are kept, -1
// marks the end; a call with an empty Source continues the tokenization under way.
class TTokenizer {
public:
    int GetToken(std::string& Token, std::string_view Source, std::string_view Delimiters);

private:
    std::string Buffer;
    std::size_t Offset = 0; // start of the unread rest of Buffer
    int Remaining = -1;
};
