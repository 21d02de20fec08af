// Replies in UTF-8 beside the Japanese encodings: UTF-8 text is brought to Shift_JIS, while
// every JIS, EUC-JP and Shift_JIS form of the real replies converts as it did before UTF-8
// was recognised.
#include "common/CodePage.h"
#include "quellar/lookup/jconvert.h"
#include "tests/support/FileBytes.h"
#include "tests/support/IconvOracle.h"
#include "tests/support/WhoisFixtures.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quellar;
using namespace std::string_literals;

namespace {

// The conversion as it was before UTF-8 replies were recognised.
std::string FormerConversion(std::string_view Text) {
    switch (DetectCode(Text)) {
    case jcJisB:
    case jcJisAt:
        return JisTextToSjis(Text);
    case jcEuc:
        return EucTextToSjis(Text);
    default:
        return std::string(Text);
    }
}

bool HasNonAscii(const std::string& Text) {
    for (const char C : Text)
        if (static_cast<unsigned char>(C) > 0x7F)
            return true;
    return false;
}

std::vector<std::filesystem::path> ReplyFiles(const std::filesystem::path& Folder) {
    std::vector<std::filesystem::path> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.path().extension() == ".txt")
            Files.push_back(Entry.path());
    std::sort(Files.begin(), Files.end());
    return Files;
}

struct TFormCount {
    int Files = 0, Japanese = 0, Sjis = 0, Euc = 0, Jis = 0;
};

// Every reply of Folder, and the Shift_JIS, EUC-JP and JIS forms of those kept in UTF-8
// with Japanese text, converts as before; the UTF-8 original itself becomes Shift_JIS.
TFormCount CheckFolder(const std::filesystem::path& Folder) {
    TFormCount Count;
    for (const auto& File : ReplyFiles(Folder)) {
        SCOPED_TRACE(File.filename().string());
        const std::string Bytes = ReadBytes(File.string());
        ++Count.Files;
        std::string Utf32, Sjis;
        if (!HasNonAscii(Bytes) || !Iconv("UTF-8", "UTF-32LE", Bytes, Utf32)) {
            EXPECT_EQ(JisToSjis(Bytes), FormerConversion(Bytes));
            if (Bytes.find("\x1B$B") != std::string::npos) {
                EXPECT_EQ(JisToSjis(Bytes), Convert(Bytes, "ISO-2022-JP", "CP932"));
            }
            continue;
        }
        if (!Iconv("UTF-8", "CP932", Bytes, Sjis)) {
            // Letters code page 932 lacks: the reply goes the UTF-8 way all the same.
            EXPECT_NE(JisToSjis(Bytes), FormerConversion(Bytes));
            EXPECT_EQ(JisToSjis(Bytes), Utf8ToSjis(Bytes));
            continue;
        }
        ++Count.Japanese;
        EXPECT_EQ(JisToSjis(Bytes), Sjis) << "the UTF-8 original";
        const struct {
            const char* Charset;
            int TFormCount::*Counter;
        } Forms[] = {{"CP932", &TFormCount::Sjis},
                     {"EUC-JP", &TFormCount::Euc},
                     {"ISO-2022-JP", &TFormCount::Jis}};
        for (const auto& Form : Forms) {
            SCOPED_TRACE(Form.Charset);
            std::string Encoded;
            if (!Iconv("UTF-8", Form.Charset, Bytes, Encoded))
                continue; // a character this encoding lacks
            ++(Count.*Form.Counter);
            EXPECT_EQ(JisToSjis(Encoded), FormerConversion(Encoded));
            EXPECT_EQ(JisToSjis(Encoded), Sjis);
        }
    }
    return Count;
}

TEST(ReplyEncoding, JapaneseRegistryRepliesConvertAsBefore) {
    const TFormCount Count = CheckFolder(std::string(FIXTURES_DIR) + "/whois");
    EXPECT_GE(Count.Files, 20);
    EXPECT_GE(Count.Japanese, 3);
    EXPECT_EQ(Count.Sjis, Count.Japanese);
    EXPECT_GE(Count.Euc, 1);
    EXPECT_GE(Count.Jis, 1);
}

// The team's whole collection lies beside the repository, where the build has it.
TEST(ReplyEncoding, TheSharedCollectionConvertsAsBefore) {
    const std::filesystem::path Shared = SHARED_WHOIS_DIR;
    if (!std::filesystem::is_directory(Shared))
        GTEST_SKIP() << "no " << Shared;
    const TFormCount Count = CheckFolder(Shared);
    EXPECT_GE(Count.Files, 40);
    EXPECT_GE(Count.Japanese, 4);
    EXPECT_EQ(Count.Sjis, Count.Japanese);
}

