#include "common/LibStr.h"

#include <algorithm>
#include <cstring>

namespace {

// Steps over one character at 0-based Offset; a lone lead byte at the end steps past it.
std::size_t NextChar(std::string_view S, std::size_t Offset) {
    return Offset + CharSize(S, Offset);
}

std::string_view ClippedTail(std::string_view S, std::size_t Offset) {
    return Offset >= S.size() ? std::string_view() : S.substr(Offset);
}

// A character occurs in Set when its bytes are found in Set starting at a character
// boundary of Set. A character holding a NUL byte never occurs in any set.
bool OccursInSet(std::string_view Ch, std::string_view Set) {
    if (Ch.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < Set.size(); i = NextChar(Set, i))
        if (Set.compare(i, Ch.size(), Ch) == 0)
            return true;
    return false;
}

// Set, prepared once per call: a character can occur only when some character of Set
// begins with its first byte, and for a single byte that is all it takes.
class TCharSet {
public:
    explicit TCharSet(std::string_view Set) : Set(Set) {
        for (std::size_t i = 0; i < Set.size(); i = NextChar(Set, i))
            if (const auto B = static_cast<unsigned char>(Set[i]); B != 0)
                Leading[B / 64] |= std::uint64_t{1} << (B % 64);
    }
    // Whether the character at Offset of S occurs in the set.
    bool ContainsAt(std::string_view S, std::size_t Offset) const {
        const auto B = static_cast<unsigned char>(S[Offset]);
        if (!(Leading[B / 64] >> (B % 64) & 1))
            return false;
        const std::string_view Ch = S.substr(Offset, CharSize(S, Offset));
        return Ch.size() == 1 || OccursInSet(Ch, Set);
    }

private:
    std::string_view Set;
    std::uint64_t Leading[4] = {}; // first bytes of the characters of Set
};

// The first character of S that occurs in Set: the characters before it and its byte
// offset; when there is none, all characters of S and the offset behind the last one.
struct TCharFind {
    int Chars;
    std::size_t Offset;
    bool Found;
};

TCharFind FindCharOf(std::string_view S, const TCharSet& Set) {
    int Chars = 0;
    std::size_t i = 0;
    for (; i < S.size(); i = NextChar(S, i), ++Chars)
        if (Set.ContainsAt(S, i))
            return {Chars, i, true};
    return {Chars, i, false};
}

} // namespace

int JBytePos(std::string_view S, int N) {
    std::size_t Offset = 0;
    for (int i = 1; i < N && Offset < S.size(); ++i)
        Offset = NextChar(S, Offset);
    return static_cast<int>(Offset) + 1;
}

int JByteCount(std::string_view S, int P, int N) {
    if (P < 1)
        P = 1;
    std::size_t Offset = static_cast<std::size_t>(P) - 1;
    const std::size_t Start = Offset;
    if (Start >= S.size())
        return 0;
    for (int i = 0; i < N && Offset < S.size(); ++i)
        Offset = NextChar(S, Offset);
    // A lone lead byte at the end counts as a character but has no byte behind it.
    return static_cast<int>(std::min(Offset, S.size()) - Start);
}

int JLength(std::string_view S) {
    int Count = 0;
    std::size_t i = 0;
    while (i < S.size()) {
        // Eight bytes below 0x80 are eight characters (no lead byte is below 0x81).
        uint64_t Word;
        if (i + 8 <= S.size() &&
            (std::memcpy(&Word, S.data() + i, 8), (Word & 0x8080808080808080ULL) == 0)) {
            Count += 8;
            i += 8;
            continue;
        }
        i = NextChar(S, i);
        ++Count;
    }
    return Count;
}

std::string JCopy(std::string_view S, int Index, int Count) {
    const int P = JBytePos(S, Index);
    return std::string(ClippedTail(S, P - 1).substr(0, std::max(0, JByteCount(S, P, Count))));
}

std::string JLeft(std::string_view S, int Count) {
    return std::string(S.substr(0, std::max(0, JByteCount(S, 1, Count))));
}

std::string JRight(std::string_view S, int Count) {
    if (Count <= 0)
        return std::string();
    return JCopy(S, JLength(S) - Count + 1, Count);
}

void JDelete(std::string& S, int Index, int Count) {
    const int P = JBytePos(S, Index);
    const int Bytes = JByteCount(S, P, Count);
    if (static_cast<std::size_t>(P - 1) < S.size() && Bytes > 0)
        S.erase(static_cast<std::size_t>(P - 1), static_cast<std::size_t>(Bytes));
}

