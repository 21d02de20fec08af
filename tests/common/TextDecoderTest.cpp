/*
 * Tests the UTF-8 scanning helpers and TTextDecoder, which turns a file read in blocks into
 * Shift_JIS text. ScanUtf8, IsCutUtf8Sequence and FindNonAscii are checked on single strings, some
 * of which cross the seams of the scan's word steps. The decoder tests feed blocks in order
 * through Decoded, as a reader would. The first block, or a read-ahead given to Decide, settles
 * whether the file reads as UTF-8. Later blocks are converted in place until a line that is not
 * valid UTF-8 switches the rest of the file to passing bytes through.
 */
#include "common/TextDecoder.h"

#include "common/CodePage.h"
#include "common/Utf8Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Valid is the length of the longest well-formed prefix, and NonAscii tells whether that prefix
// holds a byte above 0x7F. Overlong forms, encoded surrogates, code points past U+10FFFF and cut
// sequences all stop the scan. For the Munich row that is 'M', one two-byte sequence and "nchen ",
// 1 + 2 + 6 = 9, and then the Latin-1 byte.
TEST(Utf8Text, ScanStopsAtTheFirstSequenceThatIsNotWellFormed) {
    const struct {
        std::string Text;
        std::size_t Valid;
        bool NonAscii;
    } Cases[] = {
        {"", 0, false},
        {"plain ASCII text, longer than a word\r\n", 38, false},
        {"a\0b"s, 3, false},
        {"Telef\xC3\xB3nica", 11, true},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 6, true}, // 日本
        {"x\xF0\x9F\x98\x80y", 6, true},       // four bytes
        {"M\xC3\xBCnchen \xFCx", 9, true},     // then a Latin-1 byte
        {"abcdefgh\x80", 8, false},            // a lone continuation byte
        {"\xC0\xAF", 0, false},                // overlong
        {"\xE0\x80\xAF", 0, false},            // overlong, three bytes
        {"ok\xED\xA0\x80", 2, false},          // encoded surrogate
        {"\xF4\x90\x80\x80", 0, false},        // beyond U+10FFFF
        {"\xC3", 0, false},                    // cut by the end
        {"\x82\xA0\x82\xA2", 0, false},        // Shift_JIS あい
        {"\xC3\xBD\xC3\xBD", 4, true},         // Shift_JIS ﾃｽﾃｽ is UTF-8 too
        {"abcdefg\xC3\xA9"
         "abcdefgh\xC3",
         17, true}, // seams of the word steps
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text));
        const TUtf8Scan Scan = ScanUtf8(C.Text);
        EXPECT_EQ(Scan.Valid, C.Valid);
        EXPECT_EQ(Scan.NonAscii, C.NonAscii);
    }
}

// The rest counts as cut only if it is a proper prefix of some well-formed sequence. A complete
// sequence, a byte that cannot begin one, or a second byte that rules out every completion all
// give false.
TEST(Utf8Text, ACutSequenceIsTheStartOfAWellFormedOne) {
    const struct {
        std::string Rest;
        bool Cut;
    } Cases[] = {
        {"", false},
        {"\xC3", true},
        {"\xE6\x97", true},
        {"\xF0\x9F\x98", true},
        {"\xE6\x97\xA5", false}, // whole: not cut
        {"\xE6x", false},
        {"\xE0\x80", false}, // overlong from its second byte
        {"\x80", false},
        {"\xFF", false},
        {"\xED\xA0", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Rest));
        EXPECT_EQ(IsCutUtf8Sequence(C.Rest), C.Cut);
    }
}

// FindNonAscii gives the index of the first byte above 0x7F at or after From, or the text's size
// when there is none. A From past the end also gives the size.
TEST(Utf8Text, FindNonAsciiPassesOverAsciiFromWhereItStarts) {
    const struct {
        std::string Text;
        std::size_t From, Found;
    } Cases[] = {
        {"", 0, 0},
        {"abc", 0, 3},
        {"abcdefghij\x80", 0, 10},
        {"\x80"
         "abc",
         1, 4},
        {"\xC3\xA9\xC3\xA9", 2, 2},
        {"abcdefghabcdefg\xC3", 3, 15},
        {"abc", 5, 3},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text) + " from " + std::to_string(C.From));
        EXPECT_EQ(FindNonAscii(C.Text, C.From), C.Found);
    }
}

// What a file reads as when its blocks are given to the decoder one after another.
std::string Decoded(const std::vector<std::string>& Blocks, bool* ReadsUtf8 = nullptr) {
    TTextDecoder Decoder;
    std::string All;
    // Block is taken by value because ToSjis rewrites it in place.
    for (std::string Block : Blocks) {
        Decoder.ToSjis(Block);
        All += Block;
    }
    if (ReadsUtf8)
        *ReadsUtf8 = Decoder.ReadsUtf8();
    return All;
}

