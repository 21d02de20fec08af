// The candidate lines of the blacklist and their two orders.
#include "common/LibConv.h"
#include "quellar/investigate/Blacklist.h"

#include <cstdio>

namespace quellar {

Tt_BLIP& Tt_BLIP_List::AddBlip(std::string_view SortKey, std::string_view Label,
                               std::string_view Line) {
    return NewItem(
        Tt_BLIP{true, Count(), std::string(SortKey), std::string(Label), std::string(Line)});
}

// Compares by insertion number alone and exchanges the two items when A came later, returning
// whether it did; this restores the order the blips were added in.
bool Tt_BLIP_List::SeqOrder(int A, int B) {
    const bool After = GetItem(A)->Seq > GetItem(B)->Seq;
    if (After)
        Exchange(A, B);
    return After;
}

// Orders by key text, then by Seq when keys are equal. A shorter key that is a prefix sorts first,
// so "010." comes before "010.020.", a whole /8 ahead of its /16s.
bool Tt_BLIP_List::KeyOrder(int A, int B) {
    const Tt_BLIP& X = *GetItem(A);
    const Tt_BLIP& Y = *GetItem(B);
    const int Keys = X.SortKey.compare(Y.SortKey);
    const bool After = Keys > 0 || (Keys == 0 && X.Seq > Y.Seq);
    if (After)
        Exchange(A, B);
    return After;
}

// Expects the list in KeyOrder. The binary search may land anywhere inside a run of equal keys, so
// the loop steps back to the run's first item.
int Tt_BLIP_List::FindFirstKey(std::string_view Key) const {
    int Index = BinarySearch(Key, [this](int I, std::string_view K) {
        return std::string_view(GetItem(I)->SortKey).compare(K);
    });
    while (Index > 0 && GetItem(Index - 1)->SortKey == Key)
        --Index;
    return Index;
}

// Walks a run found by FindFirstKey: it returns the next index while the key still matches, and -1
// once the run ends or the list does.
int Tt_BLIP_List::FindNextKey(std::string_view Key, int Index) const {
    const int Next = Index + 1;
    return Next < Count() && GetItem(Next)->SortKey == Key ? Next : -1;
}

void AddBlockLines(Tt_BLIP_List& Group, std::string_view Label,
                   const std::vector<std::string>& Lines) {
    for (const std::string& Line : Lines) {
        std::string Key;
        // Splitting "10.20." yields an empty last part. Stopping there gives "010.020.", the key
        // AddBlocks makes for the same block. Each part is read leniently before padding.
        for (const std::string& Part : SplitToStringList(Line, ".")) {
            if (Part.empty())
                break;
            char Digits[16];
            std::snprintf(Digits, sizeof Digits, "%.3d.", StrToIntLoose(Part));
            Key += Digits;
        }
        Group.AddBlip(Key, Label, Line);
    }
}

namespace {

// "%.3d." of Octet.
void AppendKeyPart(std::string& Key, int32_t Octet) {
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

// The key buffer is cleared and reused for each block. Blocks are added in the vector's order, so
// their Seq follows it.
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
