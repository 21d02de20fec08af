// What counts as an address in a line.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrine {

// The fixed pattern of addresses: four digit groups separated by dots (ForEachAddress
// finds its matches without the engine).
constexpr std::string_view AddressPattern = "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+";

// True when Text is four dot-separated numbers of 0 to 255 as the lenient number reader
// takes them.
bool IsIPv4Text(std::string_view Text);

// True when the match at Position of Line is the IPv4 tail of an IPv6 address
// ("2001:db8:1:2:3:4:192.0.2.55", "::192.0.2.1"): right after a run of hex digits and
// colons that holds two colons at least and ends with one. The mapped form
// "::ffff:192.0.2.1" is an IPv4 address and gives false.
bool IsIPv6Tail(std::string_view Line, std::size_t Position);

} // namespace tavrine
