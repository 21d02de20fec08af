/*
 * Checks MapString, which folds Shift_JIS text by width, case or both, as chosen by mfHalfWidth
 * and mfLowerCase. Hand-picked rows cover each class of character and the byte walk itself. Loops
 * cover every single byte and every full-width ASCII form. The last test compares every valid
 * double-byte character against TFoldOracle, which works out the expected fold separately in
 * Unicode through SjisToUtf16, Utf16ToSjis and towlower_l. The oracle rests on a C.UTF-8 locale,
 * so its Ready must be checked before use.
 */
#include "common/CodePage.h"
#include "common/LibStr.h"

#include <cctype>
#include <cwctype>
#include <gtest/gtest.h>
#include <locale.h>
#include <map>
#include <string>

using namespace std::string_literals;

namespace {

constexpr unsigned Half = mfHalfWidth;
constexpr unsigned Lower = mfLowerCase;
constexpr unsigned Both = mfHalfWidth | mfLowerCase;

// Width folding narrows full-width ASCII forms and katakana that have half-width forms, splitting
// voiced and semi-voiced ones into a base and a mark. Case folding lowers Latin, Greek and
// Cyrillic in whatever width they end in. Katakana with no half-width form, half-width katakana
// and kana stay as they are.
TEST(MapStringTest, FoldsWidthAndCase) {
    const struct {
        std::string S;
        unsigned Flags;
        std::string Expected;
    } Cases[] = {
        {Sjis("ＷＨＯＩＳ"), Both, "whois"},
        {Sjis("ＷＨＯＩＳ"), Half, "WHOIS"},
        {Sjis("ＷＨＯＩＳ"), Lower, Sjis("ｗｈｏｉｓ")},
        {Sjis("ＷＨＯＩＳ"), 0, Sjis("ＷＨＯＩＳ")},
        {"Abc.JP", Both, "abc.jp"},
        {"Abc.JP", Half, "Abc.JP"},
        {Sjis("　１２３＠ｅｘ．ｊｐ"), Both, " 123@ex.jp"},
        {Sjis("＼￥～－"), Both, "\\\\~-"},
        {Sjis("、。「」・ー゛゜"), Both, "\xA4\xA1\xA2\xA3\xA5\xB0\xDE\xDF"},
        {Sjis("ガパヴアッ"), Both, "\xB6\xDE\xCA\xDF\xB3\xDE\xB1\xAF"},
        {Sjis("ガパヴ"), Lower, Sjis("ガパヴ")},
        {Sjis("ヮヰヱヵヶ"), Both, Sjis("ヮヰヱヵヶ")},
        {Sjis("ｶﾀｶﾅ"), Both, Sjis("ｶﾀｶﾅ")},
        {Sjis("あいう漢字ゞ"), Both, Sjis("あいう漢字ゞ")},
        {Sjis("ΑΒΩαЁЯя"), Both, Sjis("αβωαёяя")},
        {Sjis("ΑΒΩ"), Half, Sjis("ΑΒΩ")},
        {Sjis("Ⅰ") + "\xFA\x4A", Both, "\xFA\x40\xFA\x40"}, // both rows to the IBM row
        {Sjis("“”‘’￠￡￢"), Both, Sjis("“”‘’￠￡￢")},     // no ASCII counterpart
        // a trail byte is never a character of its own
        {Sjis("ア〇"), Lower, Sjis("ア〇")}, // 0x83 'A', 0x81 'Z'
        {"A\x82", Both, "a\x82"},            // lone lead byte at the end
        {"\x82", Both, "\x82"},
        {"\x81 A", Both, "\x81 a"}, // invalid pair passes
        {"\x80\xA0\xFD\xFE\xFF", Both, "\x80\xA0\xFD\xFE\xFF"},
        {"A\0B"s + Sjis("Ｃ"), Both, "a\0bc"s},
        {"", Both, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Flags=" + std::to_string(C.Flags));
        EXPECT_EQ(MapString(C.S, C.Flags), C.Expected);
    }
}

// Called without flags, MapString applies both folds.
TEST(MapStringTest, DefaultFlagsFoldBoth) {
    EXPECT_EQ(MapString(Sjis("ＲＩＰＥ　ＮＣＣ")), "ripe ncc");
}

// The forms U+FF01 to U+FF5E lie 0xFEE0 above their ASCII counterparts. So U+FF21 gives 0x41, 'A',
// which Both lowers to 'a'.
TEST(MapStringTest, EveryFullWidthAsciiFormFoldsToAscii) {
    for (char16_t U = 0xFF01; U <= 0xFF5E; ++U) {
        const std::string S = Utf16ToSjis(std::u16string(1, U));
        SCOPED_TRACE(testing::PrintToString(S));
        // ASSERT ends the test at once if a form does not convert to exactly one two-byte
        // character.
        ASSERT_EQ(S.size(), 2u);
        const char Ascii = static_cast<char>(U - 0xFEE0);
        EXPECT_EQ(MapString(S, Half), std::string(1, Ascii));
        EXPECT_EQ(MapString(S, Both), std::string(1, static_cast<char>(std::tolower(Ascii))));
    }
}

// No single byte changes width, not even a lone lead byte. Case folding touches only 'A' to 'Z',
// each 32 below its lower-case letter.
TEST(MapStringTest, SingleBytesOnlyLowerCaseAsciiLetters) {
    for (int B = 0; B < 256; ++B) {
        const std::string S(1, static_cast<char>(B));
        SCOPED_TRACE(B);
        const std::string Lowered(1, static_cast<char>(B >= 'A' && B <= 'Z' ? B + 32 : B));
        EXPECT_EQ(MapString(S, Half), S);
        EXPECT_EQ(MapString(S, Lower), Lowered);
        EXPECT_EQ(MapString(S, Both), Lowered);
    }
}

// The fold worked out on the Unicode side: case through the C.UTF-8 locale, width through
// the full-width forms block and the katakana written out below, back through iconv.
class TFoldOracle {
public:
    // newlocale returns null when C.UTF-8 is unavailable. Ready reports that, and the destructor
    // frees only a locale that was created.
    TFoldOracle() : Utf8Locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        Add(u"ァアィイゥウェエォオカキクケコサシスセソタチッツテトナニヌネノハヒフヘホマミムメモャ"
            u"ヤュユョヨラリルレロワヲン",
            u"ｧｱｨｲｩｳｪｴｫｵｶｷｸｹｺｻｼｽｾｿﾀﾁｯﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜｦﾝ", u"");
        Add(u"ガギグゲゴザジズゼゾダヂヅデドバビブベボヴ", u"ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎｳ", u"ﾞ");
        Add(u"パピプペポ", u"ﾊﾋﾌﾍﾎ", u"ﾟ");
        Add(u"、。「」・ー゛゜", u"､｡｢｣･ｰﾞﾟ", u"");
    }
    ~TFoldOracle() {
        if (Utf8Locale)
            freelocale(Utf8Locale);
    }
    bool Ready() const { return Utf8Locale != nullptr; }

    // Lowers first and then narrows, so Both turns a full-width capital into a lower-case single
    // byte. Original is returned when no fold changes the code point, or when the result has no
    // Shift_JIS form and converts to "?". Either way the input's own bytes are kept.
    std::string Fold(const std::string& Original, char16_t U, unsigned Flags) const {
        if (Flags & mfLowerCase)
            U = static_cast<char16_t>(towlower_l(U, Utf8Locale));
        if (Flags & mfHalfWidth) {
            if (U >= 0xFF01 && U <= 0xFF5E)
                return std::string(1, static_cast<char>(U - 0xFEE0));
            if (U == 0x3000)
                return " ";
            if (U == 0xFFE5)
                return "\\";
            if (const auto It = HalfForms.find(U); It != HalfForms.end())
                return Utf16ToSjis(It->second);
        }
        if (U == SjisToUtf16(Original)[0])
            return Original;
        const std::string Folded = Utf16ToSjis(std::u16string(1, U));
        return Folded == "?" ? Original : Folded;
    }

private:
    // Each full-width character maps to the half-width form at the same position, followed by Mark
    // when Mark is not empty.
    void Add(std::u16string_view Full, std::u16string_view Halves, std::u16string_view Mark) {
        ASSERT_EQ(Full.size(), Halves.size());
        for (std::size_t i = 0; i < Full.size(); ++i) {
            std::u16string& Form = HalfForms[Full[i]];
            Form.assign(1, Halves[i]);
            Form += Mark;
        }
    }

    locale_t Utf8Locale;
    std::map<char16_t, std::u16string> HalfForms;
};

// Tries every lead byte IsLeadByte accepts with every trail byte from 0x40 to 0xFC. It checks each
// flag set against the oracle and skips pairs that decode to nothing or to U+FFFD.
TEST(MapStringTest, EveryDoubleByteCharacterFoldsAsUnicodeSays) {
    const TFoldOracle Oracle;
    ASSERT_TRUE(Oracle.Ready());
    int Changed = 0;
    std::string All, AllFolded;
    for (int LeadByte = 0x81; LeadByte <= 0xFC; ++LeadByte) {
        if (!IsLeadByte(static_cast<unsigned char>(LeadByte)))
            continue;
        for (int Trail = 0x40; Trail <= 0xFC; ++Trail) {
            const std::string S{static_cast<char>(LeadByte), static_cast<char>(Trail)};
            const std::u16string U = SjisToUtf16(S);
            SCOPED_TRACE(testing::PrintToString(S));
            if (U.size() != 1 || U[0] == 0xFFFD) { // no character: passes unchanged
                EXPECT_EQ(MapString(S, Both), S);
                continue;
            }
            for (const unsigned Flags : {Half, Lower, Both})
                EXPECT_EQ(MapString(S, Flags), Oracle.Fold(S, U[0], Flags)) << "Flags=" << Flags;
            // All and AllFolded gather each valid pair and its expected fold for one long call
            // below.
            All += S;
            AllFolded += Oracle.Fold(S, U[0], Both);
            // Changed counts the characters that Both alters, for the tally below.
            Changed += MapString(S, Both) != S;
        }
    }
    EXPECT_EQ(MapString(All, Both), AllFolded); // the walk keeps in step over a long text
    // full-width forms 94 + 2 duplicates, space, yen, katakana 81, punctuation 8, Greek 24,
    // Cyrillic 33, Roman numerals 20
    EXPECT_EQ(Changed, 94 + 2 + 1 + 1 + 81 + 8 + 24 + 33 + 20);
}

} // namespace
