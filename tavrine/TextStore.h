// Copies of texts kept at stable addresses in large blocks, so that many small copies
// cost neither an allocation each nor a block header each.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tavrine {

class TTextStore {
public:
    static constexpr std::size_t ChunkSize = 1u << 20;

    // A copy of Text that stays valid until Clear or destruction.
    std::string_view Keep(std::string_view Text);
    void Clear();
    // The bytes of all texts kept.
    std::size_t Bytes() const { return Kept; }

private:
    std::vector<std::unique_ptr<char[]>> Chunks;
    char* Cursor = nullptr;
    std::size_t Left = 0;
    std::size_t Kept = 0;
};

} // namespace tavrine
