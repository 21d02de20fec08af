/*
 * Exercises the regular-expression wrapper over Shift_JIS text. Positions and lengths are byte
 * offsets, although matching steps by character: two bytes for a double-byte character, one for
 * half-width katakana or an invalid byte. The tests cover case folding, which includes full-width
 * letters, and empty matches. They check that the byte-level address scan agrees with the pattern
 * and that the CannotMatch pre-check never refuses a text that matches. They also cover error
 * messages that echo the pattern and one compiled pattern serving many TRegExpSubject texts.
 */
#include "tavrine/TRegExp.h"

#include "common/CodePage.h"
#include "tavrine/AddressRules.h"
#include "tavrine/AddressScan.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace tavrine;

namespace {

// A match as a byte offset and byte length, compared member by member.
struct Hit {
    int Position;
    int Length;
    bool operator==(const Hit&) const = default;
};

// Defaults to all matches, case ignored. Hits come back in the list's order, and each item's Value
// is checked against the bytes it claims to cover.
std::vector<Hit> Hits(std::string_view Text, std::string_view Pattern,
                      unsigned Flags = reGlobal | reIgnoreCase) {
    std::vector<Hit> Result;
    const TRegExpList List = RegExpSearch(Text, Pattern, Flags);
    for (int i = 0; i < List.Count(); ++i) {
        const TRegExpItem& Item = List[i];
        // The value is always the bytes at the reported place.
        EXPECT_EQ(Item.Value, Text.substr(Item.Position, Item.Length));
        Result.push_back({Item.Position, Item.Length});
    }
    return Result;
}

// Returns the ERegExpError message, or "no error" when the search succeeds; any other exception
// propagates.
std::string ErrorOf(std::string_view Text, std::string_view Pattern) {
    try {
        RegExpSearch(Text, Pattern);
    } catch (const ERegExpError& E) {
        return E.what();
    }
    return "no error";
}

const std::string Address(AddressPattern); // the fixed pattern of the extraction run

struct MatchCase {
    const char* Name;
    std::string Text;
    std::string Pattern;
    std::vector<Hit> Expected;
};

const std::vector<MatchCase> MatchCases = {
    {"two addresses left to right",
     "from 192.0.2.1 via 198.51.100.25",
     Address,
     {{5, 9}, {19, 13}}},
    {"double-byte character counts two bytes", Sjis("あ 192.0.2.1"), Address, {{3, 9}}},
    {"half-width katakana counts one byte", Sjis("ｱ 192.0.2.1"), Address, {{2, 9}}},
    {"double-byte pattern", Sjis("メール日本語"), Sjis("日本"), {{6, 4}}},
    {"month in upper case", "15 MAR 2004", "[0-9]+ (Jan|Feb|Mar) [0-9]+", {{0, 11}}},
    {"month in lower case", "15 mar 2004", "[0-9]+ (Jan|Feb|Mar) [0-9]+", {{0, 11}}},
    {"full-width letters fold case", Sjis("ＡＢＣ"), Sjis("ａｂｃ"), {{0, 6}}},
    {"multi-line anchors", "a\nb\r\nb", "^b$", {{2, 1}, {5, 1}}},
    {"empty matches step one character", "axb", "x*", {{0, 0}, {1, 1}, {2, 0}, {3, 0}}},
    {"empty matches never split a double-byte character",
     Sjis("あい"),
     "",
     {{0, 0}, {2, 0}, {4, 0}}},
    {"empty match at the end of a line of double-byte characters",
     Sjis("あx"),
     "x*",
     {{0, 0}, {2, 1}, {3, 0}}},
    {"optional double-byte character over ASCII text", "xy", Sjis("xあ?y"), {{0, 2}}},
    {"\\u escape over ASCII text", "A", "\\u0041", {{0, 1}}},
    {"\\u escape of a double-byte character", Sjis("xあ"), "\\u3042", {{1, 2}}},
    {"\\u escape above 0xFF over ASCII text finds nothing", "abc", "\\u0100", {}},
    {"unset back reference matches empty", "ab", "(x)?\\1b", {{1, 1}}},
    {"empty class matches nothing", "ab", "a[]", {}},
    {"negated empty class matches anything", Sjis("aあ"), "a[^]", {{0, 3}}},
    {"pair that names no character", "\x85\x40 1.2.3.4", Address, {{3, 7}}},
    {"lead byte before a digit",
     "\x82"
     "1.2.3.4",
     Address,
     {{1, 7}}},
    {"lone lead byte at the end", "1.2.3.4 \x82", "[^ ]+$", {{8, 1}}},
    {"undefined single byte", "\xA0\xFF 5.6.7.8", Address, {{3, 7}}},
    {"NUL byte inside the text", std::string("a\0 1.2.3.4", 10), Address, {{3, 7}}},
    {"no match", "nothing here", Address, {}},
};

TEST(TRegExp, MatchesAreLeftmostNonOverlappingByteRanges) {
    for (const MatchCase& C : MatchCases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Hits(C.Text, C.Pattern), C.Expected);
    }
}

