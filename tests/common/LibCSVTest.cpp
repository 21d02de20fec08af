#include "common/LibCSV.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Fields = std::vector<std::string>;
using namespace std::string_literals;

Fields Split(std::string_view Line) {
    TCSVList L;
    L.SetCSVLine(Line);
    return L.Fields();
}

std::string Join(const Fields& F, bool QuoteAll = false) {
    TCSVList L;
    L.QuoteAll = QuoteAll;
    for (const auto& S : F)
        L.Add(S);
    return L.GetCSVLine();
}

struct SplitCase {
    std::string Line;
    Fields Expected;
};

const SplitCase SplitCases[] = {
    {"a,b,c", {"a", "b", "c"}},
    {"a,,c", {"a", "", "c"}},
    {"a,b,", {"a", "b"}},
    {",a", {"", "a"}},
    {",", {""}},
    {" a b ,c", {"a b ", "c"}},
    {"a , b", {"a ", "b"}},
    {"a,\t,b", {"a", "", "b"}},
    {"\"x,\"\"y\"\"\"", {"x,\"y\""}},
    {"\"\"", {""}},
    {"", {}},
    {" \t\r\n ", {}},
    {"\"a\"  ,b", {"a", "b"}},
    {"a, \"b c\" ", {"a", "b c"}},
    // Text right after a closing quote, or after a control byte, is a field of its own.
    {"\"a\"b,c", {"a", "b", "c"}},
    {"a\tb", {"a", "b"}},
    {"a\x01"
     "b",
     {"a", "b"}},
    {"\x7F", {"\x7F"}},
    // A missing closing quote: the rest of the line less its last byte.
    {"\"abc", {"ab"}},
    {"\"a", {""}},
    {"\"", {""}},
    {"a,\"", {"a", ""}},
    {"\"ab\"\"", {"ab"}},
    {"x,\"a b", {"x", "a "}},
    // The line ends at a NUL byte.
    {"a,b\0c,d"s, {"a", "b"}},
    {"\0a"s, {}},
    {"\"a\0b\""s, {""}},
    // Trail bytes 0x5C, 0x41 ('A') and 0x40 ('@') are part of their characters.
    {"\x95\x5C,\x83\x41", {"\x95\x5C", "\x83\x41"}},
    {"\"\x95\x5C,\x81\x40\"", {"\x95\x5C,\x81\x40"}},
    // A trail byte is never a comma or quote, even where the pair is not valid text.
    {"\x81,b", {"\x81,b"}},
    {"\"\x81\"\",x", {"\x81\"", "x"}},
    // A lead byte at the end stands alone.
    {"a,\x81", {"a", "\x81"}},
    {"\"a\x81", {"a"}},
    {"\"a\x81\"", {"a\x81"}},
};

TEST(TCSVListSplit, QuotesBlanksAndControlBytesSplitAsTheRulesSay) {
    for (const auto& C : SplitCases) {
        SCOPED_TRACE(testing::PrintToString(C.Line));
        EXPECT_EQ(Split(C.Line), C.Expected);
    }
}

TEST(TCSVListSplit, NoPrefixOfAnyLineIsReadPastItsEnd) {
    for (const auto& C : SplitCases)
        for (std::size_t n = 0; n <= C.Line.size(); ++n) {
            // An exact-size copy without a terminator, so any over-read is caught.
            auto Bytes = std::make_unique<char[]>(n ? n : 1);
            std::copy_n(C.Line.data(), n, Bytes.get());
            TCSVList L;
            L.SetCSVLine(std::string_view(Bytes.get(), n));
            EXPECT_LE(L.Count(), static_cast<int>(n) + 1);
        }
}

TEST(TCSVListSplit, SetCSVLineReplacesTheFields) {
    TCSVList L;
    L.SetCSVLine("a,b,c");
    L.SetCSVLine("d");
    EXPECT_EQ(L.Fields(), Fields{"d"});
    L.SetCSVLine("");
    EXPECT_EQ(L.Count(), 0);
}

