/*
 * Exercises the Shift_JIS-aware string helpers of LibStr through table-driven gtest cases. Each
 * row gives an input, its arguments and the expected result, and a loop feeds every row to the
 * function under SCOPED_TRACE so that a failure names its input. The byte constants pair a lead
 * byte with a trail byte that is also a meaningful ASCII byte. Each case with them checks that a
 * function walks by whole characters and never takes a trail byte as a character of its own.
 * Positions and counts are one-based, and out-of-range values are expected to clip rather than
 * fail. The tokenizer tests drive one TTokenizer through the Walk helper, because its results
 * depend on state kept between calls.
 */
#include "common/LibStr.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

// Shift_JIS characters whose trail byte is also a meaningful ASCII byte.
const std::string A = "\x82\xA0";    // あ
const std::string Ah = "\x83\x41";   // ア, trail byte 'A'
const std::string So = "\x83\x5C";   // ソ, trail byte '\'
const std::string Wide = "\x81\x40"; // full-width blank, trail byte '@'
const std::string Dash = "\x81\x7C"; // －, trail byte '|'
// The tests expect such a byte at the end of a string to count as one character of one byte.
const std::string Lead = "\x82";     // a lead byte with nothing behind it

// A lead byte always takes the next byte with it, whatever that byte is. So A+A+"x" is 2 + 1 = 3
// characters, "1234567"+A+"12345678" is 7 + 1 + 8 = 16, and nine 0x82 bytes make four pairs plus
// one lone byte, giving 5.
TEST(JLengthTest, CountsCharactersByTheLeadByteRule) {
    const struct {
        std::string S;
        int Expected;
    } Cases[] = {
        {"", 0},
        {"abc", 3},
        {A + A + "x", 3},
        {"ab" + Lead, 3},
        {Lead, 1},
        {A + Lead, 2},
        {Ah + "A", 2},
        {"a\0b"s, 3},
        {"\x82\0"s + "x", 2}, // a NUL trail byte is still part of the pair
        {"\x80\xA0\xB1\xDF\xFD\xFE\xFF", 7},
        // Long enough for runs of eight single bytes to be counted at once.
        {std::string(20, 'a') + A + "x", 22},
        {"1234567" + A + "12345678", 16},
        {"12345678" + Lead, 9},
        {A + "12345678901234567", 18},
        {std::string(9, '\x82'), 5},
    };
    for (const auto& C : Cases) {
        // PrintToString escapes the bytes, so a failing row shows its input even when it holds
        // NULs or high bytes.
        SCOPED_TRACE(testing::PrintToString(C.S));
        EXPECT_EQ(JLength(C.S), C.Expected);
    }
}

// JBytePos gives the one-based byte offset where the Nth character starts. N below 1 clips to the
// first character, and N past the end gives one past the last byte. In A+"b"+A the characters sit
// at bytes 1-2, 3 and 4-5, so N=2 gives 3, N=3 gives 4, and N of 4 or more gives 6.
TEST(JBytePosTest, FindsTheStartOfTheNthCharacterAndClips) {
    const struct {
        std::string S;
        int N, Expected;
    } Cases[] = {
        {"", 1, 1},          {"", 5, 1},          {"abc", 0, 1},       {"abc", -3, 1},
        {"abc", 3, 3},       {"abc", 4, 4},       {"abc", 100, 4},     {A + "b" + A, 2, 3},
        {A + "b" + A, 3, 4}, {A + "b" + A, 4, 6}, {A + "b" + A, 9, 6}, {Ah + "x", 2, 3},
        {"a" + Lead, 2, 2},  {"a" + Lead, 3, 4}, // behind a lone lead byte: length + 2
        {"a" + Lead, 10, 4},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " N=" + std::to_string(C.N));
        EXPECT_EQ(JBytePos(C.S, C.N), C.Expected);
    }
}

