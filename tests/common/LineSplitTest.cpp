// The shared line splitter where TextToLines's table does not reach: the vector scan's
// sixteen-byte steps, the ASCII flag of each line, a NUL inside a line and FindLineBreak
// from an offset.
#include "common/LineSplit.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using TLines = std::vector<std::pair<std::string, bool>>; // a line and whether it is ASCII

TLines SplitWithFlags(std::string_view Text) {
    TLines Lines;
    for (std::size_t Pos = 0; Pos < Text.size();) {
        bool Ascii = false;
        const std::size_t End = LineEnd(Text, Pos, Ascii);
        Lines.emplace_back(std::string(Text.substr(Pos, End - Pos)), Ascii);
        Pos = AfterLineEnd(Text, End);
    }
    return Lines;
}

TLines SplitByNextLine(std::string_view Text) {
    TLines Lines;
    std::size_t Pos = 0;
    for (std::string_view Line; NextLineOf(Text, Pos, Line);) {
        EXPECT_LE(Pos, Text.size());
        bool Ascii = false;
        LineEnd(Line, 0, Ascii);
        Lines.emplace_back(std::string(Line), Ascii);
    }
    return Lines;
}

} // namespace

TEST(LineSplit, SplitsAcrossTheScansStepsAndTellsAsciiLines) {
    const std::string X15(15, 'x'), X16(16, 'x'), X17(17, 'x'), Y33(33, 'y');
    const std::string Kanji = "\x82\xA0";
    const struct {
        std::string Text;
        TLines Lines;
    } Cases[] = {
        {"\n\r", {{"", true}, {"", true}}},
        {std::string("a\0b\nc", 5), {{std::string("a\0b", 3), true}, {"c", true}}},
        {X15 + "\r\n" + X16, {{X15, true}, {X16, true}}},
        {X16 + "\n" + X17 + "\r", {{X16, true}, {X17, true}}},
        {Y33 + Kanji + "\r\n" + "a", {{Y33 + Kanji, false}, {"a", true}}},
        {Kanji + Y33 + "\n", {{Kanji + Y33, false}}},
        // High bytes after the break, in the same sixteen bytes, belong to the next line.
        {"abc\n" + Kanji + std::string(12, 'z'),
         {{"abc", true}, {Kanji + std::string(12, 'z'), false}}},
        {X17 + "\r" + Kanji, {{X17, true}, {Kanji, false}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text));
        EXPECT_EQ(SplitWithFlags(C.Text), C.Lines);
        EXPECT_EQ(SplitByNextLine(C.Text), C.Lines);
    }
}

TEST(LineSplit, FindLineBreakFromAnOffset) {
    constexpr std::size_t None = std::string_view::npos;
    const std::string X17(17, 'x');
    const struct {
        std::string Text;
        std::size_t From, Found;
    } Cases[] = {
        {"", 0, None},       {"ab", 0, None},     {"a\rb\n", 0, 1},    {"a\rb\n", 2, 3},
        {"a\rb\n", 4, None}, {"a\rb\n", 9, None}, {X17 + "\n", 0, 17}, {X17 + "\n" + X17, 18, None},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Text) + " from " + std::to_string(C.From));
        EXPECT_EQ(FindLineBreak(C.Text, C.From), C.Found);
    }
}
