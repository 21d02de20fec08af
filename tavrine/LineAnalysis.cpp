#include "tavrine/LineAnalysis.h"

#include "common/LibStr.h"
#include "tavrine/AddressScan.h"
#include "tavrine/AddressText.h"
#include "tavrine/InputText.h"
#include "tavrine/RecognizeDate.h"

namespace tavrine {

bool IsBlankLine(std::string_view Line) {
    for (const char C : Line)
        if (static_cast<unsigned char>(C) > 0x20)
            return false;
    return true;
}

TLineAnalyser::TLineAnalyser(const std::string& LineCondition, const std::string& DateCondition) {
    if (!LineCondition.empty())
        this->LineCondition.emplace(LineCondition);
    if (!DateCondition.empty()) {
        this->DateCondition.emplace(DateCondition);
        DateGroup.emplace(TDateRecognizer::GroupPattern);
    }
}

void TLineAnalyser::Analyse(TAnalysedBlock& Block, const std::atomic<bool>& Cancelled) {
    Block.Lines.clear();
    Block.Addresses.clear();
    const std::string_view Text = Block.Bytes;
    std::size_t Pos = 0;
    std::string_view Line;
    while (NextLineOf(Text, Pos, Line)) {
        if (Cancelled.load(std::memory_order_relaxed))
            return;
        TLineFacts& Facts = Block.Lines.emplace_back();
        Facts.Begin = static_cast<std::size_t>(Line.data() - Text.data());
        Facts.Size = Line.size();
        AnalyseLine(Block, Facts);
    }
}

void TLineAnalyser::AnalyseLine(TAnalysedBlock& Block, TLineFacts& Facts) {
    const std::string_view Line = Block.Line(Facts);
    Subject.Assign(Line);
    // The length in characters only matters for comparing lines when dates are searched;
    // otherwise only an empty line needs telling apart.
    Facts.Length = Line.empty()        ? 0
                   : !DateCondition    ? 1
                   : Subject.IsAscii() ? static_cast<int>(Line.size())
                                       : JLength(Line);
    Facts.Blank = IsBlankLine(Line);
    if (Facts.Blank)
        return;
    try {
        if (LineCondition)
            Facts.LineCondition =
                LineCondition->Matches(Subject) ? TMatchResult::Match : TMatchResult::NoMatch;
    } catch (const ERegExpError&) {
        Facts.LineCondition = TMatchResult::Failed;
    }
    if (DateCondition)
        FindDate(Facts, Line);
    if (!LineCondition || Facts.LineCondition == TMatchResult::Match)
        FindAddresses(Block, Facts, Line);
}

void TLineAnalyser::FindDate(TLineFacts& Facts, std::string_view Line) {
    std::size_t Position = 0, Length = 0;
    try {
        if (!DateCondition->LastMatch(Subject, Position, Length)) {
            Facts.DateCondition = TMatchResult::NoMatch;
            return;
        }
    } catch (const ERegExpError&) {
        Facts.DateCondition = TMatchResult::Failed;
        return;
    }
    Facts.DateCondition = TMatchResult::Match;
    std::size_t GroupPosition = 0;
    Facts.HasDateGroup = TDateRecognizer::LastGroup(*DateGroup, Line.substr(Position, Length),
                                                    GroupPosition, Facts.GroupLength);
    Facts.GroupPosition = Position + GroupPosition;
}

void TLineAnalyser::FindAddresses(TAnalysedBlock& Block, TLineFacts& Facts, std::string_view Line) {
    Facts.FirstAddress = static_cast<uint32_t>(Block.Addresses.size());
    ForEachAddress(Line, [&](std::size_t Position, std::size_t Length) {
        if (IsIPv4Text(Line.substr(Position, Length)))
            Block.Addresses.push_back({Position, Length});
    });
    Facts.AddressCount = static_cast<uint32_t>(Block.Addresses.size() - Facts.FirstAddress);
}

} // namespace tavrine
