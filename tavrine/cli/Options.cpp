/*
 * Turns the command-line arguments into TCliOptions. ParseOptions walks them with TArgReader: the
 * help and version switches set their flags, every other option goes to TakeOption, which takes
 * its value and checks it, and the remaining arguments collect as file names. Exactly two of those
 * must be left, input then output. The first error stops the walk and is left in Error, and
 * UsageText returns the usage text.
 */
#include "tavrine/cli/Options.h"

#include "common/cli/CommandLine.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace tavrine {

namespace {

bool ReadNumber(std::string_view Text, int& Value) {
    if (Text.empty())
        return false;
    // from_chars takes no leading blank or plus sign, and End must reach the last byte, so "2"
    // gives 2 while "2x", " 2", "+2" and a number too large for int all fail.
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc() && End == Text.data() + Text.size();
}

// The option the reader stands on, with its value; false with Error set on a bad one.
bool TakeOption(TArgReader& Args, TCliOptions& Options, std::string& Error) {
    const std::string_view Name = Args.Name();
    const bool Known = Name == "--ini" || Name == "--line-condition" ||
                       Name == "--date-condition" || Name == "--level" || Name == "--today";
    // Checked before TakeValue, so an unknown option never swallows the argument after it as its
    // value.
    if (!Known) {
        Error = UnknownOptionError(Args.Arg());
        return false;
    }
    std::string Value;
    if (!Args.TakeValue(Value, Error))
        return false;
    if (Name == "--ini") {
        // The value is stored even with an error; the non-empty Error is what makes the call fail.
        if (Value.empty())
            Error = EmptyIniOptionError();
        Options.IniFile = Value;
    } else if (Name == "--line-condition") {
        Options.LineCondition = Value;
    } else if (Name == "--date-condition") {
        Options.DateCondition = Value;
    } else if (Name == "--level") {
        int Level = 0;
        // A value such as "4", "-1" or "two" sets the error, and the parse then fails.
        if (!ReadNumber(Value, Level) || Level < 0 || Level > 3)
            Error = "--level には 0、1、2、3 のどれかを指定してください";
        Options.Level = Level;
    } else {
        Options.Today = ParseTodayOption(Value);
        // An empty optional from ParseTodayOption marks a date it does not accept.
        if (!Options.Today)
            Error = TodayOptionError(Value);
    }
    return Error.empty();
}

} // namespace

bool ParseOptions(int Argc, const char* const* Argv, TCliOptions& Options, std::string& Error) {
    std::vector<std::string> Files;
    TArgReader Args(Argc, Argv);
    while (Args.Next()) {
        const TStandardOption Standard =
            Args.IsOption() ? StandardOption(Args.Arg()) : TStandardOption::None;
        if (Standard != TStandardOption::None)
            (Standard == TStandardOption::Help ? Options.Help : Options.Version) = true;
        else if (Args.IsOption())
            // A single dash starts an option too: "-h" in the place of a file name
            // would have become a file of that name.
            TakeOption(Args, Options, Error);
        else
            Files.emplace_back(Args.Arg());
        // TakeOption's result is not used here: the first error of any kind ends the walk.
        if (!Error.empty())
            return false;
    }
    // Help or version needs no file names, so "tavrine-cli --help" alone succeeds.
    if (Options.Help || Options.Version)
        return true;
    if (Files.size() != 2) {
        // One file gives the message that both are needed; three or more name the first extra one,
        // Files[2].
        Error = Files.size() < 2 ? "INPUT と OUTPUT が必要です" : ExtraArgumentError(Files[2]);
        return false;
    }
    Options.Input = Files[0];
    Options.Output = Files[1];
    return true;
}
std::string UsageText() {
    return R"(使い方: tavrine-cli [OPTIONS] INPUT OUTPUT
       tavrine-cli -h | --help | --version

テキスト、ログ、メールのファイル INPUT (Shift_JIS、バイト順マークの有無を問わず UTF-8
(ファイルの最初の 1 メガバイトで判定)、またはバイト順マーク付きの UTF-16。7 ビット JIS の
メール本文は日本語の文として読みます。行末は CR LF、LF、CR) を読み、行条件が選んだ行から
IPv4 アドレスをすべて取り出し、近くにある日付を付けて、IP リスト OUTPUT (CSV、Shift_JIS:
アドレス、日付 YYYY/MM/DD または空、元の行。1024 バイトを超える行はアドレスの前後 40
バイトだけで、切った所は "...") を書きます。OUTPUT はリスト全体を書けたときだけ置き換え
ます。OUTPUT が "-" のときはリストを標準出力に書き、最後のメッセージは標準エラー出力に
出します。"-" で始まるファイル名は "--" の後に書きます。

オプション:
  --ini FILE              設定ファイル (既定: プログラムのフォルダに Tavrine.INI が
                          あればそれ、なければ $XDG_CONFIG_HOME/tavrine か
                          ~/.config/tavrine の Tavrine.INI)。INPUT や OUTPUT にこの
                          ファイルを指定すると使い方の誤りです。フォルダや名前付き
                          パイプも使い方の誤りです
  --line-condition RE     アドレスを探す行を選ぶ正規表現 (既定: 設定の履歴の最新。
                          "" は空白でない行をすべて探します)
  --date-condition RE     日付の行を見つける正規表現 (既定: 設定の履歴の最新。"" は
                          日付を付けません)
  --level N               0 は選んだ行すべて、1-3 は各メッセージで選んだ最初の N 行
                          だけ (メッセージは空行 2 つで終わります)。既定: 設定のレベル
  --today YYYY/MM/DD      今日とみなす日付、1900-2099 年 (既定: 実際の日付)
  -h, --help              この説明
  --version               製品名とバージョン

正規表現は大文字小文字を区別せず、JavaScript の書き方に従います。コンパイルできない
正規表現は使い方の誤りです。条件、レベル、両方のファイル名 (OUTPUT は "-" でないとき)
は、ウィンドウと同じように設定ファイルに記録します。"正常終了しました。" は設定ファイルを
保存できてから表示します。エラーは "tavrine-cli: " に続けて表示します。

終了コード: 0 IP リストを書いた、1 失敗 (設定ファイルや標準出力に書き込めなかったときも)、
2 使い方の誤り、3 中断 (Ctrl+C、SIGTERM、SIGHUP。名前付きパイプの OUTPUT が読み手を待つ
間も)。
)";
}

} // namespace tavrine
