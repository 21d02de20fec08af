/*
 * Converts 7-bit JIS text to Shift_JIS. JisPairToSjis maps one byte pair by arithmetic alone.
 * JisTextToSjis walks a text, switching two-byte mode at each escape sequence and sending pairs
 * through JisPairToSjis. JisStretchesToSjis finds the JIS stretches of a larger buffer and hands
 * each one, opener and closer included, to JisTextToSjis, copying the bytes between stretches
 * unchanged.
 */
#include "common/JisText.h"

namespace {

constexpr char JisEscape = '\x1B';

void AppendSjisPair(std::string& Out, unsigned char J1, unsigned char J2) {
    const auto Pair = JisPairToSjis(J1, J2);
    Out += static_cast<char>(Pair[0]);
    Out += static_cast<char>(Pair[1]);
}

// All three bytes must be present, so ESC $ followed by any other letter is not an opener and is
// left as it is.
bool OpensJisStretch(std::string_view S, std::size_t At) {
    return At + 2 < S.size() && S[At] == JisEscape && S[At + 1] == '$' &&
           (S[At + 2] == 'B' || S[At + 2] == '@');
}

// Just after the ESC ( B or ESC ( J that closes the stretch opening at Start, or the end
// of its line.
std::size_t JisStretchEnd(std::string_view S, std::size_t Start) {
    // Stopping at CR or LF leaves the line break to the caller, which copies it unchanged.
    std::size_t At = Start + 3;
    for (; At < S.size() && S[At] != '\r' && S[At] != '\n'; ++At)
        if (S[At] == JisEscape && At + 2 < S.size() && S[At + 1] == '(' &&
            (S[At + 2] == 'B' || S[At + 2] == 'J'))
            return At + 3;
    return At;
}

} // namespace

std::array<unsigned char, 2> JisPairToSjis(unsigned char J1, unsigned char J2) {
    // Worked example: J1 0x30 and J2 0x21 give First (49 >> 1) + 112 = 136 (0x88), and, since J1
    // is even, Second 33 + 126 = 159 (0x9F).
    const unsigned First = ((J1 + 1u) >> 1) + (J1 <= 94 ? 112u : 176u);
    const unsigned Second = J2 + ((J1 % 2 == 0) ? 126u : (J2 < 96 ? 31u : 32u));
    return {static_cast<unsigned char>(First), static_cast<unsigned char>(Second)};
}

std::string JisTextToSjis(std::string_view Text) {
    const auto At = [Text](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    std::string Out;
    Out.reserve(Text.size());
    bool TwoByte = false;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        // An escape sequence is three bytes; one may follow another.
        while (I < Text.size() && Text[I] == JisEscape) {
            const unsigned char C = I + 1 < Text.size() ? At(I + 1) : 0;
            if (C == 0x24)
                TwoByte = true;
            else if (C == 0x28)
                TwoByte = false;
            // The escape is dropped whole even when fewer than three bytes remain. An escape of
            // any other kind leaves the mode as it was but is still dropped.
            I += 3;
        }
        if (I >= Text.size())
            break;
        if (TwoByte && I + 1 < Text.size()) {
            AppendSjisPair(Out, At(I), At(I + 1));
            ++I;
        } else {
            Out += Text[I]; // a lone last byte of a pair stays as it is
        }
    }
    return Out;
}

bool JisStretchesToSjis(std::string& Lines) {
    std::size_t At = Lines.find(JisEscape);
    if (At == std::string::npos)
        return false;
    // Text views the buffer of Lines, which is not touched until the swap at the end, so the view
    // stays valid throughout.
    const std::string_view Text(Lines);
    std::string Out;
    std::size_t Done = 0;
    for (; At != std::string::npos; At = Lines.find(JisEscape, At)) {
        if (!OpensJisStretch(Text, At)) {
            ++At;
            continue;
        }
        if (Done == 0)
            Out.reserve(Lines.size());
        const std::size_t End = JisStretchEnd(Text, At);
        Out.append(Text.substr(Done, At - Done));
        Out += JisTextToSjis(Text.substr(At, End - At));
        Done = At = End;
    }
    // Done stays 0 only when no escape opened a stretch, because each conversion moves it at least
    // three bytes in; Lines is then left untouched.
    if (Done == 0)
        return false;
    Out.append(Text.substr(Done));
    Lines.swap(Out);
    return true;
}