TEST(ReplyEncoding, Utf8RepliesBecomeShiftJis) {
    const struct {
        const char* Name;
        std::string Reply;
        std::string Expected;
    } Cases[] = {
        {"accented Latin letters, one ? each", "descr: Telef\xC3\xB3nica M\xC3\xBCnchen\n",
         "descr: Telef?nica M?nchen\n"},
        {"Polish",
         "address: \xC5\x81\xC3\xB3"
         "d\xC5\xBA\r\n",
         "address: ??d?\r\n"},
        {"outside the plane", "x \xF0\x9F\x98\x80 y", "x ? y"},
        {"Cyrillic and Greek are in code page 932",
         "descr: \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xCE\xA9\n",
         "descr: \x84\x4D\x84\x80\x84\x83\x84\x7B\x84\x72\x84\x70 \x83\xB6\n"},
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB1", "\x93\xFA\x96\x7B\xB1"},
        {"a no-break space alone",
         "a\xC2\xA0"
         "b",
         "a?b"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(JisToSjis(C.Reply), C.Expected);
    }
}

// Latin-1 letters such as 0xFC once stayed as Shift_JIS lead bytes that took the next
// letter with them ("M\xFCller" shown as "M" and one character for "\xFCl").
TEST(ReplyEncoding, RepliesInNoJapaneseEncodingNorUtf8AreReadAsWindows1252) {
    const struct {
        const char* Name;
        std::string Reply;
        std::string Expected;
    } Cases[] = {
        {"a pair of a lead byte and a letter that names nothing", "descr: M\xFCller\n",
         "descr: M?ller\n"},
        {"pairs of the user-defined area",
         "descr: Telef\xF3nica, Espa\xF1"
         "a\n",
         "descr: Telef?nica, Espa?a\n"},
        {"Latin-1 beside UTF-8",
         "owner: Pe\xF1"
         "a Pobre \xC3\xA9\n",
         "owner: Pe?a Pobre ??\n"},
        // alone, 0xA1 to 0xDF are half-width katakana
        {"signs code page 932 has beside a letter it lacks", "\xD7 \xB1 \xA7\xB4 M\xFCller\n",
         "\x81\x7E \x81\x7D \x81\x98\x81\x4C M?ller\n"},
        {"Windows-1252's own row, an undefined byte included", "\x93q\x94 \x85 \x81 \x80\n",
         "\x81\x67q\x81\x68 \x81\x63 ? ?\n"},
        {"0xFF at the end, beyond the binary check", "\xC3\xA9\xFF", "???"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_FALSE(IsCp932Text(C.Reply));
        EXPECT_EQ(JisToSjis(C.Reply), C.Expected);
    }
}

TEST(ReplyEncoding, BinaryAndCodePage932RepliesStayAsReceived) {
    const std::string Cases[] = {
        "\x01 binary \xC3\xA9",       // binary first: never converted
        "\x93\xFA\x96\x7B",           // Shift_JIS
        "\xFF\xC3\xA9 x",             // 0xFF: binary
        "x \xE9",                     // a lead byte at the end: a character cut off
        "descr: \xB1\xB2 \x87\x40\n", // half-width katakana and an NEC sign
        "\xED\x40\xFA\x40",           // the NEC and IBM rows
    };
    for (const std::string& Reply : Cases) {
        SCOPED_TRACE(testing::PrintToString(Reply));
        EXPECT_EQ(JisToSjis(Reply), Reply);
    }
}

// A NUL ended the text for every reader after it: the rest of the reply was lost.
TEST(ReplyEncoding, ANulBecomesABlankAndTheRestIsKept) {
    const struct {
        std::string Reply;
        std::string Expected;
    } Cases[] = {
        {"netname: X\0\ncountry: DE\n"s, "netname: X \ncountry: DE\n"},
        {"\0\0descr: \xC3\xA9t\xC3\xA9\n"s, "  descr: ?t?\n"}, // UTF-8 all the same
        {"\x1B$B$3$s\x1B(B\0x"s, "\x82\xB1\x82\xF1 x"},        // JIS all the same
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Reply));
        EXPECT_EQ(JisToSjis(C.Reply), C.Expected);
    }
}

TEST(ReplyEncoding, WellFormedEucJpIsStillConverted) {
    const struct {
        std::string Euc;
        bool WellFormed;
        std::string Sjis;
    } Cases[] = {
        {"\xC6\xFC\xCB\xDC\n", true, "\x93\xFA\x96\x7B\n"},         // 日本
        {"\xF0\xA1\x8E\xB1\xA4\xA2", true, "\xE8\x9F\xB1\x82\xA0"}, // a kanji, ｱ and あ
        {"\xF0\xA1\x8F\xB0\xA1", true, FormerConversion("\xF0\xA1\x8F\xB0\xA1")},
        // neither EUC-JP after all nor code page 932: Windows-1252
        {"\xF0\xA1\x8E\x41", false, "???A"},   // no katakana after 0x8E
        {"\xF0\xA1\xB0", false, "??\x81\x8B"}, // cut at the end
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Euc));
        EXPECT_EQ(IsEucText(C.Euc), C.WellFormed);
        EXPECT_EQ(JisToSjis(C.Euc), C.Sjis);
    }
}

} // namespace
