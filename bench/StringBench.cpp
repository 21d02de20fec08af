// Throughput of the Shift_JIS string helpers on texts shaped like WHOIS replies and CSV lines.
#include "common/CodePage.h"
#include "common/LibStr.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

// Built once and kept, so the Shift_JIS conversion falls outside the timed loops.
const std::string& MixedLine() {
    static const std::string Line = Sjis(
        "ｏｒｇ－ｎａｍｅ:   ＡＢＣ　Ｎｅｔｗｏｒｋ　カブシキガイシャ (ABC-NET-JP) パケット通信");
    return Line;
}

// About 2 KB of reply text: ASCII lines, full-width labels, katakana and kanji.
const std::string& ReplyText() {
    // The lines are repeated in order until the text reaches 2048 bytes, then cut to exactly 2048.
    static const std::string Text = [] {
        const std::string Lines[] = {
            Sjis("Network Information: [ネットワーク情報]\n"),
            Sjis("a. [ＩＰネットワークアドレス]     192.0.2.0/24\n"),
            Sjis("b. [ネットワーク名]               EXAMPLE-NET\n"),
            Sjis("f. [組織名]                       エグザンプル株式会社\n"),
            Sjis("g. [Organization]                 Example Co., Ltd.\n"),
            Sjis("m. [管理者連絡窓口]               ＪＰ００００００００\n"),
            "remarks:        Abuse contact: abuse@example.net\n",
        };
        std::string T;
        for (int i = 0; T.size() < 2048; ++i)
            T += Lines[i % std::size(Lines)];
        return T.substr(0, 2048);
    }();
    return Text;
}

// Makes 200 comma-ended fields and a final "end": fields 4, 9, 14 and so on (i % 5 == 4) are
// Shift_JIS text and the rest are "192.0.2." plus i, so a full pass yields 201 tokens.
std::string CsvLine() {
    std::string Line;
    for (int i = 0; i < 200; ++i)
        Line += (i % 5 == 4 ? Sjis("東京都千代田区") : "192.0.2." + std::to_string(i)) + ",";
    Line += "end";
    return Line;
}

void BM_MapStringMixedLine(benchmark::State& State) {
    const std::string& S = MixedLine();
    for (auto _ : State)
        benchmark::DoNotOptimize(MapString(S, mfHalfWidth | mfLowerCase));
    // Bytes per second come from the input length times the iterations, not from the result.
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(S.size()));
}
BENCHMARK(BM_MapStringMixedLine);

void BM_MapString2KB(benchmark::State& State) {
    const std::string& S = ReplyText();
    for (auto _ : State)
        benchmark::DoNotOptimize(MapString(S, mfHalfWidth | mfLowerCase));
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(S.size()));
}
BENCHMARK(BM_MapString2KB);

void BM_GetTokenCsvLine(benchmark::State& State) {
    const std::string Line = CsvLine();
    TTokenizer Tokens;
    std::string Token;
    int64_t Fields = 0;
    for (auto _ : State) {
        // The first call gives the line, and later calls pass "" to go on through the same text;
        // the pass ends when GetToken returns a negative value.
        for (int n = Tokens.GetToken(Token, Line, ","); n >= 0;
             n = Tokens.GetToken(Token, "", ",")) {
            benchmark::DoNotOptimize(Token.data());
            ++Fields;
        }
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Line.size()));
    // kIsRate reports fields per second over all iterations.
    State.counters["fields"] =
        benchmark::Counter(static_cast<double>(Fields), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetTokenCsvLine);

void BM_JTrimLines(benchmark::State& State) {
    const std::string& S = ReplyText();
    // Includes the full-width space in its Shift_JIS form, so JTrim strips it too.
    const std::string Blanks = " \t" + Sjis("　");
    TTokenizer Lines;
    std::string Line;
    for (auto _ : State)
        for (int n = Lines.GetToken(Line, S, "\n"); n >= 0; n = Lines.GetToken(Line, "", "\n"))
            benchmark::DoNotOptimize(JTrim(Line, Blanks));
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(S.size()));
}
BENCHMARK(BM_JTrimLines);

void BM_ReplaceAll2KB(benchmark::State& State) {
    const std::string& S = ReplyText();
    // Converted so the search key matches the Shift_JIS reply text byte for byte.
    const std::string Old = Sjis("ネットワーク");
    for (auto _ : State)
        benchmark::DoNotOptimize(ReplaceAll(S, Old, "network"));
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(S.size()));
}
BENCHMARK(BM_ReplaceAll2KB);

} // namespace