// P is a byte position and N a count of whole characters from there. P below 1 acts as 1, while a
// P past the end, or an N of zero or less, gives 0. For A+"b", P=1 and N=5 stop at the end after 2
// + 1 = 3 bytes, and P=3 starts on "b". Ah+"AB" from 1 for two characters is Ah plus 'A', 3 bytes.
TEST(JByteCountTest, CountsBytesOfNCharactersFromP) {
    const struct {
        std::string S;
        int P, N, Expected;
    } Cases[] = {
        {"abc", 1, 2, 2},
        {A + A, 1, 1, 2},
        {A + "b", 1, 5, 3},
        {A + "b", 3, 1, 1},
        {"abc", 4, 1, 0},
        {"abc", 99, 1, 0},
        {"abc", 1, 0, 0},
        {"abc", 1, -2, 0},
        {Ah + "AB", 1, 2, 3},
        {"ab", 0, 1, 1},
        {"ab", -5, 2, 2},
        {"a" + Lead, 2, 1, 1}, // a lone lead byte is one character of one byte
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " P=" + std::to_string(C.P) +
                     " N=" + std::to_string(C.N));
        EXPECT_EQ(JByteCount(C.S, C.P, C.N), C.Expected);
    }
}

// Index and Count are in characters. An Index below 1 clips to 1, while a Count of zero or less,
// or an Index past the last character, gives an empty string. With S = A+Ah+"x", Index 2 starts at
// byte 3, the lead byte of Ah, so no half of A is ever returned. A NUL is copied like any other
// byte.
TEST(JCopyTest, CopiesWholeCharactersAndClips) {
    const std::string S = A + Ah + "x";
    const struct {
        std::string S;
        int Index, Count;
        std::string Expected;
    } Cases[] = {
        {S, 2, 1, Ah}, // never the trail byte of あ
        {S, 1, 2, A + Ah},      {S, 0, 2, A + Ah},       {S, -5, 1, A},
        {S, 3, 10, "x"},        {S, 4, 1, ""},           {S, 2, 0, ""},
        {S, 2, -1, ""},         {"", 1, 1, ""},          {"a" + Lead, 2, 1, Lead},
        {"a" + Lead, 3, 1, ""}, {"a\0b"s, 2, 2, "\0b"s},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Index=" + std::to_string(C.Index) +
                     " Count=" + std::to_string(C.Count));
        EXPECT_EQ(JCopy(C.S, C.Index, C.Count), C.Expected);
    }
}

TEST(JLeftRightTest, TakeWholeCharactersFromEitherEnd) {
    const std::string S = A + "b" + Ah;
    // JLeft takes characters from the front, so a count of 1 returns both bytes of A.
    EXPECT_EQ(JLeft(S, 1), A);
    EXPECT_EQ(JLeft(S, 2), A + "b");
    EXPECT_EQ(JLeft(S, 0), "");
    EXPECT_EQ(JLeft(S, -1), "");
    EXPECT_EQ(JLeft(S, 99), S);
    // The lone lead byte counts as the second character, so two characters take both bytes.
    EXPECT_EQ(JLeft("a" + Lead, 2), "a" + Lead);

    EXPECT_EQ(JRight(S, 0), "");
    EXPECT_EQ(JRight(S, -4), "");
    // JRight(S, 1) yields all of Ah, not just its trail byte, so the count from the end is in
    // whole characters too. Counts past the length give the whole string, and counts of zero or
    // less give an empty one.
    EXPECT_EQ(JRight(S, 1), Ah);
    EXPECT_EQ(JRight(S, 2), "b" + Ah);
    EXPECT_EQ(JRight(S, 3), S);
    EXPECT_EQ(JRight(S, 100), S);
    EXPECT_EQ(JRight("ab" + Lead, 1), Lead);
    EXPECT_EQ(JRight("", 1), "");
}

