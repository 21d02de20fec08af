/*
 * Tests the Shift_JIS (CP932) conversions to and from UTF-8 and UTF-16. They cover known
 * characters, the replacement of rejected Shift_JIS by U+FFFD and of unconvertible Unicode by '?',
 * a round trip of every code, long texts, every offset and concurrent use. Most tests are tables
 * of cases, each checked by every conversion that applies, with SCOPED_TRACE naming the input on
 * failure.
 */
#include "common/CodePage.h"

#include "common/LibStr.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace {

// 0x5C and 0x7E convert to ASCII backslash and tilde; an embedded NUL, kept by the s literals,
// passes through as a character.
TEST(CodePageTest, ConvertsKnownCharacters) {
    const struct {
        std::string Sjis;
        std::string Utf8;
        std::u16string Utf16;
    } Cases[] = {
        {"", "", u""},
        {"whois.nic.ad.jp", "whois.nic.ad.jp", u"whois.nic.ad.jp"},
        {"\x82\xA0\x95\x5C\\~", "あ表\\~", u"あ表\\~"}, // 0x5C and 0x7E stay ASCII
        {"\xB1\xDE\xDF", "ｱﾞﾟ", u"ｱﾞﾟ"},
        {"\x81\x60\x81\x7C", "～－", u"～－"},
        {"\x87\x40\x87\x54\x87\x90", "①Ⅰ≒", u"①Ⅰ≒"},           // NEC row 13
        {"\xED\x40\xEE\xEF\xEE\xFC", "纊ⅰ＂", u"纊ⅰ＂"},       // NEC-selected IBM rows
        {"\xFA\x40\xFA\x5C\xFC\x4B", "ⅰ纊黑", u"ⅰ纊黑"},       // IBM rows
        {"\xF0\x40\xF9\xFC", "\uE000\uE757", u"\uE000\uE757"}, // user area
        {"a\0b"s, "a\0b"s, u"a\0b"s},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Sjis));
        EXPECT_EQ(SjisToUtf8(C.Sjis), C.Utf8);
        EXPECT_EQ(SjisToUtf16(C.Sjis), C.Utf16);
    }
}

// A lead byte without a valid trail byte becomes one U+FFFD and the next byte is read afresh, so "
// x" and 0x7F survive, while a well-formed but unassigned pair becomes a single U+FFFD.
TEST(CodePageTest, RejectedShiftJisBecomesReplacementAndGoesOn) {
    const struct {
        std::string Sjis;
        std::string Utf8;
        std::u16string Utf16;
    } Cases[] = {
        {"\x80", "\uFFFD", u"\uFFFD"},
        {"\xA0", "\uFFFD", u"\uFFFD"},
        {"\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"a\x80z", "a\uFFFDz", u"a\uFFFDz"},
        {"ab\x82", "ab\uFFFD", u"ab\uFFFD"}, // lone lead byte at the end
        {"\x81 x", "\uFFFD x", u"\uFFFD x"}, // no trail byte: the blank stays
        {"\x81\x7Fz", "\uFFFD\x7Fz", u"\uFFFD\x7Fz"},
        {"\x81\xFD", "\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
        {"\x85\x40z", "\uFFFDz", u"\uFFFDz"}, // unassigned pair: one character
        {"\xEB\x9F\x82\xA0", "\uFFFDあ", u"\uFFFDあ"},
        {"\xFC\x4C", "\uFFFD", u"\uFFFD"}, // behind the last IBM character
        {"\x82\xA0\x82", "あ\uFFFD", u"あ\uFFFD"},
        {"\x82\0"s, "\uFFFD\0"s, u"\uFFFD\0"s}, // NUL is not a trail byte
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Sjis));
        EXPECT_EQ(SjisToUtf8(C.Sjis), C.Utf8);
        EXPECT_EQ(SjisToUtf16(C.Sjis), C.Utf16);
    }
}

// Utf8ToSjis and Sjis must agree on each case.
TEST(CodePageTest, UnicodeWithoutShiftJisFormBecomesQuestionMark) {
    const struct {
        std::string Utf8;
        std::string Sjis;
    } Cases[] = {
        {"a😀b", "a?b"},
        {"é¦\uFFFD", "???"},
        {"\uE758", "?"}, // behind the user area
        {"a\0b"s, "a\0b"s},
        // CP932 counterparts of characters outside it
        {"¥‾〜−‖¢£¬", "\\~\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA"},
        // iconv's choice among duplicate codes
        {"Ⅰⅰ＂≒∵纊", "\x87\x54\xFA\x40\xFA\x57\x81\xE0\x81\xE6\xFA\x5C"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Utf8);
        EXPECT_EQ(Utf8ToSjis(C.Utf8), C.Sjis);
        EXPECT_EQ(Sjis(C.Utf8), C.Sjis);
    }
}

// Each rejected piece becomes its own '?': the cut-short "\xE3\x81" gives one, the overlong
// "\xC0\xAF" gives two.
TEST(CodePageTest, IllFormedUtf8BecomesOneQuestionMarkPerPiece) {
    const struct {
        std::string Utf8;
        std::string Sjis;
    } Cases[] = {
        {"\xFF", "?"},
        {"a\xC3", "a?"},              // cut at the end
        {"\xE3\x81x", "?x"},          // cut short: one piece
        {"\xC0\xAF", "??"},           // overlong
        {"\xED\xA0\x80", "???"},      // encoded surrogate
        {"\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
        {"\x80\x80\xE3\x81\x82", "??\x82\xA0"},
        {"\xF0\x9F\x98", "?"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Utf8));
        EXPECT_EQ(Utf8ToSjis(C.Utf8), C.Sjis);
    }
}