// A byte order mark at the start of the first block is dropped, and it makes the file UTF-8 even
// with no other non-ASCII text. A mark anywhere else becomes "?", as does each character CP932
// lacks, whatever its length. An invalid line turns ReadsUtf8 false: lines before it in its block
// are still converted, while it and everything after pass unchanged.
TEST(TTextDecoder, TheFirstBlockDecidesHowTheFileReads) {
    const std::string Nihon = "\xE6\x97\xA5\xE6\x9C\xAC"; // 日本 in UTF-8
    const std::string SjisNihon = "\x93\xFA\x96\x7B";
    const std::string Bom(Utf8Bom);
    const struct {
        const char* Name;
        std::vector<std::string> Blocks;
        std::string Expected;
        bool Utf8;
    } Cases[] = {
        {"ASCII reads as it is", {"a 10.0.0.1\r\n", "b\n"}, "a 10.0.0.1\r\nb\n", false},
        {"Shift_JIS reads as it is",
         {SjisNihon + "\r\n", Nihon + "\r\n"},
         SjisNihon + "\r\n" + Nihon + "\r\n",
         false},
        {"UTF-8 is converted",
         {Nihon + "\r\n", "x\n", Nihon},
         SjisNihon + "\r\nx\n" + SjisNihon,
         true},
        {"an ASCII first block decides for Shift_JIS",
         {"x\n", Nihon + "\n"},
         "x\n" + Nihon + "\n",
         false},
        {"the mark is dropped once, later it is text", {Bom + "a\n", Bom + "b\n"}, "a\n?b\n", true},
        {"the mark alone makes a UTF-8 file", {Bom + "a\n", Nihon}, "a\n" + SjisNihon, true},
        {"a mark in the middle is text", {"a\n" + Bom}, "a\n?", true},
        {"ASCII between the characters stays as it is",
         {"C:\\" + Nihon + "~x\t" + Nihon + Nihon + "\\\n"},
         "C:\\" + SjisNihon + "~x\t" + SjisNihon + SjisNihon + "\\\n",
         true},
        {"characters CP932 lacks become one ? each",
         {"Telef\xC3\xB3nica, \xC5\x81\xC3\xB3"
          "d\xC5\xBA \xF0\x9F\x98\x80\n"},
         "Telef?nica, ??d? ?\n",
         true},
        {"an invalid line falls back with what follows, earlier lines converted",
         {Nihon + "\r\n", Nihon + "\r\n" + SjisNihon + "\r\n" + Nihon + "\n", Nihon + "\n"},
         SjisNihon + "\r\n" + SjisNihon + "\r\n" + SjisNihon + "\r\n" + Nihon + "\n" + Nihon + "\n",
         false},
        {"a first block with an invalid line reads as it is",
         {Nihon + "\n" + SjisNihon + "\n", Nihon + "\n"},
         Nihon + "\n" + SjisNihon + "\n" + Nihon + "\n",
         false},
        {"a later invalid block keeps its bytes and the rest reads as Shift_JIS",
         {Nihon + "\n", "a\n" + SjisNihon + "\rb" + Nihon + "\n", Nihon + "\n"},
         SjisNihon + "\na\n" + SjisNihon + "\rb" + Nihon + "\n" + Nihon + "\n",
         false},
        {"Shift_JIS that looks like UTF-8 in its first block only",
         {"\xC3\xBD\n", SjisNihon + "\n"},
         "?\n" + SjisNihon + "\n", // ý has no CP932 form
         false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        bool Utf8 = false;
        EXPECT_EQ(Decoded(C.Blocks, &Utf8), C.Expected);
        EXPECT_EQ(Utf8, C.Utf8);
    }
}

TEST(TTextDecoder, ADecisionOnAReadAheadLeavesTheLinesToConvertOneByOne) {
    const std::string Nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string Text = "1.2.3.4," + Nihon + "\r\n5.6.7.8\r\n";
    TTextDecoder Decoder;
    Decoder.Decide(std::string_view(Text).substr(0, 10)); // ends inside 日
    EXPECT_TRUE(Decoder.ReadsUtf8());
    std::string First = std::string(Utf8Bom) + "1.2.3.4," + Nihon;
    std::string Second = "5.6.7.8";
    Decoder.ToSjis(First);
    Decoder.ToSjis(Second);
    EXPECT_EQ(First, "1.2.3.4," + Sjis("日本"));
    EXPECT_EQ(Second, "5.6.7.8");

    const struct {
        std::string FirstBlock;
        bool Utf8;
    } Cases[] = {
        {"M\xFCnchen\r\n", false}, // Latin-1
        {"M\xC3\xBCnchen\r\nZ\xFCrich", false},
        {"1.2.3.4\r\n", false},
        {std::string(Utf8Bom) + "1.2.3.4\r\n", true},
        {"x\xE6\x97", true}, // cut by the read-ahead
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.FirstBlock));
        TTextDecoder Other;
        // Any invalid byte in the read-ahead decides against UTF-8, even after a valid line. ASCII
        // alone decides against it, and a mark alone decides for it.
        Other.Decide(C.FirstBlock);
        EXPECT_EQ(Other.ReadsUtf8(), C.Utf8);
    }
}

} // namespace
