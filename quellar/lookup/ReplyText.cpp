#include "quellar/lookup/ReplyText.h"

#include "common/ByteSearch.h"
#include "common/LibStr.h"
#include "common/LineSplit.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellar {

std::string_view ReplyBody(std::string_view Reply) {
    const void* Nul = std::memchr(Reply.data(), 0, Reply.size());
    if (Nul == nullptr)
        return Reply;
    return Reply.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - Reply.data()));
}

bool TLineCursor::Next(std::string_view& Line) {
    if (!More)
        return false;
    // Unlike NextLineOf, an empty reply is one empty line.
    const std::size_t End = LineEnd(Rest, 0);
    Line = Rest.substr(0, End);
    Rest.remove_prefix(End == Rest.size() ? End : AfterLineEnd(Rest, End));
    // A text that ends with a line break has no empty line after it.
    More = !Rest.empty();
    return true;
}

namespace {

bool IsAscii(std::string_view S) {
    unsigned char High = 0;
    for (const char C : S)
        High |= static_cast<unsigned char>(C);
    return High < 0x80;
}

// Appends the folded Line to Out; true when it is plain ASCII.
bool AppendMapped(std::string_view Line, std::string& Out) {
    if (!IsAscii(Line)) {
        const std::size_t At = Out.size();
        Out.resize(At + Line.size());
        Out.resize(At + MapStringTo(Line, Out.data() + At));
        return IsAscii(std::string_view(Out).substr(At));
    }
    const std::size_t At = Out.size();
    Out.resize(At + Line.size());
    std::transform(Line.begin(), Line.end(), Out.begin() + static_cast<std::ptrdiff_t>(At),
                   [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; });
    return true;
}

// The pair as a 16-bit number with the first byte low, hashed by a 16-bit product: the
// form sixteen lanes of a vector compute at once.
constexpr unsigned kPairFactor = 0x9E37; // odd: the product keeps every bit of the pair
constexpr int kPairShift = 6;            // the product's top 10 bits

std::size_t PairSlot(unsigned char First, unsigned char Second) {
    const unsigned Pair = (unsigned{Second} << 8) | First;
    return static_cast<std::uint16_t>(Pair * kPairFactor) >> kPairShift;
}

} // namespace

void MapLine(std::string_view Line, std::string& Out) {
    Out.clear();
    AppendMapped(Line, Out);
}

namespace {

std::size_t Search(std::string_view Text, std::string_view Key, std::size_t From) {
    if (From > Text.size())
        return std::string_view::npos;
    const char* Hit = FindBytes(Text.data() + From, Text.data() + Text.size(), Key);
    return Hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(Hit - Text.data());
}

} // namespace

std::size_t FindKey(std::string_view Mapped, std::string_view Key) {
    if (Key.empty())
        return std::string_view::npos;
    std::size_t Boundary = 0; // a character boundary at or before the candidate
    for (std::size_t Pos = Search(Mapped, Key, 0); Pos != std::string_view::npos;
         Pos = Search(Mapped, Key, Pos + 1)) {
        while (Boundary < Pos)
            Boundary += static_cast<std::size_t>(CharSize(Mapped, Boundary));
        if (Boundary == Pos)
            return Pos;
    }
    return std::string_view::npos;
}

std::size_t ReceivedOffset(std::string_view Line, std::string_view Mapped, std::size_t MappedOffset,
                           bool RoundUp) {
    if (Line.size() == Mapped.size())
        return MappedOffset; // folding never lengthens a character, so none shrank
    std::size_t Folded = 0;
    for (std::size_t i = 0; i < Line.size();) {
        const std::size_t Size = i + 1 < Line.size() ? CharSize(Line, i) : 1;
        if (Folded == MappedOffset)
            return i;
        const std::size_t FoldedSize = MapString(Line.substr(i, Size)).size();
        if (Folded + FoldedSize > MappedOffset)
            return RoundUp ? i + Size : i;
        Folded += FoldedSize;
        i += Size;
    }
    return Line.size();
}