// Index and Count are characters with the same clipping as JCopy, and Index 0 acts as 1. Deleting
// character 2 of A+Ah+"x" removes both bytes of Ah and leaves A+"x". A Count past the end deletes
// through the end.
TEST(JDeleteTest, RemovesWholeCharactersAndClips) {
    const struct {
        std::string S;
        int Index, Count;
        std::string Expected;
    } Cases[] = {
        {"abc", 2, 1, "ac"},
        {A + Ah + "x", 2, 1, A + "x"},
        {A + Ah + "x", 1, 1, Ah + "x"},
        {A + Ah + "x", 0, 1, Ah + "x"},
        {A + Ah + "x", 2, 100, A},
        {A + Ah + "x", 4, 1, A + Ah + "x"},
        {A + Ah + "x", 2, 0, A + Ah + "x"},
        {A + Ah + "x", 2, -3, A + Ah + "x"},
        {"a" + Lead, 2, 1, "a"},
        {"a" + Lead, 3, 1, "a" + Lead},
        {"", 1, 1, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Index=" + std::to_string(C.Index) +
                     " Count=" + std::to_string(C.Count));
        // JDelete changes its argument in place, so each row works on a copy of the const table
        // entry.
        std::string S = C.S;
        JDelete(S, C.Index, C.Count);
        EXPECT_EQ(S, C.Expected);
    }
}

// The set is split into characters just as the text is. A two-byte character in the set matches
// only that pair, and a single byte never matches half of a pair. Trimming stops at the first
// character not in the set. A lone lead byte followed by a space takes the space as its trail
// byte, so that space is kept. A NUL in the set matches nothing.
TEST(JTrimTest, TrimsOnlyCharactersOfTheSet) {
    const struct {
        std::string S, Set, Left, Right, Both;
    } Cases[] = {
        {" a b ", " ", "a b ", " a b", "a b"},
        {Wide + "a" + Wide, " ", Wide + "a" + Wide, Wide + "a" + Wide, Wide + "a" + Wide},
        {Wide + " a " + Wide, " " + Wide, "a " + Wide, Wide + " a", "a"},
        // the trail byte '@' of the full-width blank is not a character
        {Wide + "x" + Wide, "@", Wide + "x" + Wide, Wide + "x" + Wide, Wide + "x" + Wide},
        // nor is the trail byte of a pair in the set
        {"@x@", Wide, "@x@", "@x@", "@x@"},
        {"   ", " ", "", "", ""},
        {"", " ", "", "", ""},
        {" a ", "", " a ", " a ", " a "},
        {"  a" + Lead, " ", "a" + Lead, "  a" + Lead, "a" + Lead},
        {"a" + Lead + " ", " ", "a" + Lead + " ", "a" + Lead + " ", "a" + Lead + " "}, // a pair
        {"\0a\0"s, "\0"s, "\0a\0"s, "\0a\0"s, "\0a\0"s},
        {" a\0 "s, " ", "a\0 "s, " a\0"s, "a\0"s},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Set=" + testing::PrintToString(C.Set));
        EXPECT_EQ(JTrimLeft(C.S, C.Set), C.Left);
        EXPECT_EQ(JTrimRight(C.S, C.Set), C.Right);
        EXPECT_EQ(JTrim(C.S, C.Set), C.Both);
    }
}

