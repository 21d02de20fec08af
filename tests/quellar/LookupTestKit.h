// Helpers shared by the lookup tests: registry replies from the fixtures, encodings and
// line ends as a server would send them.
#pragma once

#include "tests/quellar/CacheTestKit.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <string_view>

namespace quellar {

inline std::string WhoisFixture(const std::string& Name) {
    const auto Tests = std::filesystem::path(__FILE__).parent_path().parent_path();
    const std::string Bytes = ReadBytes((Tests / "fixtures" / "whois" / Name).string());
    EXPECT_FALSE(Bytes.empty()) << Name;
    return Bytes;
}

inline std::string Convert(const std::string& Text, const char* From, const char* To) {
    iconv_t Cd = ::iconv_open(To, From);
    std::string In = Text, Out(Text.size() * 4 + 16, '\0');
    char* Src = In.data();
    char* Dst = Out.data();
    std::size_t InLeft = In.size(), OutLeft = Out.size();
    const std::size_t Done = ::iconv(Cd, &Src, &InLeft, &Dst, &OutLeft);
    ::iconv(Cd, nullptr, nullptr, &Dst, &OutLeft);
    ::iconv_close(Cd);
    EXPECT_NE(Done, static_cast<std::size_t>(-1));
    Out.resize(Out.size() - OutLeft);
    return Out;
}

// A contact reply in the registry's layout, made for these tests: no captured one exists.
inline std::string ContactReply(const std::string& Handle) {
    return "a. [JPNICハンドル]             " + Handle + "\nd. [電子メイル]                 " +
           Handle + "@example.jp\n";
}

inline std::string CrLf(std::string_view Text) {
    std::string Result;
    for (const char c : Text) {
        if (c == '\n')
            Result += '\r';
        Result += c;
    }
    return Result;
}

} // namespace quellar