namespace {

// Lowers the letters of eight bytes below 0x80 at once; bytes from 0x80 are kept.
std::uint64_t LowerEight(std::uint64_t Word) {
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t High = Ones * 0x80;
    const std::uint64_t Low = Word & ~High;
    // Per byte below 0x80 no sum carries: its high bit says ">= 'A'" and "> 'Z'".
    const std::uint64_t FromA = Low + Ones * (0x80 - 'A');
    const std::uint64_t AfterZ = Low + Ones * (0x80 - 'Z' - 1);
    const std::uint64_t Upper = FromA & ~AfterZ & ~Word & High;
    return Word | (Upper >> 2); // 0x80 >> 2 is the case bit
}

// Writes Line with its ASCII letters lowered to Out; true when it is plain ASCII. Eight
// bytes at a time: a reply is folded whole for every cached lookup.
bool LowerLine(std::string_view Line, char* Out) {
    std::uint64_t High = 0;
    std::size_t i = 0;
    for (; i + 8 <= Line.size(); i += 8) {
        std::uint64_t Word;
        std::memcpy(&Word, Line.data() + i, 8);
        High |= Word;
        Word = LowerEight(Word);
        std::memcpy(Out + i, &Word, 8);
    }
    unsigned char Tail = 0;
    for (; i < Line.size(); ++i) {
        const auto Byte = static_cast<unsigned char>(Line[i]);
        Tail |= Byte;
        Out[i] = static_cast<char>(Byte >= 'A' && Byte <= 'Z' ? Byte + 32 : Byte);
    }
    return ((High & 0x8080808080808080ull) | (Tail & 0x80u)) == 0;
}

} // namespace

namespace {

// 0x80 in every byte of Word that equals Byte, 0 in the others.
std::uint64_t BytesEqual(std::uint64_t Word, unsigned char Byte) {
    constexpr std::uint64_t Low = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t Diff = Word ^ (0x0101010101010101ull * Byte);
    return ~(((Diff & Low) + Low) | Diff | Low);
}

// Lowers the whole of Body into Out (of Body's size) and notes where its CR and LF bytes
// lie; false, with Out unfinished, when Body holds a byte from 0x80 (a line that folding
// may shorten).
bool LowerAscii(std::string_view Body, char* Out, std::vector<std::uint32_t>& Breaks) {
    std::size_t i = 0;
    for (; i + 8 <= Body.size(); i += 8) {
        std::uint64_t Word;
        std::memcpy(&Word, Body.data() + i, 8);
        if ((Word & 0x8080808080808080ull) != 0)
            return false;
        const std::uint64_t Lowered = LowerEight(Word);
        std::memcpy(Out + i, &Lowered, 8);
        std::uint64_t Marks = BytesEqual(Word, '\n') | BytesEqual(Word, '\r');
        if constexpr (std::endian::native == std::endian::big)
            Marks = __builtin_bswap64(Marks); // the first byte's mark is to come out first
        for (; Marks != 0; Marks &= Marks - 1)
            Breaks.push_back(static_cast<std::uint32_t>(i + std::countr_zero(Marks) / 8));
    }
    for (; i < Body.size(); ++i) {
        const auto Byte = static_cast<unsigned char>(Body[i]);
        if (Byte >= 0x80)
            return false;
        Out[i] = static_cast<char>(Byte >= 'A' && Byte <= 'Z' ? Byte + 32 : Byte);
        if (Byte == '\n' || Byte == '\r')
            Breaks.push_back(static_cast<std::uint32_t>(i));
    }
    return true;
}

} // namespace

TMappedReply::TMappedReply(std::string_view Reply) {
    Assign(Reply);
}

void TMappedReply::Assign(std::string_view Reply) {
    Lines.clear();
    Spans.clear();
    Memos.clear();
    MemoKeys.clear();
    MemoSlots.fill(0);
    const std::string_view Body = ReplyBody(Reply);
    // FoldAscii adds no line before it knows the reply is plain ASCII.
    if (Body.size() < UINT32_MAX && FoldAscii(Body))
        return;
    FoldLines(Body);
}

