// What counts as an address in a line.
#pragma once

#include <string_view>

namespace tavrine {

// The fixed pattern of addresses: four digit groups separated by dots (ForEachAddress
// finds its matches without the engine).
constexpr std::string_view AddressPattern = "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+";

// True when Text is four dot-separated numbers of 0 to 255 as the lenient number reader
// takes them.
bool IsIPv4Text(std::string_view Text);

} // namespace tavrine
