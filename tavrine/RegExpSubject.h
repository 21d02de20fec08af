// One Shift_JIS text prepared for matching: the bytes as they are when the text is pure
// ASCII, else its UTF-8 form, converted once however many patterns search it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrine {

// True when no byte of S is above 0x7F.
bool IsAsciiText(std::string_view S);

class TRegExpSubject {
public:
    TRegExpSubject() = default;
    explicit TRegExpSubject(std::string_view Sjis) { Assign(Sjis); }

    // Takes a new text; the bytes must stay alive while the subject is used.
    void Assign(std::string_view Sjis);
    // The same for a text already known to be all ASCII or not.
    void Assign(std::string_view Sjis, bool Ascii);

    std::string_view Sjis() const { return Text; }
    bool IsAscii() const {
        if (AsciiKnown)
            return Ascii;
        AsciiKnown = true;
        return Ascii = IsAsciiText(Text);
    }
    // The text the matcher sees: Sjis() itself when ASCII, else the UTF-8 form.
    std::string_view Matched();

    // The Shift_JIS offset of a character boundary of Matched(). Calls with increasing
    // offsets walk on from the previous one, so all matches of a line cost one walk.
    std::size_t SjisOffset(std::size_t MatchedOffset);

private:
    void Convert();

    std::string_view Text;
    mutable bool AsciiKnown = true; // found out on the first question
    mutable bool Ascii = true;
    bool Converted = false;
    std::string Utf8; // its first Utf8Size bytes
    std::size_t Utf8Size = 0;
    // Cursor of SjisOffset: a pair of offsets at the same character boundary.
    std::size_t CursorUtf8 = 0;
    std::size_t CursorSjis = 0;
};

} // namespace tavrine
