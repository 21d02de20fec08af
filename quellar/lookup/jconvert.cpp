#include "quellar/lookup/jconvert.h"

#include "common/CodePage.h"
#include "common/Utf8Text.h"

#include <algorithm>

namespace quellar {

namespace {

constexpr unsigned char Esc = 0x1B;

bool In(unsigned B, unsigned Low, unsigned High) {
    return B >= Low && B <= High;
}

// Bytes by 1-based position; 0 outside the text.
class TBytes {
public:
    explicit TBytes(std::string_view Text) : Text(Text) {}
    std::size_t Size() const { return Text.size(); }
    unsigned At(std::size_t Pos) const {
        return Pos >= 1 && Pos <= Text.size() ? static_cast<unsigned char>(Text[Pos - 1]) : 0u;
    }

private:
    std::string_view Text;
};

bool LooksBinary(unsigned B) {
    return B < 0x08 || B == 0xFF;
}

int BinaryPrescan(const TBytes& T) {
    const std::size_t Last = std::min<std::size_t>(512, T.Size() == 0 ? 0 : T.Size() - 1);
    for (std::size_t i = 1; i <= Last; ++i)
        if (LooksBinary(T.At(i)))
            return jcBinary;
    return jcAscii;
}

// A half-width-katakana-looking EUC/Shift_JIS byte followed by 0xE0-0xEF: reads on for a
// decisive byte. I is the position of that second byte and ends on the last byte read.
int ReadOnFromE0(const TBytes& T, std::size_t& I) {
    int Code = jcEucOrSjis;
    std::size_t J = I;
    for (; Code == jcEucOrSjis && J <= T.Size() && T.At(J) >= 0x40; ++J) {
        const unsigned B = T.At(J);
        if (In(B, 0x81, 0x8D) || In(B, 0x8F, 0x9C))
            Code = jcSjis;
        else if (In(B, 0xFD, 0xFE))
            Code = jcEuc;
    }
    I = J - 1;
    return Code;
}

// One step of the scan at position I; I ends on the last byte read.
int DetectAt(const TBytes& T, std::size_t& I) {
    const unsigned B = T.At(I);
    if (B == Esc) {
        if (T.At(++I) != 0x24)
            return jcAscii;
        const unsigned C = T.At(++I);
        return C == 0x42 ? jcJisB : C == 0x40 ? jcJisAt : jcAscii;
    }
    if (LooksBinary(B))
        return jcBinary;
    if (B <= 0x7F)
        return jcAscii;
    if (In(B, 0x81, 0x8D) || In(B, 0x8F, 0x9F))
        return jcSjis;
    if (B == 0x8E) {
        const unsigned C = T.At(++I);
        if (In(C, 0x40, 0x7E) || In(C, 0x80, 0xA0) || In(C, 0xE0, 0xFC))
            return jcSjis;
        return In(C, 0xA1, 0xDF) ? jcEucOrSjis : jcAscii;
    }
    if (In(B, 0xA1, 0xDF)) {
        const unsigned C = T.At(++I);
        if (In(C, 0xF0, 0xFE))
            return jcEuc;
        if (In(C, 0xA1, 0xDF))
            return jcEucOrSjis;
        if (In(C, 0xE0, 0xEF))
            return ReadOnFromE0(T, I);
        return C <= 0x9F ? jcSjis : jcAscii;
    }
    if (In(B, 0xF0, 0xFE))
        return jcEuc;
    if (In(B, 0xE0, 0xEF)) {
        const unsigned C = T.At(++I);
        if (In(C, 0x40, 0x7E) || In(C, 0x80, 0xA0))
            return jcSjis;
        if (In(C, 0xFD, 0xFE))
            return jcEuc;
        return In(C, 0xA1, 0xFC) ? jcEucOrSjis : jcAscii;
    }
    return jcAscii; // 0x80, 0xA0
}

void AppendPair(std::string& Out, unsigned J1, unsigned J2) {
    const auto P = JisPairToSjis(static_cast<unsigned char>(J1), static_cast<unsigned char>(J2));
    Out += static_cast<char>(P[0]);
    Out += static_cast<char>(P[1]);
}

// Windows-1252's letters and signs at 0x80 to 0x9F; 0 where it has none.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool HasNonAscii(std::string_view Text) {
    return std::any_of(Text.begin(), Text.end(),
                       [](char C) { return static_cast<unsigned char>(C) > 0x7F; });
}

// The text without a lead byte that ends it: a character cut off at the end of a reply
// says nothing of the reply's encoding.
std::string_view WithoutCutCharacter(std::string_view Text) {
    std::size_t I = 0;
    while (I < Text.size()) {
        const unsigned B = static_cast<unsigned char>(Text[I]);
        I += In(B, 0x81, 0x9F) || In(B, 0xE0, 0xFC) ? 2 : 1;
    }
    return I > Text.size() ? Text.substr(0, Text.size() - 1) : Text;
}

} // namespace

