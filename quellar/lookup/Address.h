// IPv4 addresses and ranges as text. The canonical address is four zero-padded decimal
// octets ("192.000.002.001"); the canonical range is start, "-", end. Canonical addresses
// of octets 0 to 255 compare as text in numeric order, which the cache index relies on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellar {

enum class TRangeForm { Cidr, Range, Single };

// Four numbers separated by "." that each read as 0 to 255; whatever follows a fourth
// number that is not a number itself (a trailing dot, say) is not looked at.
bool IsDottedQuad(std::string_view Text);

// The number of a canonical address ("010.000.002.255", octets up to 255), else false.
bool CanonicalAddressNumber(std::string_view Text, uint32_t& Number);

// A CIDR block when Text holds "/", else a range when it holds "-", else a single address.
TRangeForm RangeForm(std::string_view Text);

// Brings a single address, a range "start-end" or a CIDR block "address/prefix" into the
// canonical form. A single address gives an empty End. A CIDR end is the start plus the
// host part octet by octet, with no carry and no masking of the start. Force accepts an
// abbreviated block such as "10/8". On failure Start and End are emptied.
bool NormalizeRange(std::string_view Text, bool Force, std::string& Start, std::string& End);

// An IPv6 address or block ("2001:db8::1", "::ffff:192.0.2.1", "2001:db8::/32"): hex
// digits, colons and the dots of an IPv4 tail, in eight groups or shortened with "::",
// then an optional prefix. Such a text is never sent: nothing of the system reads IPv6.
bool IsIPv6Text(std::string_view Text);
// Leading octets that the range does not span fully: 0 for everything, 1 for a /8 block,
// 2 for /16, 3 for /24, 4 for anything finer.
int RangeLevel(std::string_view Start, std::string_view End);

// Addresses in the range, both ends included, whichever end is given first.
int64_t RangeSize(std::string_view Start, std::string_view End);

// Non-empty leading parts separated by ".", "/" or "-", at most 4.
int CountParts(std::string_view Text);

// "%.3d.%.3d.%.3d.%.3d"; octets outside 0 to 255 are written as they are.
std::string FormatAddress(int32_t A, int32_t B, int32_t C, int32_t D);

// "%s-%s".
std::string FormatRange(std::string_view Start, std::string_view End);

} // namespace quellar