// JCharPos returns the one-based character index of the first character of the text that is in the
// set, or 0 when there is none. In A+"b" the 'b' is byte 3 but character 2. In "x"+A with set
// "b"+A, the pair A is character 2.
TEST(JCharPosTest, FindsTheFirstCharacterOccurringInTheSet) {
    const struct {
        std::string S, Set;
        int Expected;
    } Cases[] = {
        {"abc", "", 0},
        {"", "a", 0},
        {"abc", "c", 3},
        {"abc", "xcb", 2},
        {A + "b", "b", 2},
        {Ah + "A", "A", 2},   // not the trail byte of ア
        {"x" + Wide, "@", 0}, // likewise
        {Wide + "@", Wide, 1},
        {"@", Wide, 0},     // '@' of the set is a trail byte there
        {"x" + A, Lead, 0}, // a pair never matches a lone lead byte of the set
        {"a" + Lead, Lead, 2},
        {"x" + A, "b" + A, 2},
        {"a\0b"s, "\0"s, 0},  // NUL never occurs
        {"a\0b"s, "\0b"s, 3}, // but the set goes on behind a NUL
        {"a\x82\0"s, "\x82\0"s, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Set=" + testing::PrintToString(C.Set));
        EXPECT_EQ(JCharPos(C.S, C.Set), C.Expected);
    }
}

// Both functions walk the text by characters and act on every character of the set. An empty set
// changes nothing, and an empty replacement removes the matches just as JRemoveChars does. So and
// Dash have the trail bytes '\' and '|', so these rows show such trail bytes survive. A NUL in the
// text is never matched.
TEST(JRemoveReplaceCharsTest, ActOnWholeCharactersOfTheSet) {
    const struct {
        std::string S, Set, Text, Replaced, Removed;
    } Cases[] = {
        {"a,b;c", ",;", "-", "a-b-c", "abc"},
        {"a,b", "", "-", "a,b", "a,b"},
        {"a,b", ",", "--", "a--b", "ab"},
        {A + "x" + A, A, "yz", "yzxyz", "x"},
        {Ah + "A" + "a", "A", "!", Ah + "!a", Ah + "a"},
        {So + "\\", "\\", "/", So + "/", So},
        {Dash + "|", "|", "", Dash, Dash},
        {"aa", "a", "aa", "aaaa", ""}, // replacement text is not scanned again
        {"a\0b"s, "\0"s, "-", "a\0b"s, "a\0b"s},
        {"x" + Lead, Lead, "L", "xL", "x"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Set=" + testing::PrintToString(C.Set));
        EXPECT_EQ(JReplaceChars(C.S, C.Set, C.Text), C.Replaced);
        EXPECT_EQ(JRemoveChars(C.S, C.Set), C.Removed);
    }
}

// Old matches only where it starts on a character boundary, and the scan goes on after each
// replaced match. The "\xA0\x82" row spans the seam between the two A pairs and must not match. An
// empty Old leaves the text unchanged. Unlike the set functions, a NUL in Old is matched.
TEST(ReplaceAllTest, ReplacesOccurrencesAtCharacterBoundaries) {
    const struct {
        std::string S, Old, New, Expected;
    } Cases[] = {
        {"aaa", "a", "b", "bbb"},
        {"aaaa", "aa", "a", "aa"}, // New is not searched again
        {"a", "a", "aa", "aa"},
        {"abcabc", "bc", "XY", "aXYaXY"},
        {"abc", "abc", "", ""},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"abc", "abcd", "x", "abc"},
        {Ah + "AB", "AB", "x", Ah + "x"}, // 'A' after ア's trail byte 'A' only
        {Ah, "A", "x", Ah},
        {So + "\\", "\\", "/", So + "/"},
        {So + "\\", "\\\\", "/", So + "\\"},
        {A + A, "\xA0\x82", "x", A + A},
        {A + "x" + A, A, "-", "-x-"},
        {"x" + Lead, Lead, "y", "xy"},
        {"x" + Lead, "x", "", Lead},
        {"a\0b\0"s, "\0"s, "-", "a-b-"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.S) + " Old=" + testing::PrintToString(C.Old));
        EXPECT_EQ(ReplaceAll(C.S, C.Old, C.New), C.Expected);
    }
}

using TTokens = std::vector<std::pair<int, std::string>>;

// Every result of one tokenizing walk, the final -1 included.
TTokens Walk(TTokenizer& T, std::string_view Text, std::string_view Delimiters) {
    TTokens Result;
    // Token starts out non-empty, so the rows show that every call overwrites it, the final -1
    // call included.
    std::string Token = "stale";
    int N = T.GetToken(Token, Text, Delimiters);
    // Guard caps a walk at 100 results, so a tokenizer that never returns -1 fails the comparison
    // instead of hanging.
    for (int Guard = 0; Guard < 100; ++Guard) {
        Result.emplace_back(N, Token);
        if (N < 0)
            break;
        // An empty Source continues the walk begun by the first call. The return is the token's
        // length in characters, or -1 once the text is used up.
        N = T.GetToken(Token, "", Delimiters);
    }
    return Result;
}