// Byte-level scan, with no regular-expression engine involved.
std::vector<Hit> ScannedAddresses(std::string_view Text) {
    std::vector<Hit> Found;
    ForEachAddress(Text, [&](std::size_t P, std::size_t L) {
        Found.push_back({static_cast<int>(P), static_cast<int>(L)});
    });
    return Found;
}

// The address pattern through the engine, over the characters of the text.
std::vector<Hit> PatternAddresses(std::string_view Text) {
    // Compiled once and shared by every call.
    static TRegExp Pattern(Address);
    TRegExpSubject Subject(Text);
    std::vector<Hit> Found;
    Pattern.ForEachMatch(Subject, [&](std::size_t P, std::size_t L) {
        Found.push_back({static_cast<int>(P), static_cast<int>(L)});
    });
    return Found;
}

TEST(TRegExp, AddressScanFollowsThePattern) {
    struct TCase {
        std::string Text;
        std::vector<Hit> Expected;
    };
    std::vector<TCase> Cases = {
        // Where a chain of groups breaks, the next match starts at the next digit run.
        {"1.2.3.4.5.6.7.8", {{0, 7}, {8, 7}}},
        {"1.2.3.x.5.6.7.8", {{8, 7}}},
        {"12.34.56", {}},
        {"1..2.3.4.5", {{3, 7}}},
        {".1.2.3.4.", {{1, 7}}},
        {"a1.2.3.4b", {{1, 7}}},
        {"1.2.3.45.6.7.8.9", {{0, 8}, {9, 7}}},
        {"99999999999.0.0.0", {{0, 17}}},
        {"1.2.3.4.", {{0, 7}}},
        {"1.2.3.", {}},
    };
    // Every Shift_JIS case above that uses the address pattern is also run through both routes.
    for (const MatchCase& C : MatchCases)
        if (C.Pattern == Address)
            Cases.push_back({C.Text, C.Expected});
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text));
        EXPECT_EQ(PatternAddresses(C.Text), C.Expected);
        EXPECT_EQ(ScannedAddresses(C.Text), C.Expected);
    }
}

// The text length is taken from the seed before its update, 0 to 39 bytes. The seed is advanced
// once more after each text so the next length differs. The first mismatch stops the test and
// prints the text.
TEST(TRegExp, AddressScanFollowsThePatternOverRandomBytes) {
    // Any byte mix, valid Shift_JIS or not: digits and dots are never part of a
    // double-byte character, so the scan over bytes finds what the pattern finds over
    // characters.
    const char Alphabet[] = {'1',    '2',    '.',    '.',    ' ',    'a',    '\x81', '\x82', '\x9F',
                             '\xE0', '\xFC', '\x40', '\x7F', '\xA0', '\xB1', '\xFD', '\0',   '9'};
    uint32_t Seed = 12345;
    for (int Round = 0; Round < 20000; ++Round) {
        std::string Text;
        const int Length = static_cast<int>(Seed % 40);
        for (int i = 0; i < Length; ++i) {
            Seed = Seed * 1103515245u + 12345u;
            Text += Alphabet[(Seed >> 16) % sizeof Alphabet];
        }
        Seed = Seed * 1103515245u + 12345u;
        ASSERT_EQ(ScannedAddresses(Text), PatternAddresses(Text)) << testing::PrintToString(Text);
    }
}

