// The regular-expression service: PCRE2 (with JIT) in the JavaScript-compatible mode.
// Every search ignores case (unless asked otherwise) and is multi-line; matches are
// leftmost and non-overlapping. Positions and lengths are bytes of the Shift_JIS text.
#pragma once

#include "common/LibList.h"
#include "tavrine/RegExpSubject.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrine {

struct TRegExpItem {
    int32_t Position = 0; // 0-based byte offset in the searched Shift_JIS text
    int32_t Length = 0;   // byte length of the match
    std::string Value;    // the matched bytes
};

class TRegExpList : public TListObject<TRegExpItem> {};

// A pattern that does not compile ("検索条件：" and the pattern), or a search that ran out
// of its limits (the pattern is too complex for the text: said so, since its syntax is
// fine). The pattern is echoed up to kEchoedPatternChars characters. Shift_JIS.
class ERegExpError : public std::runtime_error {
public:
    enum TKind { Syntax, TooComplex };
    explicit ERegExpError(std::string_view Pattern, TKind Kind = Syntax);
    TKind Kind() const { return Why; }

private:
    TKind Why;
};

// A pattern is for a user to recognise in a message, not to read in full.
constexpr int kEchoedPatternChars = 60;

// Flags of RegExpSearch.
constexpr unsigned reGlobal = 1;     // all matches, not just the first
constexpr unsigned reIgnoreCase = 2; // letter case not significant

// Limits that keep a pathological pattern from hanging a run.
struct TRegExpLimits {
    uint32_t MatchLimit = 10'000'000;
    uint32_t DepthLimit = 100'000;
    std::size_t JitStackMax = 64u << 20;
};

// One compiled pattern with its match data; compile once, search many texts.
class TRegExp {
public:
    // Pattern in Shift_JIS; raises ERegExpError when it does not compile.
    explicit TRegExp(std::string_view Pattern, bool IgnoreCase = true,
                     const TRegExpLimits& Limits = {});
    ~TRegExp();
    TRegExp(const TRegExp&) = delete;
    TRegExp& operator=(const TRegExp&) = delete;

    const std::string& Pattern() const { return Source; }

    // Calls Each(Position, Length) for every match, left to right. Raises ERegExpError
    // when a search exceeds its limits.
    template <class F> void ForEachMatch(TRegExpSubject& Subject, F&& Each) {
        if (CannotMatch(Subject.Sjis()))
            return;
        const std::string_view Text = Subject.Matched();
        std::size_t Start = 0;
        std::size_t Begin, End;
        while (Find(Text, Subject.IsAscii(), Start, Begin, End)) {
            const std::size_t SjisBegin = Subject.SjisOffset(Begin);
            Each(SjisBegin, Subject.SjisOffset(End) - SjisBegin);
            Start = NextStart(Text, Begin, End);
            if (Start > Text.size())
                break;
        }
    }

    // True when the text has a match.
    bool Matches(TRegExpSubject& Subject);
    // The first match at or after Start in Text, which is the text the matcher sees
    // (TRegExpSubject::Matched) of a text that is all ASCII or not; offsets are those of
    // Text. Raises ERegExpError when the search exceeds its limits.
    bool Find(std::string_view Text, bool Ascii, std::size_t Start, std::size_t& Begin,
              std::size_t& End);
    // Where a search for all matches goes on after the match [Begin, End) of Text.
    static std::size_t NextStart(std::string_view Text, std::size_t Begin, std::size_t End);
    // True when a match never looks past the line it lies in: nothing in the pattern
    // asks for the text before or after the match (look-around, \A, \z, \Z, \G, \K,
    // verbs). Such a pattern finds in a text of many lines what it finds in each line,
    // apart from matches that cross a line end.
    bool StaysInItsLine() const { return InLine; }
    // True when the pattern is all ASCII, so that Find can search bytes as they are
    // (Ascii true) whatever they hold; an ASCII text gets what its own search gets.
    bool SearchesBytes() const;
    // The last match; false when there is none.
    bool LastMatch(TRegExpSubject& Subject, std::size_t& Position, std::size_t& Length);
    // The matches as a list (all of them, or only the first).
    TRegExpList Search(std::string_view Text, bool All = true);

    // True when Sjis cannot hold a match, told from what the compiled pattern says every
    // match needs (a least length, a first byte, a byte it must contain), without
    // converting the text. False says nothing.
    bool CannotMatch(std::string_view Sjis) const {
        if (Sjis.size() < Needs.MinBytes)
            return true;
        if (Needs.Wanted == 0)
            return false;
        unsigned Seen = 0;
        for (const char C : Sjis)
            if ((Seen |= Needs.Bytes[static_cast<unsigned char>(C)]) == Needs.Wanted)
                return false;
        return true;
    }

private:
    struct TImpl;
    // Bytes that a text must hold somewhere: bit 1 one of the possible first bytes of a
    // match, bit 2 the byte every match contains. Only ASCII bytes are ever asked for:
    // they stand for the same characters in the Shift_JIS text and in its UTF-8 form.
    struct TNeeds {
        std::size_t MinBytes = 0;
        unsigned Wanted = 0;
        std::array<uint8_t, 256> Bytes{};
    };
    void LearnNeeds();

    std::string Source;
    bool InLine = false;
    TNeeds Needs;
    std::unique_ptr<TImpl> Impl;
};

// The simple form: compiles Pattern for this one search.
TRegExpList RegExpSearch(std::string_view Text, std::string_view Pattern,
                         unsigned Flags = reGlobal | reIgnoreCase);

} // namespace tavrine
