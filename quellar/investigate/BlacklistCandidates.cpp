// The candidate lines of the blacklist and their sort keys.
#include "quellar/investigate/Blacklist.h"

#include <cstdio>

namespace quellar {

// Seq is the count before the push, so the first blip gets 0 and each later one the next number.
// KeyOrder relies on this to keep insertion order among equal keys.
Tt_BLIP& Tt_BLIP_List::AddBlip(std::string_view SortKey, std::string_view Label,
                               std::string_view Line) {
    return NewItem(
        Tt_BLIP{true, Count(), std::string(SortKey), std::string(Label), std::string(Line)});
}

namespace {

// "%.3d." of Octet.
void AppendKeyPart(std::string& Key, int32_t Octet) {
    // Fast path for 0 to 999: three zero-padded digits and a dot, the same text "%.3d." gives. For
    // example, 10 gives "010." and 5 gives "005.".
    if (Octet >= 0 && Octet <= 999) {
        const char Digits[] = {static_cast<char>('0' + Octet / 100),
                               static_cast<char>('0' + Octet / 10 % 10),
                               static_cast<char>('0' + Octet % 10), '.'};
        Key.append(Digits, sizeof Digits);
        return;
    }
    char Digits[16];
    std::snprintf(Digits, sizeof Digits, "%.3d.", Octet);
    Key += Digits;
}

} // namespace

// Each block's key is built from its first Depth octets. For example, 10.20. at depth 2 gives the
// key "010.020." and the line "10.20.". The padding makes "009." sort before "010." as text.
void AddBlocks(Tt_BLIP_List& Group, std::string_view Label, const std::vector<TBlock>& Blocks) {
    std::string Key;
    for (const TBlock& Block : Blocks) {
        Key.clear();
        for (std::size_t i = 0; i < Block.Depth; ++i)
            AppendKeyPart(Key, Block.Octets[i]);
        Group.AddBlip(Key, Label, BlockLine(Block));
    }
}

} // namespace quellar
