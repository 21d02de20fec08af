// Finding a short text in a longer one, as memmem does, for the many small searches of
// folded WHOIS replies: most of their keys are a few bytes long and most texts a few
// kilobytes, where a generic search spends its time getting ready.
#pragma once

#include <cstddef>
#include <string_view>

// The first occurrence of Key in [Begin, End), or null when there is none; an empty Key is
// found at Begin.
const char* FindBytes(const char* Begin, const char* End, std::string_view Key);
