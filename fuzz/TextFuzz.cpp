// The small readers of both programs: CSV lines, dates, address ranges and the blocks
// the blacklist makes of a range. Each has a property a user relies on: a CSV line
// written from fields splits back into them, a date the program wrote reads as itself,
// a canonical range normalises to itself, and the blocks of a range cover it exactly.
#include "common/LibCSV.h"
#include "common/LibConv.h"
#include "common/LibDate.h"
#include "common/LibList.h"
#include "common/LibStr.h"
#include "fuzz/FuzzKit.h"
#include "quellar/investigate/BlockTree.h"
#include "quellar/lookup/Address.h"
#include "tavrine/RecognizeDate.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace quellar;
using fuzzkit::Require;

namespace {

const TFixedClock& Clock() {
    static const TFixedClock Today(EncodeDate(2026, 12, 16));
    return Today;
}

// A lead byte with no trail byte after it takes a closing quote as its trail: such a
// field cannot be written so that it reads back, and no Shift_JIS text holds one.
bool EndsInLoneLeadByte(std::string_view Field) {
    std::size_t At = 0;
    while (At < Field.size()) {
        if (At + 1 == Field.size() && IsLeadByte(static_cast<unsigned char>(Field[At])))
            return true;
        At += static_cast<std::size_t>(CharSize(Field, At));
    }
    return false;
}

void CsvLine(std::string_view Line) {
    for (const bool QuoteAll : {false, true}) {
        TCSVList Fields;
        Fields.QuoteAll = QuoteAll;
        Fields.SetCSVLine(Line);
        if (std::any_of(Fields.Fields().begin(), Fields.Fields().end(),
                        [](const std::string& F) { return EndsInLoneLeadByte(F); }))
            continue;
        TCSVList Again;
        Again.SetCSVLine(Fields.GetCSVLine());
        // An empty last field is written as a trailing comma, which reads as no field.
        std::vector<std::string> Expected = Fields.Fields();
        if (!QuoteAll && Expected.size() > 1 && Expected.back().empty())
            Expected.pop_back();
        Require(Again.Fields() == Expected, "a joined CSV line splits into other fields");
        for (int i = 0; i < Fields.Count(); ++i)
            Fields.FieldFloat(i);
    }
}

void Dates(std::string_view Text, std::string_view Format) {
    try {
        const std::string Written = ReformatDateText(Text, "YYYY/MM/DD", "", Clock());
        if (!Written.empty())
            Require(ReformatDateText(Written, "YYYY/MM/DD", "", Clock()) == Written,
                    "a written date reads as another date");
    } catch (const EConvertError&) {
    }
    try {
        ReformatDateText(Text, Format, "-", Clock());
    } catch (const EConvertError&) {
    }
    static const tavrine::Tm_Month_List Months;
    const std::string Date = tavrine::RecognizeDate(Text, "2026/12/16", Months, Clock());
    Require(Date.size() == 10 && Date[4] == '/' && Date[7] == '/',
            "a recognised date is not written YYYY/MM/DD");
}

void Range(std::string_view Text) {
    for (const bool Force : {false, true}) {
        std::string Start, End;
        if (!NormalizeRange(Text, Force, Start, End) || End.empty())
            continue;
        const int Level = RangeLevel(Start, End);
        Require(Level >= 0 && Level <= 4, "a range level out of 0 to 4");
        RangeSize(Start, End);
        uint32_t A, B;
        if (!CanonicalAddressNumber(Start, A) || !CanonicalAddressNumber(End, B))
            continue;
        std::string Start2, End2;
        Require(NormalizeRange(FormatRange(Start, End), false, Start2, End2) && Start2 == Start &&
                    End2 == End,
                "a canonical range normalises to another one");
    }
}

// The first and last address of a block line: "10.", "10.20.", "10.20.30." or an address.
std::pair<uint64_t, uint64_t> BlockSpan(const std::string& Line) {
    uint64_t Number = 0;
    int Octets = 0;
    for (const std::string& Part : SplitToStringList(Line, ".")) {
        if (Part.empty())
            break;
        Number = Number << 8 | static_cast<uint64_t>(StrToIntLoose(Part));
        ++Octets;
    }
    const int Free = 8 * (4 - Octets);
    return {Number << Free, (Number << Free) + ((uint64_t{1} << Free) - 1)};
}

void Blocks(std::string_view First, std::string_view Second, int Level) {
    std::string A, B, Ignored;
    uint32_t Low, High;
    if (!NormalizeRange(First, false, A, Ignored) || !NormalizeRange(Second, false, B, Ignored) ||
        !CanonicalAddressNumber(A, Low) || !CanonicalAddressNumber(B, High))
        return;
    if (Low > High) {
        std::swap(A, B);
        std::swap(Low, High);
    }
    std::vector<std::string> Lines;
    BlockTree(Lines, nullptr, A, Level, B);
    std::vector<std::pair<uint64_t, uint64_t>> Spans;
    for (const std::string& Line : Lines)
        Spans.push_back(BlockSpan(Line));
    std::sort(Spans.begin(), Spans.end());
    uint64_t Next = Low;
    for (const auto& [From, To] : Spans) {
        Require(From == Next, "the blocks of a range leave a gap or overlap");
        Next = To + 1;
    }
    Require(Next == uint64_t{High} + 1, "the blocks of a range do not end at its end");

    TListString Addresses;
    Addresses.Add(A);
    Addresses.Add(B);
    Lines.clear();
    BlockTree(Lines, &Addresses, A, Level, B);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    const std::string_view Text = fuzzkit::AsText(Data, Size);
    const std::size_t Break = Text.find('\n');
    const std::string_view First = Text.substr(0, Break);
    const std::string_view Second = Break == Text.npos ? "" : Text.substr(Break + 1);
    CsvLine(Text);
    Dates(First, Second);
    Range(First);
    Blocks(First, Second, Size == 0 ? 1 : Data[0] % 4 + 1);
    return 0;
}
