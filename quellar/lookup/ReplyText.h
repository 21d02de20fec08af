// Lines of a WHOIS reply and their folded forms, shared by the reply scanners.
//
// A reply ends at its first NUL byte; lines break at CR LF, LF or CR. Matching runs on
// the folded line (MapString: half-width, lower case); values are cut from the line as
// received, so folded offsets are carried back to received ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

// The reply up to its first NUL byte.
std::string_view ReplyBody(std::string_view Reply);

// Walks the lines of a reply, one at a time.
class TLineCursor {
public:
    explicit TLineCursor(std::string_view Reply) : Rest(ReplyBody(Reply)), More(true) {}
    // The next line; false after the last one.
    bool Next(std::string_view& Line);

private:
    std::string_view Rest;
    bool More;
};

// MapString(Line) into Out, reusing its storage; a line of plain ASCII only needs its
// letters lowered.
void MapLine(std::string_view Line, std::string& Out);

// Offset of the first occurrence of Key in Mapped that starts on a character boundary;
// npos when there is none. An empty key is never found.
std::size_t FindKey(std::string_view Mapped, std::string_view Key);

// Offset in Line of the folded offset MappedOffset of Mapped = MapString(Line). An offset
// that falls inside the folded form of a character goes to that character's end when
// RoundUp is set, else to its start.
std::size_t ReceivedOffset(std::string_view Line, std::string_view Mapped, std::size_t MappedOffset,
                           bool RoundUp);

// A reply split into lines, each folded once, for callers that ask many questions of
// the same reply. The folded lines are kept in one text, apart by line breaks, so that a
// key is searched through the whole reply at once instead of line by line.
class TMappedReply {
public:
    explicit TMappedReply(std::string_view Reply);
    // Folds Reply in place of the reply held, keeping the storage: a bulk run folds one
    // reply after another.
    void Assign(std::string_view Reply);

    int LineCount() const { return static_cast<int>(Lines.size()); }
    std::string_view Line(int Index) const { return Lines[static_cast<std::size_t>(Index)]; }
    std::string_view Mapped(int Index) const {
        const TSpan& S = Spans[static_cast<std::size_t>(Index)];
        return std::string_view(Folded).substr(S.Offset, S.Size);
    }

    // The first line from First on whose folded form holds Key on a character boundary
    // (what FindKey finds); LineCount() when there is none.
    int FindLine(std::string_view Key, int First) const;

private:
    struct TSpan {
        std::size_t Offset, Size;
        bool Ascii; // every offset is a character boundary
    };
    struct TFound {
        int From, Line; // Line: the first line from From on that holds the key
    };
    bool FoldAscii(std::string_view Body);
    void FoldLines(std::string_view Body);
    void AddLine(std::string_view Body, std::size_t Offset, std::size_t Size);
    // False when Key cannot be in Folded; true does not mean it is.
    bool MayHold(std::string_view Key) const;
    void MarkPairs();
    int SearchLine(std::string_view Key, int First) const;
    int LineAt(std::size_t Offset, int From) const;
    bool AtBoundary(int Line, std::size_t Offset) const;

    std::vector<std::string_view> Lines; // views into the caller's reply
    std::vector<std::uint32_t> Breaks;   // offsets of CR and LF, while folding
    std::string Folded;
    std::vector<TSpan> Spans;
    // Pairs of adjacent bytes present in Folded, hashed: most keys a reply lacks have a
    // pair it lacks, and are turned away without a search through the whole reply. (A
    // table of single bytes as well would cost more to fill than it saves.)
    // One byte per slot: plain stores while folding, where bits would chain each store
    // to the load before it.
    std::array<unsigned char, 1024> Pairs;
    struct TMemo {
        std::uint32_t KeyAt; // in MemoKeys
        std::uint32_t KeySize;
        TFound Found;
    };
    TMemo* FindMemo(std::string_view Key, std::size_t& Slot) const;
    void AddMemo(std::string_view Key, std::size_t Slot, TFound Found) const;

    // Searches already done, so that resumed scans of a long reply stay linear. A reply
    // is asked the same few dozen keys many times: a small hashed table of slots finds
    // them without a walk through the list or a hash of their whole text.
    static constexpr std::size_t kSlottedMemos = 192;
    mutable std::vector<TMemo> Memos;
    mutable std::string MemoKeys;
    mutable std::array<std::uint8_t, 256> MemoSlots{}; // index + 1 in Memos; 0: free
};

} // namespace quellar
