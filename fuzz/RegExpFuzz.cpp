// A pattern the user typed over a line of any input: it compiles or is refused with the
// syntax error, and every search ends, by a match, no match, or the limits. Each match
// lies inside the text and is the text at its place.
#include "fuzz/FuzzKit.h"
#include "tavrine/RegExpSubject.h"
#include "tavrine/TRegExp.h"

#include <memory>
#include <string>

using namespace tavrine;
using fuzzkit::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    if (Size == 0)
        return 0;
    const std::string_view Text = fuzzkit::AsText(Data + 1, Size - 1);
    const std::size_t Break = Text.find('\n');
    const std::string_view Pattern = Text.substr(0, Break);
    const std::string_view Line = Break == Text.npos ? "" : Text.substr(Break + 1);
    // Small limits: a search that would run long fails fast instead of timing out here.
    TRegExpLimits Limits;
    Limits.MatchLimit = 100'000;
    Limits.DepthLimit = 10'000;
    std::unique_ptr<TRegExp> Expression;
    try {
        Expression = std::make_unique<TRegExp>(Pattern, (Data[0] & 1) != 0, Limits);
    } catch (const ERegExpError& Error) {
        Require(Error.Kind() == ERegExpError::Syntax, "compiling raised another error");
        return 0;
    }
    try {
        const TRegExpList Found = Expression->Search(Line, (Data[0] & 2) != 0);
        for (int i = 0; i < Found.Count(); ++i) {
            const TRegExpItem& Item = Found[i];
            Require(Item.Position >= 0 && Item.Length >= 0 &&
                        static_cast<std::size_t>(Item.Position) +
                                static_cast<std::size_t>(Item.Length) <=
                            Line.size(),
                    "a match lies outside the text");
            Require(Line.substr(static_cast<std::size_t>(Item.Position),
                                static_cast<std::size_t>(Item.Length)) == Item.Value,
                    "a match's value is not the text at its place");
        }
        TRegExpSubject Subject(Line);
        const bool Matched = Expression->Matches(Subject);
        std::size_t Position = 0, Length = 0;
        Require(Expression->LastMatch(Subject, Position, Length) == Matched,
                "Matches and LastMatch disagree");
        Require(Matched == (Found.Count() > 0), "Matches and Search disagree");
        Require(!Matched || Position + Length <= Line.size(),
                "the last match lies outside the text");
    } catch (const ERegExpError& Error) {
        Require(Error.Kind() == ERegExpError::TooComplex, "searching raised a syntax error");
    }
    return 0;
}
