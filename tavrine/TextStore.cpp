#include "tavrine/TextStore.h"

#include <algorithm>
#include <cstring>

namespace tavrine {

std::string_view TTextStore::Keep(std::string_view Text) {
    if (Text.empty())
        return {};
    if (Text.size() > Left) {
        // A text longer than a chunk gets a chunk of its own size.
        const std::size_t Size = std::max(ChunkSize, Text.size());
        Chunks.emplace_back(new char[Size]);
        Cursor = Chunks.back().get();
        Left = Size;
    }
    std::memcpy(Cursor, Text.data(), Text.size());
    const std::string_view Copy(Cursor, Text.size());
    Cursor += Text.size();
    Left -= Text.size();
    Kept += Text.size();
    return Copy;
}

void TTextStore::Clear() {
    Chunks.clear();
    Cursor = nullptr;
    Left = 0;
    Kept = 0;
}

} // namespace tavrine