TEST(TRegExp, PassesOverOnlyTextsThatCannotMatch) {
    // The pre-check must never turn away a text that has a match. The single-match
    // search goes straight to the engine and is the reference.
    const struct {
        std::string Pattern;
        bool IgnoreCase;
    } Patterns[] = {
        {"^Received: from", true},
        {"[0-9]+ (Jan|Feb|Mar) [0-9]{4}", true},
        {"abc", true},
        {"kilo", true},
        {"sky", true},
        {"(?-i)Abc", true},
        {"(?i)xyz", false},
        {"x(?=y)", true},
        {"a\\Kb", true},
        {"(?<=z)q", true},
        {"q*", true},
        {Sjis("日本|abc"), true},
        {"\\u212Aelvin", true},
        {"[^a]b", true},
    };
    const std::string Alphabet[] = {
        "a",        "A",    "b",        "B",        "c",        "k",       "K", "s",
        "S",        "y",    "x",        "X",        "z",        "q",       "i", "l",
        "o",        "R",    "e",        "v",        "d",        ":",       " ", "f",
        "r",        "m",    "1",        "9",        ".",        "J",       "n", Sjis("日"),
        Sjis("本"), "\xB1", "\x83\x5C", "\x88\x6B", "\x88\x73", "\x82\x61"};
    uint32_t Seed = 99;
    // Each call advances the seed and yields its upper bits.
    const auto Next = [&Seed] { return (Seed = Seed * 1103515245u + 12345u) >> 16; };
    int Rejected = 0;
    for (const auto& P : Patterns) {
        SCOPED_TRACE(P.Pattern);
        TRegExp R(P.Pattern, P.IgnoreCase);
        for (int Round = 0; Round < 3000; ++Round) {
            std::string Text;
            for (int Length = static_cast<int>(Next() % 24); Length > 0; --Length)
                Text += Alphabet[Next() % std::size(Alphabet)];
            if (Round % 7 == 0)
                Text = "Received: from 10 Jan 2004 abc kilo SKY xyz " + Text;
            if (!R.CannotMatch(Text))
                continue;
            ++Rejected;
            ASSERT_EQ(R.Search(Text, false).Count(), 0) << testing::PrintToString(Text);
        }
    }
    // Out of 14 patterns times 3000 texts, that is 42000, more than 10000 must be turned away.
    EXPECT_GT(Rejected, 10000); // the check does turn texts away
    TRegExp Date("[0-9]+ (Jan|Feb) [0-9]{4}");
    EXPECT_TRUE(Date.CannotMatch(Sjis("日本語の本文です、数字なし")));
    EXPECT_FALSE(Date.CannotMatch("on 15 Jan 2004"));
}

// Without reGlobal only the first match comes back. Without reIgnoreCase the "A"s are passed over,
// so the lowercase "a" at 2 is found.
TEST(TRegExp, FlagsSelectFirstMatchAndLetterCase) {
    EXPECT_EQ(Hits("A a A", "a", reIgnoreCase), (std::vector<Hit>{{0, 1}}));
    EXPECT_EQ(Hits("A a A", "a", reGlobal), (std::vector<Hit>{{2, 1}}));
    EXPECT_EQ(Hits("A a A", "a", 0), (std::vector<Hit>{{2, 1}}));
}

// The message is a fixed Shift_JIS prefix followed by the pattern as given, Shift_JIS patterns
// included. A bad pattern already throws in the constructor.
TEST(TRegExp, BadPatternNamesThePattern) {
    const std::string Pattern = "Received: (from";
    EXPECT_EQ(ErrorOf("Received: from", Pattern), Sjis("検索条件：") + Pattern);
    const std::string Japanese = Sjis("受信(");
    EXPECT_EQ(ErrorOf("x", Japanese), Sjis("検索条件：") + Japanese);
    EXPECT_THROW(TRegExp("[a-"), ERegExpError);
}

