// A quick hash of a short text for small tables of slots (FNV-1a, 32 bits).
#pragma once

#include <cstdint>
#include <string_view>

inline std::uint32_t TextHash(std::string_view Text) {
    std::uint32_t Hash = 2166136261u;
    for (const char C : Text)
        Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619u;
    return Hash;
}
