#include "common/ByteSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char* GenericFind(const char* Begin, const char* End, std::string_view Key) {
    const void* Hit = memmem(Begin, static_cast<std::size_t>(End - Begin), Key.data(), Key.size());
    return static_cast<const char*>(Hit);
}

} // namespace

const char* FindBytes(const char* Begin, const char* End, std::string_view Key) {
    const std::size_t Size = Key.size();
    if (Size < 2 || static_cast<std::size_t>(End - Begin) < Size)
        return GenericFind(Begin, End, Key);
#if defined(__SSE2__)
    // Sixteen places at a time whose first and last bytes are the key's; only those are
    // compared in full.
    const __m128i First = _mm_set1_epi8(Key.front());
    const __m128i Last = _mm_set1_epi8(Key.back());
    const char* Pos = Begin;
    for (; End - Pos >= static_cast<std::ptrdiff_t>(Size - 1 + 16); Pos += 16) {
        const __m128i AtFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pos));
        const __m128i AtLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pos + Size - 1));
        auto Mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(AtFirst, First), _mm_cmpeq_epi8(AtLast, Last))));
        for (; Mask != 0; Mask &= Mask - 1) {
            const char* Candidate = Pos + __builtin_ctz(Mask);
            if (std::memcmp(Candidate + 1, Key.data() + 1, Size - 2) == 0)
                return Candidate;
        }
    }
    // Fewer than sixteen places are left: too few for a generic search to pay.
    for (const char* Last = End - Size; Pos <= Last; ++Pos)
        if (*Pos == Key.front() && std::memcmp(Pos + 1, Key.data() + 1, Size - 1) == 0)
            return Pos;
    return nullptr;
#else
    return GenericFind(Begin, End, Key);
#endif
}
