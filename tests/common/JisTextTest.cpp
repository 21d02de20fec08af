// The JIS stretches of mail bodies inside ordinary lines: only the stretches change, each
// ends at its own closing escape or at its line's end.
#include "common/JisText.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// 窺窺窺院 in JIS reads "1.1.1.1!" without its escapes; 日本 is 0x46 0x7C 0x4B 0x5C.
const std::string Kanji = "\x89\x4d\x89\x4d\x89\x4d\x89\x40";
const std::string Nihon = "\x93\xfa\x96\x7b";

TEST(JisStretchesToSjis, EachStretchBecomesShiftJisAndNothingElseChanges) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Expected;
    } Cases[] = {
        {"closed by ESC ( B", "a \x1b$B1.1.1.1!\x1b(B b\r\n", "a " + Kanji + " b\r\n"},
        {"closed by ESC ( J", "\x1b$BF|K\\\x1b(Jx", Nihon + "x"},
        {"opened by ESC $ @", "\x1b$@F|K\\\x1b(B", Nihon},
        {"two stretches on a line", "\x1b$BF|\x1b(B-\x1b$BK\\\x1b(B", "\x93\xfa-\x96\x7b"},
        {"unclosed: ends at the CR LF", "\x1b$BF|K\\\r\n1.2.3.4\n", Nihon + "\r\n1.2.3.4\n"},
        {"unclosed: ends at the LF", "\x1b$BF|K\\\n1.2.3.4", Nihon + "\n1.2.3.4"},
        {"unclosed: ends with the text", "x\x1b$BF|K\\", "x" + Nihon},
        {"other escapes stay", "\x1b[1m1.1.1.1\x1b[0m \x1b(B", "\x1b[1m1.1.1.1\x1b[0m \x1b(B"},
        {"an escape of another kind inside a line with a stretch", "\x1b[0m\x1b$BF|K\\\x1b(B",
         "\x1b[0m" + Nihon},
        {"a lone ESC $ at the end", "a\x1b$", "a\x1b$"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Text = C.Text;
        EXPECT_EQ(JisStretchesToSjis(Text), C.Text != C.Expected);
        EXPECT_EQ(Text, C.Expected);
    }
}

} // namespace
