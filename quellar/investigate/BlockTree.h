// The aligned blocks of one address range, as the blacklist writes them: whole /8, /16 and
// /24 networks and single addresses.
#pragma once

#include "common/LibList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

// Appends to Lines the blocks of the range Start-End (canonical addresses) that Addresses
// select, each as "10.", "10.20.", "10.20.30." or "10.20.30.40"; with no addresses (null)
// every block of the range. An address selects the block of the range it lies in, cut at
// Level octets (1 to 4) when the range's own block lies deeper; an address outside the
// range still selects its block.
void BlockTree(std::vector<std::string>& Lines, const TListString* Addresses,
               std::string_view Start, int Level, std::string_view End);

// The four octets of an address, most significant first.
using TBlockOctets = std::array<int32_t, 4>;

TBlockOctets OctetsOfNumber(uint32_t Address);

// One block BlockTree writes: its first Depth octets (1 to 4).
struct TBlock {
    TBlockOctets Octets{};
    std::size_t Depth = 0;
};

// BlockTree for addresses already read, giving the blocks in the order of the lines;
// Blocks is emptied first.
void SelectBlocks(std::vector<TBlock>& Blocks, const std::vector<TBlockOctets>* Addresses,
                  std::string_view Start, int Level, std::string_view End);

// The block's line as BlockTree writes it.
std::string BlockLine(const TBlock& Block);

} // namespace quellar
