#include "tavrine/LongLineDetail.h"

#include "common/LibStr.h"

#include <algorithm>

namespace tavrine {

std::string_view TLongLineDetail::Of(std::size_t Position, std::size_t Length) {
    // The digits and dots of an address are never part of a double-byte character, so
    // the address starts and ends on character boundaries and both walks stop there.
    const std::size_t From = Position > kDetailContextBytes ? Position - kDetailContextBytes : 0;
    while (Begin < From)
        Begin += static_cast<std::size_t>(CharSize(Line, Begin));
    const std::size_t To = std::min(Position + Length + kDetailContextBytes, Line.size());
    End = std::max(End, Position + Length);
    while (End < To && End + static_cast<std::size_t>(CharSize(Line, End)) <= To)
        End += static_cast<std::size_t>(CharSize(Line, End));
    Detail.clear();
    if (Begin > 0)
        Detail += kCutMark;
    Detail += Line.substr(Begin, End - Begin);
    if (End < Line.size())
        Detail += kCutMark;
    return Detail;
}

} // namespace tavrine