// Each delimiter ends a token, so adjacent, leading and trailing delimiters yield empty tokens of
// length 0, and "," alone yields two. Delimiters are characters: a two-byte delimiter splits only
// at that pair, and an ASCII delimiter never splits a pair whose trail byte equals it. A+A+"b" is
// five bytes but reports 3. A NUL delimiter never splits.
TEST(GetTokenTest, SplitsAtEveryDelimiterKeepingEmptyTokens) {
    const struct {
        std::string Text, Delimiters;
        TTokens Expected;
    } Cases[] = {
        {"a,,b", ",", {{1, "a"}, {0, ""}, {1, "b"}, {-1, ""}}},
        {"a,", ",", {{1, "a"}, {0, ""}, {-1, ""}}},
        {"abc", ",", {{3, "abc"}, {-1, ""}}},
        {",", ",", {{0, ""}, {0, ""}, {-1, ""}}},
        {",a", ",", {{0, ""}, {1, "a"}, {-1, ""}}},
        {"a b\tc", " \t", {{1, "a"}, {1, "b"}, {1, "c"}, {-1, ""}}},
        {"a,b", "", {{3, "a,b"}, {-1, ""}}},
        {A + A + "b,c", ",", {{3, A + A + "b"}, {1, "c"}, {-1, ""}}},
        {Ah + "Ab", "A", {{1, Ah}, {1, "b"}, {-1, ""}}},
        {"a" + Wide + "b", Wide, {{1, "a"}, {1, "b"}, {-1, ""}}},
        {Wide + "@", "@", {{1, Wide}, {0, ""}, {-1, ""}}},
        {Dash + "|x", "|", {{1, Dash}, {1, "x"}, {-1, ""}}},
        {So + "\\" + So, "\\", {{1, So}, {1, So}, {-1, ""}}},
        {"a," + Lead, ",", {{1, "a"}, {1, Lead}, {-1, ""}}},
        {"a\0,b"s, ",", {{2, "a\0"s}, {1, "b"}, {-1, ""}}},
        {"a\0b"s, "\0"s, {{3, "a\0b"s}, {-1, ""}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text) +
                     " Delimiters=" + testing::PrintToString(C.Delimiters));
        TTokenizer T;
        EXPECT_EQ(Walk(T, C.Text, C.Delimiters), C.Expected);
    }
}

TEST(GetTokenTest, StateCarriesAcrossCalls) {
    TTokenizer T;
    std::string Token = "stale";
    // an empty Source at start starts nothing
    EXPECT_EQ(T.GetToken(Token, "", ","), -1);
    EXPECT_EQ(Token, "");

    // an abandoned walk leaves its rest for the next call with an empty Source
    EXPECT_EQ(T.GetToken(Token, "a,b,c", ","), 1);
    // Only ";" applies now, so the rest "b,c" comes back whole as one token of 3.
    EXPECT_EQ(Walk(T, "", ";"), (TTokens{{3, "b,c"}, {-1, ""}}));

    // delimiters may change from call to call
    EXPECT_EQ(T.GetToken(Token, "a,b;c", ","), 1);
    // The rest "b;c" is split at ';' under the new delimiters.
    EXPECT_EQ(T.GetToken(Token, "", ";"), 1);
    EXPECT_EQ(Token, "b");
    EXPECT_EQ(Walk(T, "", ","), (TTokens{{1, "c"}, {-1, ""}}));

    // a new Source replaces the walk under way
    EXPECT_EQ(T.GetToken(Token, "a,b", ","), 1);
    EXPECT_EQ(Walk(T, "x,y", ","), (TTokens{{1, "x"}, {1, "y"}, {-1, ""}}));

    // once exhausted it stays exhausted
    Token = "stale";
    EXPECT_EQ(T.GetToken(Token, "", ","), -1);
    EXPECT_EQ(Token, "");
}

TEST(GetTokenTest, SourceMayBeTheTokenItself) {
    TTokenizer T;
    std::string Token = "ab,cd";
    // Passing Token as Source still yields "ab", so the text is taken before Token is overwritten.
    EXPECT_EQ(T.GetToken(Token, Token, ","), 2);
    EXPECT_EQ(Token, "ab");
    EXPECT_EQ(T.GetToken(Token, "", Token), 2); // delimiters "ab" taken before Token changes
    EXPECT_EQ(Token, "cd");
}

} // namespace
