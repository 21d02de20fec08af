/*
 * Checks the Japanese code conversion used on whois replies: the JIS X 0208 pair mapping against
 * iconv, the byte-based guess of a text's code by DetectCode, and JisToSjis, which turns JIS or
 * EUC-JP text into Shift_JIS and leaves Shift_JIS, ASCII, undecidable and binary text as it was.
 * Expected texts come either from hand-written byte strings or from UTF-8 fixtures passed through
 * iconv, so a mismatch points at the converter rather than at the test data.
 */
#include "quellar/lookup/jconvert.h"

#include "common/CodePage.h"
#include "tests/support/IconvOracle.h"
#include "tests/support/WhoisFixtures.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace quellar;

namespace {

// Walks every row and cell byte from 0x21 to 0x7E; iconv rejects the unassigned pairs, so only
// real characters reach the comparison.
TEST(JisPairToSjis, AgreesWithIconvOnEveryJisX0208Character) {
    int Compared = 0;
    for (int J1 = 0x21; J1 <= 0x7E; ++J1)
        for (int J2 = 0x21; J2 <= 0x7E; ++J2) {
            // The pair is wrapped in a switch to two-byte mode and back so that iconv reads it as
            // one kanji and its output holds that character alone.
            const std::string Jis = {'\x1B', '$', 'B', static_cast<char>(J1), static_cast<char>(J2),
                                     '\x1B', '(', 'B'};
            std::string Sjis;
            if (!Iconv("ISO-2022-JP", "SHIFT_JIS", Jis, Sjis))
                continue; // no character at this row and cell
            const auto P =
                JisPairToSjis(static_cast<unsigned char>(J1), static_cast<unsigned char>(J2));
            // ASSERT stops the test here, so the two indexings below never read past a shorter
            // result.
            ASSERT_EQ(Sjis.size(), 2u) << std::hex << J1 << " " << J2;
            EXPECT_EQ(static_cast<unsigned char>(Sjis[0]), P[0]) << std::hex << J1 << " " << J2;
            EXPECT_EQ(static_cast<unsigned char>(Sjis[1]), P[1]) << std::hex << J1 << " " << J2;
            ++Compared;
        }
    EXPECT_EQ(Compared, 6879); // the characters of JIS X 0208
}

TEST(JisToSjis, BothKanjiEscapesAndBothRomanEscapesSwitchTheMode) {
    EXPECT_EQ(JisToSjis("\x1B$B\x46\x7C\x4B\x5C\x1B(B"), "\x93\xFA\x96\x7B");
    // The literal is split because a hex escape runs on through any hex digit, and the 'b' would
    // otherwise join the byte before it.
    EXPECT_EQ(JisToSjis("a\x1B$@\x46\x7C\x1B(Jb\r\n"), "a\x93\xFA"
                                                       "b\r\n");
}

// The cases trace the rules: only the two kanji escapes make JIS, a 0x01 or 0xFF byte makes
// binary, bytes that fit both EUC-JP and Shift_JIS stay undecided until a later byte fits just
// one, a trail of 0xFD after an 0xE0–0xEF lead fits only EUC-JP and a trail of 0x40 only
// Shift_JIS, and a lead byte with nothing after it is ignored.
TEST(DetectCode, TellsAsciiJisEucShiftJisAndBinaryApartByTheirBytes) {
    const struct {
        const char* Name;
        std::string Text;
        int Code;
    } Cases[] = {
        {"ascii", "inetnum: 192.0.2.0\r\n", jcAscii},
        {"empty", "", jcAscii},
        {"jis B", "x\x1B$B\x46\x7C\x1B(B", jcJisB},
        {"jis @", "x\x1B$@\x46\x7C\x1B(B", jcJisAt},
        {"other escape", "x\x1B(Jabc", jcAscii},
        {"binary in the first 512", std::string("a\x01") + "\x93\xFA", jcBinary},
        {"0xff",
         "ab\xFF"
         "cd",
         jcBinary},
        {"sjis lead", "x\x93\xFA", jcSjis},
        {"euc high lead", "x\xC6\xFC\xCB\xDC", jcEuc}, // 日本 in EUC-JP
        {"kana pair undecided", "x\xB1\xB2", jcEucOrSjis},
        {"undecided then decided", "x\xB1\xB2 \x93\xFA", jcSjis},
        {"0x8e with kana", "x\x8E\xB1", jcEucOrSjis},
        {"0x8e with sjis trail", "x\x8E\x40", jcSjis},
        {"e0-ef then euc trail", "x\xE0\xFD", jcEuc},
        {"e0-ef then sjis trail", "x\xE0\x40", jcSjis},
        {"a1-df then e0-ef reads on to sjis", "x\xB1\xE0\xA1\x81", jcSjis},
        {"a1-df then e0-ef reads on to euc", "x\xB1\xE0\xA1\xFD", jcEuc},
        {"a1-df then low byte", "x\xB1\x41", jcSjis},
        {"last byte is never a first byte", "abc\x93", jcAscii},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(DetectCode(Case.Text), Case.Code);
    }
    // Binary bytes count only within the first 512 bytes; the scan still sees them later.
    std::string Late(600, 'a');
    Late[550] = '\x01';
    Late += "\x93\xFA";
    EXPECT_EQ(DetectCode(Late), jcBinary);
    // Traced: in Late the 0x01 at 550 comes before any non-ASCII pair and gives binary; here the
    // pair at 100 settles Shift_JIS ahead of it.
    std::string LateSjis(600, 'a');
    LateSjis[100] = '\x93';
    LateSjis[101] = '\xFA';
    LateSjis[550] = '\x01';
    EXPECT_EQ(DetectCode(LateSjis), jcSjis);
}

// Texts detected as ASCII, Shift_JIS, undecided or binary come back untouched, even binary text
// that holds a kanji escape.
TEST(JisToSjis, TextsThatPassUnchanged) {
    const std::string Cases[] = {
        "plain ascii reply\r\n", Sjis("b. [ネットワーク名]             OCN\r\n"),
        "x\xB1\xB2\xB3\xB4",                           // undecidable
        std::string("\x01\x02 binary \x1B$B\x46\x7C"), // binary wins over the escape
    };
    for (const std::string& Text : Cases) {
        SCOPED_TRACE(Text);
        EXPECT_EQ(JisToSjis(Text), Text);
    }
}

// The same Japanese registry reply, sent in JIS and in EUC-JP, becomes the Shift_JIS
// original byte for byte.
TEST(JisToSjis, JapaneseRepliesBecomeTheShiftJisOriginal) {
    const char* Names[] = {"jpnic-1.0.16.0-ja-ABRIDGED-vitest.txt",
                           "jpnic-nodata-ja-ABRIDGED-vitest.txt",
                           "jpnic-27.80.0.0-ja-noletters-excerpt-whoisclientnet.txt"};
    for (const char* Name : Names) {
        SCOPED_TRACE(Name);
        const std::string Utf8 = ReadWhoisFixture(Name);
        // Each expected text is built by iconv from the same UTF-8 fixture, so the three encodings
        // hold the same characters.
        const std::string Original = Convert(Utf8, "UTF-8", "SHIFT_JIS");
        const std::string Jis = Convert(Utf8, "UTF-8", "ISO-2022-JP");
        const std::string Euc = Convert(Utf8, "UTF-8", "EUC-JP");
        // Guards against a fixture with no Japanese text, for which every comparison below would
        // pass trivially.
        ASSERT_NE(Jis, Original);
        EXPECT_EQ(DetectCode(Jis), jcJisB);
        EXPECT_EQ(JisToSjis(Jis), Original);
        EXPECT_EQ(DetectCode(Euc), jcEuc);
        EXPECT_EQ(JisToSjis(Euc), Original);
        EXPECT_EQ(JisToSjis(Original), Original);
    }
}

// Half-width katakana take a 0x8E prefix in EUC-JP and a single byte in Shift_JIS, so this checks
// that the prefix is dropped amid kanji.
TEST(JisToSjis, EucHalfWidthKatakanaAndKanji) {
    const std::string Utf8 = "日本ﾈｯﾄ (ｶﾌﾞｼｷｶﾞｲｼｬ)\r\n";
    const std::string Euc = Convert(Utf8, "UTF-8", "EUC-JP");
    EXPECT_EQ(DetectCode(Euc), jcEuc);
    EXPECT_EQ(JisToSjis(Euc), Convert(Utf8, "UTF-8", "SHIFT_JIS"));
}

TEST(JisToSjis, ReconstructedJpnicReply) {
    const std::string Jis = ReadWhoisFixture("jpnic-218.43.43.43-ja-RECONSTRUCTED-iso2022jp.txt");
    EXPECT_EQ(JisToSjis(Jis), Convert(Jis, "ISO-2022-JP", "SHIFT_JIS"));
}

// JisTextToSjis converts without detection: an escape cut off at the end is dropped, a byte left
// without its partner in two-byte mode is copied as it is, and an escape such as ESC . A leaves
// the current mode in force.
TEST(JisTextToSjis, EscapeSequenceEdges) {
    const struct {
        const char* Name;
        std::string Jis;
        std::string Sjis;
    } Cases[] = {
        {"ends after the closing sequence", "\x1B$B\x46\x7C\x1B(B", "\x93\xFA"},
        {"escape sequences back to back", "\x1B$B\x1B(Ba\x1B(B\x1B$B\x46\x7C", "a\x93\xFA"},
        {"truncated sequence at the end", "ab\x1B$", "ab"},
        {"lone escape at the end", "ab\x1B", "ab"},
        {"odd byte left in two-byte mode", "\x1B$B\x46\x7C\x4B", "\x93\xFA\x4B"},
        {"other escape keeps the mode", "\x1B$B\x46\x7C\x1B.A\x4B\x5C", "\x93\xFA\x96\x7B"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(JisTextToSjis(Case.Jis), Case.Sjis);
    }
}

TEST(EucTextToSjis, ConvertsPairsAndKatakanaAndKeepsALoneLeadByte) {
    EXPECT_EQ(EucTextToSjis("a\xC6\xFC\xCB\xDC\r\n"), "a\x93\xFA\x96\x7B\r\n");
    // The prefix goes before a katakana byte, while 0x80 and 0xFF, which start no pair, pass
    // through.
    EXPECT_EQ(EucTextToSjis("\x8E\xB1\x80\xFF"), "\xB1\x80\xFF"); // half-width katakana
    EXPECT_EQ(EucTextToSjis("a\xC6"), "a\xC6");                   // lone lead byte at the end
    EXPECT_EQ(EucTextToSjis("a\x8E"), "a\x8E");
    // The explicit length is needed because the literal starts with a NUL, which would otherwise
    // end the string at once.
    EXPECT_EQ(EucTextToSjis(std::string("\0\xC6\xFC", 3)), std::string("\0\x93\xFA", 3));
}

} // namespace
