// The range is laid out as a tree with one node per octet (10 under the root, 20 under
// that, ...): a node without children stands for the whole block of its depth. Marking
// the addresses' paths and pruning what is not marked leaves the blocks to write as the
// leaves. The nodes live in one array, children in the order they were added, so that the
// leaves come out in the order the blocks and the addresses made them.
#include "quellar/investigate/BlockTree.h"

#include "common/LibConv.h"

namespace quellar {

namespace {

constexpr std::size_t kOctets = 4;

// ReadOctets for a text of digits and separators only, the form the cache keeps, read in
// place; false for any other text.
bool ReadDigitOctets(std::string_view Text, TBlockOctets& Octets) {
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

// The first four parts of Text split at ".", "/" and "-", each read leniently; missing
// parts are 0.
TBlockOctets ReadOctets(std::string_view Text) {
    TBlockOctets Octets{};
    if (TBlockOctets Digits{}; ReadDigitOctets(Text, Digits))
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

class TTree {
public:
    TTree() { Nodes.emplace_back(); }

    static constexpr int Root = 0;

    // The child of Parent for Octet, added last when missing.
    int Child(int Parent, int32_t Octet) {
        const int Last = Nodes[Index(Parent)].Last;
        if (Last >= 0 && Nodes[Index(Last)].Octet == Octet)
            return Last; // blocks are added in ascending order
        for (int C = Nodes[Index(Parent)].First; C >= 0; C = Nodes[Index(C)].Next)
            if (Nodes[Index(C)].Octet == Octet)
                return C;
        const int Added = static_cast<int>(Nodes.size());
        Nodes.push_back({Octet, false, -1, -1, -1});
        TNode& P = Nodes[Index(Parent)];
        if (P.Last >= 0)
            Nodes[Index(P.Last)].Next = Added;
        else
            P.First = Added;
        P.Last = Added;
        return Added;
    }

    int Path(const TBlockOctets& Octets, std::size_t Depth) {
        int Node = Root;
        for (std::size_t i = 0; i < Depth; ++i)
            Node = Child(Node, Octets[i]);
        return Node;
    }

    void Mark(int Node) { Nodes[Index(Node)].Marked = true; }
    void MarkAll() {
        for (std::size_t i = 1; i < Nodes.size(); ++i)
            Nodes[i].Marked = true;
    }

    // Pruning removes every node that is not marked with everything below it: what stays
    // is each path marked all the way down, and its leaves are the blocks.
    void WriteLeaves(int Node, TBlock& Path, std::vector<TBlock>& Blocks) const {
        const std::size_t Depth = Path.Depth;
        for (int C = Nodes[Index(Node)].First; C >= 0; C = Nodes[Index(C)].Next) {
            if (!Nodes[Index(C)].Marked)
                continue;
            Path.Octets[Depth] = Nodes[Index(C)].Octet;
            Path.Depth = Depth + 1;
            if (HasMarkedChild(C))
                WriteLeaves(C, Path, Blocks);
            else
                Blocks.push_back(Path);
        }
        Path.Depth = Depth;
    }

private:
    struct TNode {
        int32_t Octet = 0;
        bool Marked = false;
        int First = -1; // children
        int Last = -1;
        int Next = -1; // sibling
    };

    static std::size_t Index(int Node) { return static_cast<std::size_t>(Node); }

    bool HasMarkedChild(int Node) const {
        for (int C = Nodes[Index(Node)].First; C >= 0; C = Nodes[Index(C)].Next)
            if (Nodes[Index(C)].Marked)
                return true;
        return false;
    }

    std::vector<TNode> Nodes;
};

// The walk counts in 64 bits: a range that ends at 255.255.255.255 must end after its
// last block instead of wrapping round to 0.
void AddBlocks(TTree& Tree, uint32_t Start, uint32_t End) {
    for (uint64_t Cur = Start; Cur <= End;) {
        const uint64_t Left = End - Cur;
        const TBlockOctets Octets = OctetsOfNumber(static_cast<uint32_t>(Cur));
        std::size_t Depth = 1;
        if (Octets[3] != 0 || Left < 0xFF)
            Depth = 4;
        else if (Octets[2] != 0 || Left < 0xFFFF)
            Depth = 3;
        else if (Octets[1] != 0 || Left < 0xFFFFFF)
            Depth = 2;
        Tree.Path(Octets, Depth);
        Cur += uint64_t{1} << (8 * (kOctets - Depth));
    }
}

void MarkAddresses(TTree& Tree, const std::vector<TBlockOctets>& Addresses, int Level) {
    for (const TBlockOctets& Octets : Addresses) {
        int Node = TTree::Root;
        for (std::size_t Depth = 0; Depth < kOctets; ++Depth) {
            if (Depth > 0 && static_cast<int>(Depth) >= Level)
                break;
            Node = Tree.Child(Node, Octets[Depth]);
            Tree.Mark(Node);
        }
    }
}

} // namespace

TBlockOctets OctetsOfNumber(uint32_t Address) {
    return {static_cast<int32_t>((Address >> 24) & 0xFF),
            static_cast<int32_t>((Address >> 16) & 0xFF),
            static_cast<int32_t>((Address >> 8) & 0xFF), static_cast<int32_t>(Address & 0xFF)};
}

void SelectBlocks(std::vector<TBlock>& Blocks, const std::vector<TBlockOctets>* Addresses,
                  std::string_view Start, int Level, std::string_view End) {
    Blocks.clear();
    TTree Tree;
    AddBlocks(Tree, ReadNumber(Start), ReadNumber(End));
    if (Addresses)
        MarkAddresses(Tree, *Addresses, Level);
    else
        Tree.MarkAll();
    TBlock Path;
    Tree.WriteLeaves(TTree::Root, Path, Blocks);
}

std::string BlockLine(const TBlock& Block) {
    std::string Line;
    for (std::size_t i = 0; i < Block.Depth; ++i) {
        if (i > 0)
            Line += '.';
        Line += std::to_string(Block.Octets[i]);
    }
    if (Block.Depth < kOctets)
        Line += '.';
    return Line;
}

void BlockTree(std::vector<std::string>& Lines, const TListString* Addresses,
               std::string_view Start, int Level, std::string_view End) {
    std::vector<TBlockOctets> Read;
    if (Addresses)
        for (int i = 0; i < Addresses->Count(); ++i)
            Read.push_back(ReadOctets(Addresses->GetString(i)));
    std::vector<TBlock> Blocks;
    SelectBlocks(Blocks, Addresses ? &Read : nullptr, Start, Level, End);
    for (const TBlock& Block : Blocks)
        Lines.push_back(BlockLine(Block));
}

} // namespace quellar