std::string JTrimLeft(std::string_view S, std::string_view Set) {
    const TCharSet Chars(Set);
    std::size_t i = 0;
    while (i < S.size() && Chars.ContainsAt(S, i))
        i = NextChar(S, i);
    return std::string(ClippedTail(S, i));
}

namespace {

// A set of bytes below 0x40 holds no second byte of a double-byte character, so it can
// be trimmed from the end without walking the text from its start; only a lead byte right
// before the cut takes the first trimmed byte back as its pair.
bool BelowTrailBytes(std::string_view Set) {
    for (const char C : Set)
        if (static_cast<unsigned char>(C) >= 0x40)
            return false;
    return true;
}

} // namespace

std::string JTrimRight(std::string_view S, std::string_view Set) {
    if (BelowTrailBytes(Set)) {
        std::size_t End = S.size();
        while (End > 0 && S[End - 1] != '\0' && Set.find(S[End - 1]) != std::string_view::npos)
            --End;
        // Lead-range bytes pair up from the last byte that cannot be one.
        std::size_t Leads = 0;
        for (std::size_t i = End; End < S.size() && i > 0 && IsLeadByte(S[i - 1]); --i)
            ++Leads;
        return std::string(S.substr(0, End + Leads % 2));
    }
    const TCharSet Chars(Set);
    std::size_t End = 0;
    for (std::size_t i = 0; i < S.size(); i = NextChar(S, i))
        if (!Chars.ContainsAt(S, i))
            End = NextChar(S, i);
    return std::string(S.substr(0, End));
}

std::string JTrim(std::string_view S, std::string_view Set) {
    return JTrimRight(JTrimLeft(S, Set), Set);
}

int JCharPos(std::string_view S, std::string_view Set) {
    const TCharFind Find = FindCharOf(S, TCharSet(Set));
    return Find.Found ? Find.Chars + 1 : 0;
}

std::string JRemoveChars(std::string_view S, std::string_view Set) {
    return JReplaceChars(S, Set, {});
}

std::string JReplaceChars(std::string_view S, std::string_view Set, std::string_view Text) {
    const TCharSet Chars(Set);
    std::string Result;
    Result.reserve(S.size());
    for (std::size_t i = 0; i < S.size(); i = NextChar(S, i)) {
        if (Chars.ContainsAt(S, i))
            Result += Text;
        else
            Result += S.substr(i, CharSize(S, i));
    }
    return Result;
}

std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New) {
    if (Old.empty())
        return std::string(S);
    std::string Result;
    Result.reserve(S.size());
    std::size_t Copied = 0; // S before Copied is in Result already
    std::size_t i = 0;
    while (i < S.size()) {
        if (S[i] == Old[0] && S.compare(i, Old.size(), Old) == 0) {
            Result.append(S.substr(Copied, i - Copied));
            Result += New;
            i += Old.size();
            Copied = i;
        } else {
            i = NextChar(S, i);
        }
    }
    Result.append(ClippedTail(S, Copied));
    return Result;
}

int TTokenizer::GetToken(std::string& Token, std::string_view Source, std::string_view Delimiters) {
    if (!Source.empty()) {
        Buffer.assign(Source);
        Offset = 0;
        // Of the remaining-character count only the sign is ever read: not negative while
        // a token, perhaps empty, is still owed. Counting it exactly would cost a pass.
        Remaining = 0;
    }
    const std::string_view Rest = ClippedTail(Buffer, Offset);
    if (Rest.empty() && Remaining < 0) {
        Token.clear();
        return -1;
    }
    // k characters of token, then the delimiter (or the end of the buffer)
    const TCharFind Find = FindCharOf(Rest, TCharSet(Delimiters));
    const int k = Find.Chars;
    Token.assign(Rest.substr(0, Find.Offset));
    Offset += Find.Found ? NextChar(Rest, Find.Offset) : Rest.size();
    Remaining = Find.Found ? 0 : -1;
    return k;
}

std::string_view TrimBlanks(std::string_view S, TBlanks Blanks) {
    const auto IsBlank = [Blanks](char C) {
        const auto B = static_cast<unsigned char>(C);
        return Blanks == TBlanks::SpaceTab ? B == ' ' || B == '\t' : B <= 0x20;
    };
    while (!S.empty() && IsBlank(S.front()))
        S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back()))
        S.remove_suffix(1);
    return S;
}
