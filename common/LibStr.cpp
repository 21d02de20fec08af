#include "LibStr.h"

#include <algorithm>

namespace {

// Steps over one character at 0-based Offset; a lone lead byte at the end steps past it.
std::size_t NextChar(std::string_view S, std::size_t Offset) { return Offset + CharSize(S, Offset); }

std::string_view ClippedTail(std::string_view S, std::size_t Offset) {
    return Offset >= S.size() ? std::string_view() : S.substr(Offset);
}

// A character occurs in Set when its bytes are found in Set starting at a character
// boundary of Set. A NUL byte ends Set and never occurs in it.
bool OccursInSet(std::string_view Ch, std::string_view Set) {
    if (Ch.find('\0') != std::string_view::npos)
        return false;
    Set = Set.substr(0, Set.find('\0'));
    for (std::size_t i = 0; i < Set.size(); i = NextChar(Set, i))
        if (Set.compare(i, Ch.size(), Ch) == 0)
            return true;
    return false;
}

std::string_view CharAt(std::string_view S, std::size_t Offset) {
    return S.substr(Offset, CharSize(S, Offset));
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
    for (int i = 0; i < N && Offset < S.size(); ++i)
        Offset = NextChar(S, Offset);
    return static_cast<int>(Offset - Start);
}

int JLength(std::string_view S) {
    int Count = 0;
    for (std::size_t i = 0; i < S.size(); i = NextChar(S, i))
        ++Count;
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
    std::size_t i = 0;
    while (i < S.size() && OccursInSet(CharAt(S, i), Set))
        i = NextChar(S, i);
    return std::string(ClippedTail(S, i));
}

std::string JTrimRight(std::string_view S, std::string_view Set) {
    std::size_t End = 0;
    for (std::size_t i = 0; i < S.size(); i = NextChar(S, i))
        if (!OccursInSet(CharAt(S, i), Set))
            End = NextChar(S, i);
    return std::string(S.substr(0, End));
}

std::string JTrim(std::string_view S, std::string_view Set) { return JTrimRight(JTrimLeft(S, Set), Set); }

int JCharPos(std::string_view S, std::string_view Set) {
    int Position = 1;
    for (std::size_t i = 0; i < S.size(); i = NextChar(S, i), ++Position)
        if (OccursInSet(CharAt(S, i), Set))
            return Position;
    return 0;
}

std::string JRemoveChars(std::string_view S, std::string_view Set) { return JReplaceChars(S, Set, {}); }

std::string JReplaceChars(std::string_view S, std::string_view Set, std::string_view Text) {
    std::string Result;
    Result.reserve(S.size());
    for (std::size_t i = 0; i < S.size(); i = NextChar(S, i)) {
        const std::string_view Ch = CharAt(S, i);
        if (OccursInSet(Ch, Set))
            Result += Text;
        else
            Result += Ch;
    }
    return Result;
}

std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New) {
    if (Old.empty())
        return std::string(S);
    std::string Result;
    Result.reserve(S.size());
    std::size_t i = 0;
    while (i < S.size()) {
        if (S.compare(i, Old.size(), Old) == 0) {
            Result += New;
            i += Old.size();
        } else {
            const std::size_t Next = std::min(NextChar(S, i), S.size());
            Result += S.substr(i, Next - i);
            i = Next;
        }
    }
    return Result;
}

int TTokenizer::GetToken(std::string& Token, std::string_view Source, std::string_view Delimiters) {
    if (!Source.empty()) {
        Buffer.assign(Source);
        Offset = 0;
        Remaining = JLength(Source);
    }
    const std::string_view Rest = ClippedTail(Buffer, Offset);
    if (Rest.empty() && Remaining < 0) {
        Token.clear();
        return -1;
    }
    int k = JCharPos(Rest, Delimiters) - 1;
    if (k < 0)
        k = JLength(Rest);
    const int TokenBytes = JByteCount(Rest, 1, k);
    Token.assign(Rest.substr(0, static_cast<std::size_t>(TokenBytes)));
    Offset += static_cast<std::size_t>(JByteCount(Rest, 1, k + 1));
    Remaining -= k + 1;
    return k;
}

void TTokenizer::Reset() {
    Buffer.clear();
    Offset = 0;
    Remaining = -1;
}

TTokenizer& SharedTokenizer() {
    static TTokenizer Shared;
    return Shared;
}

int GetToken(std::string& Token, std::string_view Source, std::string_view Delimiters) {
    return SharedTokenizer().GetToken(Token, Source, Delimiters);
}
