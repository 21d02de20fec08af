#include "common/ByteSearch.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace std::string_literals;

namespace {

// Offset of FindBytes's answer, or -1 for none.
long Found(const std::string& Text, const std::string& Key) {
    const char* Hit = FindBytes(Text.data(), Text.data() + Text.size(), Key);
    return Hit == nullptr ? -1 : Hit - Text.data();
}

long ByMemmem(const std::string& Text, const std::string& Key) {
    const void* Hit = memmem(Text.data(), Text.size(), Key.data(), Key.size());
    return Hit == nullptr ? -1 : static_cast<const char*>(Hit) - Text.data();
}

TEST(FindBytesTest, FindsTheFirstOccurrenceWhereverItLies) {
    const std::string Long = std::string(40, 'x') + "netname:" + std::string(40, 'x');
    const struct {
        std::string Text, Key;
        long Expected;
    } Cases[] = {
        {"", "a", -1},
        {"abc", "", 0},
        {"a", "ab", -1},
        {"abc", "bc", 1},
        {Long, "netname:", 40},
        {Long, "netname;", -1},
        {Long, "x", 0},
        // First and last bytes match, the middle does not, before the real one.
        {"n_______:" + std::string(20, '-') + "netname:", "netname:", 29},
        // The key ends exactly at the text's end, inside the last sixteen places.
        {std::string(30, '.') + "country:", "country:", 30},
        {std::string(15, '.') + "ab", "ab", 15},
        {std::string(16, '.') + "ab", "ab", 16},
        {std::string(17, '.') + "ab", "ab", 17},
        // Bytes with the high bit set and NULs are bytes like others.
        {"\x82\xA0\x82\xA2"s + std::string(20, '\0') + "\x83\x41z"s, "\x83\x41z", 24},
        {"aa\0bb"s + std::string(20, 'a'), "\0b"s, 2},
        // Overlapping candidates: the earliest one wins.
        {std::string(20, 'a') + "aab", "aab", 20},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Found(C.Text, C.Key), C.Expected) << C.Key << " in " << C.Text.size();
}

TEST(FindBytesTest, AgreesWithMemmemOnRandomTexts) {
    std::mt19937 Random(20261216);
    // A small alphabet makes partial matches frequent.
    const auto Text = [&Random](std::size_t Size) {
        std::string S(Size, 'a');
        for (char& C : S)
            C = static_cast<char>('a' + Random() % 3);
        return S;
    };
    for (int Round = 0; Round < 3000; ++Round) {
        const std::string Hay = Text(Random() % 90);
        const std::string Key = Random() % 4 == 0 && Hay.size() > 2
                                    ? Hay.substr(Random() % Hay.size(), 1 + Random() % 9)
                                    : Text(1 + Random() % 6);
        ASSERT_EQ(Found(Hay, Key), ByMemmem(Hay, Key)) << Key << " in " << Hay;
    }
}

} // namespace