TEST(TCSVListJoin, FieldsAreQuotedWhenTheyMustBeOrWhenAllAre) {
    const struct {
        Fields In;
        bool QuoteAll;
        std::string Expected;
    } Cases[] = {
        {{"192.0.2.1", "", "x y"}, false, "192.0.2.1,,\"x y\""},
        {{"192.0.2.1", "", "x y"}, true, "\"192.0.2.1\",\"\",\"x y\""},
        {{""}, false, "\"\""},
        {{""}, true, "\"\""},
        {{}, false, ""},
        {{}, true, ""},
        {{"a", "b"}, false, "a,b"},
        {{"", "a"}, false, ",a"},
        {{"x,\"y\""}, false, "\"x,\"\"y\"\"\""},
        {{"\t"}, false, "\"\t\""},
        {{"a\x7F"}, false, "a\x7F"},
        {{"\x95\x5C", "\x83\x41"}, false, "\x95\x5C,\x83\x41"},
        {{"a\0b"s}, false, "\"a\0b\""s},
        // The quote of a trail byte is not doubled; the split reads it the same way.
        {{"\x81\""}, false, "\"\x81\"\""},
        // An empty last field leaves a trailing comma, which splits back as no field.
        {{"a", ""}, false, "a,"},
        {{"", ""}, false, ","},
        {{"a", ""}, true, "\"a\",\"\""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.In));
        EXPECT_EQ(Join(C.In, C.QuoteAll), C.Expected);
    }
}

TEST(TCSVListRoundTrip, SplitOfJoinGivesTheSameFields) {
    const Fields Awkward[] = {
        {"a", "b", "c"},
        {"", "", "x"},
        {"", "x"},
        {"\"", "\"\"", "a\"b", "\"quoted\""},
        {",", ",,", "a,b", " , "},
        {" lead", "trail ", " both ", "in side", " "},
        {"tab\there", "\r\n", "\x01",
         "\x1F"
         "end",
         "\x7F"},
        {"\x95\x5C", "\x95\x5C\\", "\\\x95\x5C"},             // trail byte 0x5C
        {"\x83\x41\x83\x42", "\x81\x40", "\x82\xA0\x82\xA2"}, // trail bytes 'A', 'B', '@'
        {"\x81\x7C", "\x81\x60", "\x88\x9F\x89\x40"},
        {"\xB1\xB2\xB3", "\xA0", "\x80", "\xFD\xFE\xFF"}, // single-byte characters
        {"\"\x95\x5C,\x83\x41\"", "\x95\x5C \x83\x41"},
        {"\x81\"", "\x81,", "x\x81\"y"}, // invalid pairs: quote or comma as trail byte
        {"192.0.2.1", "2004/03/15", "Received: from [192.0.2.1] by \"mx\", id 7"},
    };
    for (bool QuoteAll : {false, true})
        for (const auto& F : Awkward) {
            SCOPED_TRACE(testing::Message()
                         << testing::PrintToString(F) << (QuoteAll ? " quote all" : ""));
            const std::string Line = Join(F, QuoteAll);
            EXPECT_EQ(Split(Line), F) << testing::PrintToString(Line);
        }
}

TEST(TCSVListFields, FieldIsEmptyOutOfRange) {
    TCSVList L;
    L.SetCSVLine("a,b");
    EXPECT_EQ(L.Field(0), "a");
    EXPECT_EQ(L.Field(1), "b");
    EXPECT_EQ(L.Field(2), "");
    EXPECT_EQ(L.Field(-1), "");
    EXPECT_EQ(L.Add("c"), 2);
    EXPECT_EQ(L.Field(2), "c");
    L.Clear();
    EXPECT_EQ(L.Field(0), "");
    EXPECT_FALSE(L.QuoteAll);
}

TEST(TCSVListFields, NumbersAreLenientAndZeroOutOfRange) {
    TCSVList L;
    L.SetCSVLine("20040315,1,\"0.25\",x,-4.9,0,,\x82\x50");
    EXPECT_EQ(L.FieldInt(0), 20040315);
    EXPECT_TRUE(L.FieldBool(1));
    EXPECT_DOUBLE_EQ(L.FieldFloat(2), 0.25);
    EXPECT_EQ(L.FieldInt(3), 0);
    EXPECT_FALSE(L.FieldBool(3));
    EXPECT_EQ(L.FieldInt(4), -4);
    EXPECT_DOUBLE_EQ(L.FieldFloat(4), -4.9);
    EXPECT_FALSE(L.FieldBool(5));
    EXPECT_EQ(L.FieldInt(6), 0);
    EXPECT_EQ(L.FieldInt(7), 0); // a full-width digit is no digit
    for (int Out : {-1, 8}) {
        EXPECT_EQ(L.FieldInt(Out), 0);
        EXPECT_EQ(L.FieldFloat(Out), 0.0);
        EXPECT_FALSE(L.FieldBool(Out));
    }
}

} // namespace