bool IsCp932Text(std::string_view Text) {
    for (const char16_t C : SjisToUtf16(Text))
        if (C == 0xFFFD || (C >= 0xE000 && C <= 0xF8FF))
            return false;
    return true;
}

std::string Cp1252ToSjis(std::string_view Text) {
    std::u16string Wide;
    Wide.reserve(Text.size());
    for (const char C : Text) {
        const auto B = static_cast<unsigned char>(C);
        const char16_t High = B >= 0x80 && B <= 0x9F ? Cp1252High[B - 0x80] : char16_t{B};
        Wide += High == 0 && B != 0 ? char16_t{0xFFFD} : High;
    }
    return Utf16ToSjis(Wide);
}

int DetectCode(std::string_view Text) {
    const TBytes T(Text);
    if (BinaryPrescan(T) == jcBinary)
        return jcBinary;
    int Code = jcAscii;
    for (std::size_t I = 1; (Code == jcAscii || Code == jcEucOrSjis) && I < T.Size(); ++I) {
        const int Step = DetectAt(T, I);
        if (Step != jcAscii)
            Code = Step;
    }
    return Code;
}

std::string EucTextToSjis(std::string_view Text) {
    const TBytes T(Text);
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t I = 1; I <= T.Size();) {
        const unsigned B = T.At(I);
        if (B <= 0x80 || B == 0xFF) {
            Out += static_cast<char>(B);
            I += 1;
        } else if (I == T.Size()) {
            Out += static_cast<char>(B); // a lead byte with nothing after it
            I += 1;
        } else if (B == 0x8E) {
            Out += static_cast<char>(T.At(I + 1)); // half-width katakana
            I += 2;
        } else {
            AppendPair(Out, B & 0x7F, T.At(I + 1) & 0x7F);
            I += 2;
        }
    }
    return Out;
}

bool IsEucText(std::string_view Text) {
    const TBytes T(Text);
    for (std::size_t I = 1; I <= T.Size(); ++I) {
        const unsigned B = T.At(I);
        if (B < 0x80)
            continue;
        const bool Kana = B == 0x8E, Supplement = B == 0x8F;
        if (!Kana && !Supplement && !In(B, 0xA1, 0xFE))
            return false;
        const unsigned C = T.At(++I);
        if (Kana ? !In(C, 0xA1, 0xDF) : !In(C, 0xA1, 0xFE))
            return false;
        if (Supplement && !In(T.At(++I), 0xA1, 0xFE))
            return false;
    }
    return true;
}

std::string JisToSjis(std::string_view Received) {
    // Every reader of the text stops at a NUL: a blank keeps what follows it.
    std::string Text(Received);
    std::replace(Text.begin(), Text.end(), '\0', ' ');
    const int Code = DetectCode(Text);
    if (Code == jcBinary)
        return Text;
    if (Code == jcJisB || Code == jcJisAt)
        return JisTextToSjis(Text);
    // The byte patterns of UTF-8 pass for EUC-JP or Shift_JIS; Japanese text in either of
    // those is almost never valid UTF-8, so the check comes first.
    const TUtf8Scan Utf8 = ScanUtf8(Text);
    if (Utf8.NonAscii && Utf8.Valid == Text.size())
        return Utf8ToSjis(Text);
    if (Code == jcEuc && IsEucText(Text))
        return EucTextToSjis(Text);
    // Latin-1 text read as Shift_JIS lets a letter such as "\xFC" take the next one with
    // it; in no Japanese encoding, the reply is the registries' other one.
    if (!HasNonAscii(Text) || IsCp932Text(WithoutCutCharacter(Text)))
        return Text;
    return Cp1252ToSjis(Text);
}

} // namespace quellar