// The echo is counted in characters. "(" plus 59 x is 60 characters and is shown whole; one more x
// cuts it to 60 plus "...". In the third case "(" + あ + 58 x is 60 characters but 61 bytes, and
// the cut falls before い.
TEST(TRegExp, ALongPatternIsEchoedOnlyInPart) {
    const struct {
        const char* Name;
        std::string Pattern;
        std::string Echo;
    } Cases[] = {
        {"sixty characters, whole", "(" + std::string(59, 'x'), "(" + std::string(59, 'x')},
        {"one more, cut", "(" + std::string(60, 'x'), "(" + std::string(59, 'x') + "..."},
        {"double-byte characters, cut between them",
         "(" + Sjis("あ") + std::string(58, 'x') + Sjis("いう"),
         "(" + Sjis("あ") + std::string(58, 'x') + "..."},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ErrorOf("x", Case.Pattern), Sjis("検索条件：") + Case.Echo);
    }
}

// Over 40 "a"s and "!", "(a+)+$" backtracks without end. The search must give up with the
// too-complex message within 20 seconds, with a leading double-byte character or without one.
TEST(TRegExp, PathologicalPatternEndsWithAnErrorQuickly) {
    const std::string Line = std::string(40, 'a') + "!";
    for (const std::string& Text : {Line, Sjis("あ") + Line}) {
        const auto Start = std::chrono::steady_clock::now();
        // Its syntax is fine: the user is told it is too complex instead.
        EXPECT_EQ(ErrorOf(Text, "(a+)+$"),
                  Sjis("検索条件が複雑すぎて、検索を終えられません：") + "(a+)+$");
        EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20));
    }
    // A long line with many backtracking points is no error in itself.
    EXPECT_EQ(Hits(std::string(200000, 'a') + "c", "(a|b)*c"), (std::vector<Hit>{{0, 200001}}));
}

TEST(TRegExp, OneCompiledPatternServesManyTexts) {
    TRegExp R(Address);
    // One subject is reassigned for each line, and offsets are bytes into that line.
    TRegExpSubject Subject;
    const std::string Lines[] = {Sjis("日本 10.0.0.1"), "plain 10.0.0.2", Sjis("ｶﾅ10.0.0.3")};
    std::vector<std::string> Found;
    for (const std::string& Line : Lines) {
        Subject.Assign(Line);
        R.ForEachMatch(
            Subject, [&](std::size_t P, std::size_t L) { Found.emplace_back(Line.substr(P, L)); });
    }
    EXPECT_EQ(Found, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    const std::string Two = Sjis("あ 1.1.1.1 い 2.2.2.2");
    Subject.Assign(Two);
    std::size_t P = 0, L = 0;
    ASSERT_TRUE(R.LastMatch(Subject, P, L));
    // Before the second address lie あ (2) + space + 7 + space + い (2) + space = 14 bytes.
    EXPECT_EQ(P, 14u);
    EXPECT_EQ(L, 7u);
    EXPECT_TRUE(R.Matches(Subject));
    const std::string None = Sjis("なし");
    Subject.Assign(None);
    EXPECT_FALSE(R.Matches(Subject));
}

// ASCII text is matched in place: Matched and Sjis point at the same bytes. Japanese text is
// matched in another form, three bytes per character against two in Shift_JIS, so SjisOffset maps
// 3 to 2 and 6 to 4.
TEST(RegExpSubject, AsciiTextIsMatchedAsItIs) {
    TRegExpSubject S("plain text");
    EXPECT_TRUE(S.IsAscii());
    EXPECT_EQ(S.Matched().data(), S.Sjis().data());
    const std::string Japanese = Sjis("日本");
    S.Assign(Japanese);
    EXPECT_FALSE(S.IsAscii());
    EXPECT_EQ(S.Matched(), "日本");
    EXPECT_EQ(S.SjisOffset(3), 2u);
    EXPECT_EQ(S.SjisOffset(6), 4u);
    EXPECT_EQ(S.SjisOffset(0), 0u);
}

} // namespace