// Plain ASCII replies, most of them, fold byte for byte: the folded text is the lowered
// reply, its line breaks left where they are. Keys hold no line break, so none is found
// across lines, as with the line-by-line folding.
bool TMappedReply::FoldAscii(std::string_view Body) {
    Folded.resize(Body.size());
    Breaks.clear();
    if (!LowerAscii(Body, Folded.data(), Breaks))
        return false;
    // The lines TLineCursor gives: CR LF is one break, and a break at the very end adds
    // no empty line (an empty reply is one empty line).
    Lines.reserve(Breaks.size() + 1);
    Spans.reserve(Breaks.size() + 1);
    std::size_t Start = 0;
    for (std::size_t b = 0; b < Breaks.size(); ++b) {
        const std::size_t At = Breaks[b];
        if (At < Start)
            continue; // the LF of a CR LF
        AddLine(Body, Start, At - Start);
        Start = AfterLineEnd(Body, At);
    }
    if (Start < Body.size() || Lines.empty())
        AddLine(Body, Start, Body.size() - Start);
    MarkPairs();
    return true;
}

void TMappedReply::AddLine(std::string_view Body, std::size_t Offset, std::size_t Size) {
    Lines.push_back(Body.substr(Offset, Size));
    Spans.push_back({Offset, Size, true});
}

// Line by line, each folded on its own: folding may shorten a line that holds bytes
// from 0x80.
void TMappedReply::FoldLines(std::string_view Body) {
    const auto LineFeeds = static_cast<std::size_t>(std::count(Body.begin(), Body.end(), '\n'));
    Lines.reserve(LineFeeds + 1);
    Spans.reserve(LineFeeds + 1);
    // A line break takes at least one byte, and a folded line is not longer: each line
    // folds into the room its own bytes took.
    Folded.assign(Body.size() + 1, '\0');
    std::size_t At = 0;
    TLineCursor Cursor(Body);
    for (std::string_view L; Cursor.Next(L);) {
        std::size_t Size = L.size();
        bool Ascii = LowerLine(L, Folded.data() + At);
        if (!Ascii) {
            Size = MapStringTo(L, Folded.data() + At);
            Ascii = IsAscii(std::string_view(Folded).substr(At, Size));
        }
        Lines.push_back(L);
        Spans.push_back({At, Size, Ascii});
        At += Size;
        Folded[At++] = '\n'; // never part of a line, so no key runs across lines
    }
    Folded.resize(At);
    MarkPairs();
}

// A separate pass over the folded text: marking while folding made every store wait for
// the ones before it (the bytes could alias the marks). Sixteen pairs are hashed at once
// into a small table of slots, so that marking is a load and a store per byte.
void TMappedReply::MarkPairs() {
    Pairs.fill(0);
    const auto* const Text = reinterpret_cast<const unsigned char*>(Folded.data());
    const std::size_t Size = Folded.size();
    if (Size == 0)
        return;
    Pairs[PairSlot('\n', Text[0])] = 1; // the text starts a line
    std::size_t i = 1;
#if defined(__SSE2__)
    const __m128i Factor = _mm_set1_epi16(static_cast<short>(kPairFactor));
    const auto Hash = [Factor](__m128i Lanes) {
        return _mm_srli_epi16(_mm_mullo_epi16(Lanes, Factor), kPairShift);
    };
    alignas(16) std::uint16_t Slots[16];
    for (; i + 16 <= Size; i += 16) {
        const __m128i First = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i - 1));
        const __m128i Second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(Slots), Hash(_mm_unpacklo_epi8(First, Second)));
        _mm_store_si128(reinterpret_cast<__m128i*>(Slots + 8),
                        Hash(_mm_unpackhi_epi8(First, Second)));
        for (const std::uint16_t Slot : Slots)
            Pairs[Slot] = 1;
    }
#endif
    for (; i < Size; ++i)
        Pairs[PairSlot(Text[i - 1], Text[i])] = 1;
}

bool TMappedReply::MayHold(std::string_view Key) const {
    // Folded holds LF only between lines: no key runs across them. (Tested byte by byte:
    // find_first_of searches its set once for every byte of the key.)
    const auto IsBreak = [](char C) { return C == '\r' || C == '\n'; };
    if (!Key.empty() && IsBreak(Key[0]))
        return false;
    // A key of one byte is not turned away by pairs: it is seldom asked for.
    for (std::size_t i = 1; i < Key.size(); ++i)
        if (IsBreak(Key[i]) || Pairs[PairSlot(static_cast<unsigned char>(Key[i - 1]),
                                              static_cast<unsigned char>(Key[i]))] == 0)
            return false;
    return true;
}