TEST(CodePageTest, UnpairedSurrogatesBecomeQuestionMarks) {
    const struct {
        std::u16string Utf16;
        std::string Sjis;
    } Cases[] = {
        {u"a\xD800", "a?"},
        {u"\xDC00z", "?z"},
        {u"\xD800xyz", "?xyz"},
        {u"\xD83D\xDE00", "?"},
        {u"\xD800\xD800\xDC00", "??"},
        {u"a\0b"s, "a\0b"s},
        {u"表ｱ", "\x95\x5C\xB1"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Sjis));
        EXPECT_EQ(Utf16ToSjis(C.Utf16), C.Sjis);
    }
}

// Every character of CP932 comes back from Unicode as itself or as the code iconv
// prefers for it, and that code converts to the same character.
TEST(CodePageTest, EveryCharacterRoundTrips) {
    // All holds every single byte and every lead byte with each byte from 0x40 to 0xFC; CharSize
    // steps through it one character at a time.
    std::string All;
    for (int B = 0; B < 0x100; ++B) {
        if (IsLeadByte(static_cast<unsigned char>(B))) {
            for (int Trail = 0x40; Trail <= 0xFC; ++Trail)
                All += std::string{static_cast<char>(B), static_cast<char>(Trail)};
        } else {
            All += static_cast<char>(B);
        }
    }
    int Characters = 0, Moved = 0;
    for (std::size_t i = 0; i < All.size(); i += CharSize(All, i)) {
        const std::string S = All.substr(i, CharSize(All, i));
        const std::u16string U = SjisToUtf16(S);
        // Rejected codes are skipped, and so are results of two UTF-16 units, which arise when a
        // pair splits into U+FFFD and a second character, as "\x81\x7F" does.
        if (U == u"\uFFFD" || U.size() == 2)
            continue;
        SCOPED_TRACE(testing::PrintToString(S));
        ASSERT_EQ(U.size(), 1u);
        const std::string Back = Utf16ToSjis(U);
        // Back may differ from S for a duplicate code, but must stand for the same character, and
        // the UTF-8 path must choose the same code.
        EXPECT_EQ(SjisToUtf16(Back), U);
        EXPECT_EQ(SjisToUtf8(S), SjisToUtf8(Back));
        EXPECT_EQ(Utf8ToSjis(SjisToUtf8(S)), Back);
        ++Characters;
        Moved += Back != S;
    }
    // ASCII and half-width katakana, JIS X 0208, NEC row 13, NEC-selected IBM rows, IBM
    // rows, user area
    EXPECT_EQ(Characters, 191 + 6879 + 83 + 374 + 388 + 1880);
    // the NEC-selected IBM rows and 24 more have a preferred twin
    EXPECT_EQ(Moved, 374 + 24);
}

TEST(CodePageTest, LongTextsConvertWhole) {
    // Each unit holds ｱ, the rejected 0x80 and あ: three UTF-8 bytes apiece give 9, and back in
    // Shift_JIS 1 + 1 for '?' + 2 give 4, the input's size.
    std::string Sjis;
    for (int i = 0; i < 50000; ++i)
        Sjis += "\xB1\x80\x82\xA0";
    const std::string Utf8 = SjisToUtf8(Sjis);
    EXPECT_EQ(Utf8.size(), 50000u * 9);
    EXPECT_EQ(Utf8.substr(Utf8.size() - 9), "ｱ\uFFFDあ");
    EXPECT_EQ(Utf8ToSjis(Utf8).size(), Sjis.size());
    EXPECT_EQ(Utf16ToSjis(SjisToUtf16(Sjis)), Utf8ToSjis(Utf8));
}

TEST(CodePageTest, CharactersAtAnyOffsetOfALongTextStayWhole) {
    // Padding from 0 to 599 bytes moves the multi-byte characters through every offset; the
    // trailing "\x80\x82" is a rejected byte and a lone lead byte at the end, two U+FFFD.
    for (std::size_t Pad = 0; Pad < 600; ++Pad) {
        SCOPED_TRACE(Pad);
        const std::string Ascii(Pad, 'a');
        const std::u16string Ascii16(Pad, u'a');
        EXPECT_EQ(SjisToUtf8(Ascii + "\x82\xA0\x80\x82"), Ascii + "あ\uFFFD\uFFFD");
        EXPECT_EQ(SjisToUtf16(Ascii + "\x82\xA0\x80\x82"), Ascii16 + u"あ\uFFFD\uFFFD");
        // あ stays, the emoji and the cut-short "\xE3\x81" each give '?'.
        EXPECT_EQ(Utf8ToSjis(Ascii + "あ😀\xE3\x81"), Ascii + "\x82\xA0??");
        EXPECT_EQ(Utf16ToSjis(Ascii16 + u"あ\xD83D\xDE00\xD800"), Ascii + "\x82\xA0??");
    }
}

TEST(CodePageTest, ThreadsConvertIndependently) {
    std::vector<std::string> Results(4);
    std::vector<std::thread> Threads;
    // Each thread writes only its own slot; the rejected 0x80 becomes U+FFFD and then '?', so
    // thread t expects "\x82\xA0?" followed by t.
    for (std::size_t t = 0; t < Results.size(); ++t)
        Threads.emplace_back([&Results, t] {
            for (int i = 0; i < 200; ++i)
                Results[t] = Utf8ToSjis(SjisToUtf8("\x82\xA0\x80" + std::to_string(t)));
        });
    for (auto& T : Threads)
        T.join();
    for (std::size_t t = 0; t < Results.size(); ++t)
        EXPECT_EQ(Results[t], "\x82\xA0?" + std::to_string(t));
}

} // namespace
