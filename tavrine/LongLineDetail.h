// The source-line column of a row. A line of ordinary length is kept whole, as the user
// knows it. A longer line (a mail body or a log pasted without line breaks) would repeat
// itself in every row of its addresses, so that the IP list grows with the square of the
// line: each of its rows keeps the text around its address instead, which keeps the list
// proportional to the input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrine {

// Lines up to this many bytes are kept whole.
constexpr std::size_t kWholeLineBytes = 1024;
// Bytes of a longer line kept on either side of the address, at most.
constexpr std::size_t kDetailContextBytes = 40;
// Marks the side where a longer line was cut.
constexpr std::string_view kCutMark = "...";

// Cuts the details of the addresses of one line longer than kWholeLineBytes: the address
// with up to kDetailContextBytes before and after it, never splitting a double-byte
// character, and kCutMark where the line goes on. The addresses must come left to right:
// the line is walked once for all of them.
class TLongLineDetail {
public:
    explicit TLongLineDetail(std::string_view Line) : Line(Line) {}

    // Valid until the next call.
    std::string_view Of(std::size_t Position, std::size_t Length);

private:
    std::string_view Line;
    std::size_t Begin = 0; // a character start, at most the next address's position
    std::size_t End = 0;   // a character start or the end of the line
    std::string Detail;
};

} // namespace tavrine
