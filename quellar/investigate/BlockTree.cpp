// The range is laid out as a scratch XML tree with one element per octet ("IP10" under the
// root, "IP20" under that, ...): an element without children stands for the whole block
// of its depth. Marking the addresses' paths and pruning what is not marked leaves the
// blocks to write as the leaves.
#include "quellar/investigate/BlockTree.h"

#include "common/LibConv.h"
#include "quellar/db/UnitXMLTag.h"

#include <array>
#include <cstdint>

namespace quellar {

namespace {

constexpr std::string_view kMark = "use";
constexpr std::string_view kMarkValue = "SPAM";
constexpr std::size_t kOctets = 4;

using TOctets = std::array<int32_t, kOctets>;

// The first four parts of Text split at ".", "/" and "-", each read leniently; missing
// parts are 0.
// ReadOctets for a text of digits and separators only, the form the cache keeps, read in
// place; false for any other text.
bool ReadDigitOctets(std::string_view Text, TOctets& Octets) {
    std::size_t Part = 0;
    int32_t Value = 0;
    int Digits = 0;
    for (const char C : Text) {
        if (C >= '0' && C <= '9') {
            if (++Digits > 9)
                return false; // the lenient reading decides what is out of range
            Value = Value * 10 + (C - '0');
        } else if (C == '.' || C == '/' || C == '-') {
            if (Part < kOctets)
                Octets[Part] = Value;
            ++Part;
            Value = 0;
            Digits = 0;
        } else {
            return false;
        }
    }
    if (Part < kOctets)
        Octets[Part] = Value;
    return true;
}

TOctets ReadOctets(std::string_view Text) {
    TOctets Octets{};
    if (TOctets Digits{}; ReadDigitOctets(Text, Digits))
        return Digits;
    const std::vector<std::string> Parts = SplitToStringList(Text, "./-");
    for (std::size_t i = 0; i < kOctets && i < Parts.size(); ++i)
        Octets[i] = StrToIntLoose(Parts[i]);
    return Octets;
}

uint32_t ReadNumber(std::string_view Text) {
    uint32_t Number = 0;
    for (const int32_t Octet : ReadOctets(Text))
        Number = (Number << 8) | (static_cast<uint32_t>(Octet) & 0xFFu);
    return Number;
}

std::string ElementName(int32_t Octet) {
    return "IP" + std::to_string(Octet);
}

// The elements of the first Depth octets, created where missing.
TXMLNode ForceOctets(TXMLTag& Tree, const TOctets& Octets, std::size_t Depth) {
    std::array<std::string, kOctets> Names;
    TXMLPath Path;
    for (std::size_t i = 0; i < Depth; ++i) {
        Names[i] = ElementName(Octets[i]);
        Path.push_back(Names[i]);
    }
    return Tree.ForcePath(Tree.ForceRoot(), Path);
}

// The walk counts in 64 bits: a range that ends at 255.255.255.255 must end after its
// last block instead of wrapping round to 0.
void AddBlocks(TXMLTag& Tree, uint32_t Start, uint32_t End) {
    for (uint64_t Cur = Start; Cur <= End;) {
        const uint64_t Left = End - Cur;
        const TOctets Octets{
            static_cast<int32_t>((Cur >> 24) & 0xFF), static_cast<int32_t>((Cur >> 16) & 0xFF),
            static_cast<int32_t>((Cur >> 8) & 0xFF), static_cast<int32_t>(Cur & 0xFF)};
        std::size_t Depth = 1;
        if (Octets[3] != 0 || Left < 0xFF)
            Depth = 4;
        else if (Octets[2] != 0 || Left < 0xFFFF)
            Depth = 3;
        else if (Octets[1] != 0 || Left < 0xFFFFFF)
            Depth = 2;
        ForceOctets(Tree, Octets, Depth);
        Cur += uint64_t{1} << (8 * (kOctets - Depth));
    }
}

void Mark(TXMLNode Node) {
    TXMLTag::SetAttr(Node, kMarkValue, kMark);
}

bool Marked(TXMLNode Node) {
    return TXMLTag::GetAttr(Node, kMark).value_or("") == kMarkValue;
}

void MarkAddresses(TXMLTag& Tree, const TListString& Addresses, int Level) {
    for (int i = 0; i < Addresses.Count(); ++i) {
        const TOctets Octets = ReadOctets(Addresses.GetString(i));
        TXMLNode Node = Tree.ForceRoot();
        for (std::size_t Depth = 0; Depth < kOctets; ++Depth) {
            if (Depth > 0 && static_cast<int>(Depth) >= Level)
                break;
            Node = Tree.ForcePath(Node, {ElementName(Octets[Depth])});
            Mark(Node);
        }
    }
}

void MarkAll(TXMLNode Node) {
    for (TXMLNode Child : Node.children())
        if (Child.type() == pugi::node_element) {
            Mark(Child);
            MarkAll(Child);
        }
}

// Children before parents: a parent left without children becomes a leaf.
void Prune(TXMLNode Node) {
    for (TXMLNode Child = Node.first_child(); Child;) {
        const TXMLNode Next = Child.next_sibling();
        if (Child.type() == pugi::node_element) {
            Prune(Child);
            if (!Marked(Child))
                Node.remove_child(Child);
        }
        Child = Next;
    }
}

bool HasChildElement(TXMLNode Node) {
    for (TXMLNode Child : Node.children())
        if (Child.type() == pugi::node_element)
            return true;
    return false;
}

void WriteLeaves(TXMLNode Node, const std::string& Prefix, std::size_t Depth,
                 std::vector<std::string>& Lines) {
    for (TXMLNode Child : Node.children()) {
        if (Child.type() != pugi::node_element)
            continue;
        const std::string Path = Prefix + std::string(Child.name()).substr(2);
        if (HasChildElement(Child))
            WriteLeaves(Child, Path + ".", Depth + 1, Lines);
        else
            Lines.push_back(Depth + 1 < kOctets ? Path + "." : Path);
    }
}

} // namespace

void BlockTree(std::vector<std::string>& Lines, const TListString* Addresses,
               std::string_view Start, int Level, std::string_view End) {
    TXMLTag Tree;
    AddBlocks(Tree, ReadNumber(Start), ReadNumber(End));
    if (Addresses)
        MarkAddresses(Tree, *Addresses, Level);
    else
        MarkAll(Tree.ForceRoot());
    const TXMLNode Root = Tree.ForceRoot();
    Prune(Root);
    WriteLeaves(Root, {}, 0, Lines);
}

} // namespace quellar
