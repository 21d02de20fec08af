// Tavrine's run over any input bytes, with the conditions a user typically gives: every
// line, and the relay lines of mails with their dates, level by level. Every row's line
// is a line of the input, and the IP list holds one line per row.
#include "common/LibFile.h"
#include "fuzz/FuzzKit.h"
#include "tavrine/ExtractContext.h"
#include "tavrine/LongLineDetail.h"
#include "tavrine/RecognizeDate.h"
#include "tavrine/TRegExp.h"
#include "tavrine/UnitModule.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

using namespace tavrine;
using fuzzkit::Require;

namespace {

class TQuietRun : public TExtractContext {
public:
    const TClock& Clock() const override { return Today; }
    bool ShowsStatus() const override { return false; }
    TFixedClock Today{EncodeDate(2004, 3, 20)};
};

std::size_t LinesOf(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    const std::string Text(std::istreambuf_iterator<char>(In), {});
    return static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '\n'));
}

// A long line's row keeps the text around its address, marked where it was cut.
std::string_view WithoutCutMarks(std::string_view Detail) {
    if (Detail.starts_with(kCutMark))
        Detail.remove_prefix(kCutMark.size());
    if (Detail.ends_with(kCutMark))
        Detail.remove_suffix(kCutMark.size());
    return Detail;
}

void Extract(const std::string& Input, std::string_view Text,
             const TExtractConditions& Conditions) {
    static const Tm_Month_List Months;
    const std::string Output = fuzzkit::ScratchFile("list.csv");
    Tt_Data_List Rows;
    TQuietRun Run;
    try {
        Require(ExtractAddresses(Input, Output, Conditions, Months, Rows, Run) ==
                    ResultCodeNumber(TResultCode::Finished),
                "a run that was not stopped did not complete");
    } catch (const ERegExpError& Error) {
        Require(Error.Kind() == ERegExpError::TooComplex, "a fixed pattern did not compile");
        return;
    }
    Require(LinesOf(Output) == static_cast<std::size_t>(Rows.Count()),
            "the IP list holds another number of lines than rows");
    for (int i = 0; i < Rows.Count(); ++i)
        Require(Text.find(WithoutCutMarks(Rows[i].Detail)) != std::string_view::npos,
                "a row's line is not in the input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    const std::string_view Text = fuzzkit::AsText(Data, Size);
    const std::string Input = fuzzkit::ScratchFile("input.txt");
    fuzzkit::WriteFile(Input, Text);
    TExtractConditions Conditions;
    Conditions.Workers = 1;
    Conditions.BlockBytes = 4096; // blocks that end inside lines, even for small inputs
    Extract(Input, Text, Conditions);
    Conditions.LineCondition = "^Received: from";
    Conditions.DateCondition = "[0-9]+ (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}";
    Conditions.Level = Size == 0 ? 1 : Data[0] % 4;
    Extract(Input, Text, Conditions);
    return 0;
}
