// Helpers shared by the lookup tests: registry replies from the fixtures, encodings and
// line ends as a server would send them.
#pragma once

#include "tests/support/CacheTestKit.h"
#include "tests/support/IconvOracle.h"
#include "tests/support/WhoisFixtures.h"

#include <string>
#include <string_view>

namespace quellar {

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