int TMappedReply::LineAt(std::size_t Offset, int From) const {
    const auto First = Spans.begin() + From;
    const auto It = std::upper_bound(First, Spans.end(), Offset,
                                     [](std::size_t O, const TSpan& S) { return O < S.Offset; });
    return static_cast<int>(It - Spans.begin()) - 1;
}

bool TMappedReply::AtBoundary(int Line, std::size_t Offset) const {
    const TSpan& S = Spans[static_cast<std::size_t>(Line)];
    if (S.Ascii)
        return true;
    const std::string_view Text = Mapped(Line);
    std::size_t Boundary = 0;
    while (Boundary < Offset - S.Offset)
        Boundary += static_cast<std::size_t>(CharSize(Text, Boundary));
    return Boundary == Offset - S.Offset;
}

int TMappedReply::FindLine(std::string_view Key, int First) const {
    const int Count = LineCount();
    First = std::max(First, 0);
    if (Key.empty() || First >= Count)
        return Count;
    // Turned away before the memo is asked: cheaper than finding it there, and most keys
    // a reply is asked for are not in it.
    if (!MayHold(Key))
        return Count;
    std::size_t Slot = 0;
    TMemo* Memo = FindMemo(Key, Slot);
    if (Memo != nullptr && Memo->Found.From <= First && First <= Memo->Found.Line)
        return Memo->Found.Line;
    const int Line = SearchLine(Key, First);
    if (Memo != nullptr)
        Memo->Found = TFound{First, Line};
    else
        AddMemo(Key, Slot, TFound{First, Line});
    return Line;
}

namespace {

// From the key's size and its first and last eight bytes: as cheap for a long key as for
// a short one, and alike for equal keys wherever they are kept (tables repeat keys).
std::size_t MemoSlotOf(std::string_view Key) {
    const std::size_t Part = std::min<std::size_t>(Key.size(), 8);
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    std::memcpy(&Head, Key.data(), Part);
    std::memcpy(&Tail, Key.data() + Key.size() - Part, Part);
    const std::uint64_t Bits = Head ^ (Tail * 0x100000001B3ull) ^ Key.size();
    return static_cast<std::size_t>((Bits * 0x9E3779B97F4A7C15ull) >> 56); // 8 bits
}

} // namespace

TMappedReply::TMemo* TMappedReply::FindMemo(std::string_view Key, std::size_t& Slot) const {
    const auto Same = [this, Key](const TMemo& Memo) {
        return Memo.KeySize == Key.size() &&
               std::memcmp(MemoKeys.data() + Memo.KeyAt, Key.data(), Key.size()) == 0;
    };
    // At most kSlottedMemos of the 256 slots are taken, so a free one ends every probe.
    for (Slot = MemoSlotOf(Key); MemoSlots[Slot] != 0; Slot = (Slot + 1) % MemoSlots.size()) {
        TMemo& Memo = Memos[MemoSlots[Slot] - 1u];
        if (Same(Memo))
            return &Memo;
    }
    for (std::size_t i = kSlottedMemos; i < Memos.size(); ++i)
        if (Same(Memos[i]))
            return &Memos[i];
    return nullptr;
}

void TMappedReply::AddMemo(std::string_view Key, std::size_t Slot, TFound Found) const {
    if (Memos.size() < kSlottedMemos)
        MemoSlots[Slot] = static_cast<std::uint8_t>(Memos.size() + 1);
    Memos.push_back({static_cast<std::uint32_t>(MemoKeys.size()),
                     static_cast<std::uint32_t>(Key.size()), Found});
    MemoKeys.append(Key);
}

int TMappedReply::SearchLine(std::string_view Key, int First) const {
    const char* const Begin = Folded.data();
    const char* const End = Begin + Folded.size();
    for (const char* Pos = Begin + Spans[static_cast<std::size_t>(First)].Offset;;) {
        const char* Hit = FindBytes(Pos, End, Key);
        if (Hit == nullptr)
            return LineCount();
        const auto Offset = static_cast<std::size_t>(Hit - Begin);
        const int Line = LineAt(Offset, First);
        if (AtBoundary(Line, Offset))
            return Line;
        Pos = Begin + Offset + 1;
    }
}

} // namespace quellar
