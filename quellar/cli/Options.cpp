/*
 * Parses the quellar-cli command line into TQuellarOptions and holds the usage text.
 * ParseQuellarOptions walks the arguments with TArgReader. It hands options to TakeOption and
 * other arguments to TakeOperand, and the first argument that fails stops the walk with Error set.
 * The command and its operands are then checked as a whole, unless --help or --version was given.
 * The result is true only when Error stays empty.
 */
#include "quellar/cli/Options.h"

#include "common/cli/CommandLine.h"

#include <charconv>
#include <string_view>

namespace quellar {

namespace {

// Longer than a day is no bound a user means.
constexpr long kMaxLockWait = 86400;

// Accepts only a plain decimal from 0 to kMaxLockWait. "30" gives 30 seconds, while "", " 30",
// "+30", "-1", "30s", "86401" and out-of-range digits all fail. On failure Value is left
// unchanged.
bool ReadSeconds(std::string_view Text, std::chrono::seconds& Value) {
    long Seconds = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Seconds);
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || Seconds < 0 ||
        Seconds > kMaxLockWait)
        return false;
    Value = std::chrono::seconds(Seconds);
    return true;
}

// For --lock-wait this reads "--lock-wait には 0 から 86400 までの秒数を指定してください".
std::string SecondsError(std::string_view Option) {
    return std::string(Option) + " には 0 から " + std::to_string(kMaxLockWait) +
           " までの秒数を指定してください";
}

// The option the reader stands on; false with Error set on a bad one.
bool TakeOption(TArgReader& Args, TQuellarOptions& Options, std::string& Error) {
    // Flags are compared on the whole Arg; options that take a value are compared on Name.
    const std::string_view Arg = Args.Arg();
    const std::string_view Name = Args.Name();
    std::string Value;
    // Help and version only set a flag; ParseQuellarOptions skips its command checks when either
    // is set.
    if (const TStandardOption Standard = StandardOption(Arg); Standard != TStandardOption::None) {
        (Standard == TStandardOption::Help ? Options.Help : Options.Version) = true;
    } else if (Arg == "--auto" || Arg == "--no-auto") {
        // Each pair sets its optional to true or false, and a later one overrides an earlier one.
        // An optional left unset later falls back to the setting through value_or in the commands.
        Options.Automatic = Arg == "--auto";
    } else if (Arg == "--cache" || Arg == "--no-cache") {
        Options.CacheFirst = Arg == "--cache";
    } else if (Arg == "--blacklist-target" || Arg == "--no-blacklist-target") {
        Options.BlacklistTarget = Arg == "--blacklist-target";
    } else if (Arg == "--one-at-a-time") {
        // This one has no negative form; once given, it stays true.
        Options.OneAtATime = true;
    } else if (Name != "--ini" && Name != "--today" && Name != "--server" && Name != "--report" &&
               Name != "--lock-wait" && Name != "--give-up-after" && Name != "--db") {
        // Reached for any option name outside the flags above and the seven that take a value.
        Error = UnknownOptionError(Arg);
    } else if (Args.TakeValue(Value, Error)) {
        // An empty --ini is refused here, before the branch that would store it.
        if (Name == "--ini" && Value.empty()) {
            Error = EmptyIniOptionError();
        } else if (Name == "--ini") {
            Options.IniFile = Value;
        } else if (Name == "--server") {
            // An empty server or report name is stored as given; only --ini and --db refuse an
            // empty value.
            Options.Server = Value;
        } else if (Name == "--report") {
            Options.Report = Value;
        } else if (Name == "--db") {
            if (Value.empty())
                Error =
                    "--db にはキャッシュファイルか postgresql:// で始まる接続先を指定してください";
            else
                Options.Db = Value;
        } else if (Name == "--lock-wait") {
            // LockWait changes only on a valid value; a bad one keeps the earlier value and sets
            // Error.
            if (!ReadSeconds(Value, Options.LockWait))
                Error = SecondsError("--lock-wait");
        } else if (Name == "--give-up-after") {
            // The temporary keeps GiveUpAfter unset when the value is bad, so no half-read bound
            // is stored.
            std::chrono::seconds Seconds{0};
            if (ReadSeconds(Value, Seconds))
                Options.GiveUpAfter = Seconds;
            else
                Error = SecondsError("--give-up-after");
        } else if (!(Options.Today = ParseTodayOption(Value))) {
            // Only --today reaches this branch. The assignment stores ParseTodayOption's result
            // even when it is empty, and an empty result is what counts as the failure.
            Error = TodayOptionError(Value);
        }
    }
    return Error.empty();
}

// The command, then its address or file.
bool TakeOperand(std::string_view Arg, TQuellarOptions& Options, std::string& Error) {
    // The first bare argument becomes the command, even an unknown word, and the second becomes
    // its operand. A third is accepted only for db, as DbFile ("db export out.xdb"). Any further
    // argument, or a third for another command, is an error.
    if (Options.Command.empty())
        Options.Command = Arg;
    else if (Options.Operand.empty())
        Options.Operand = Arg;
    else if (Options.Command == "db" && Options.DbFile.empty())
        Options.DbFile = Arg;
    else
        Error = ExtraArgumentError(Arg);
    return Error.empty();
}

} // namespace

bool ParseQuellarOptions(int Argc, const char* const* Argv, TQuellarOptions& Options,
                         std::string& Error) {
    TArgReader Args(Argc, Argv);
    // Options and operands may be mixed in any order; each is handled as it comes.
    while (Args.Next()) {
        const bool Taken = Args.IsOption() ? TakeOption(Args, Options, Error)
                                           : TakeOperand(Args.Arg(), Options, Error);
        if (!Taken)
            return false;
    }
    // Help and version return true even with no command, or with an invalid one.
    if (Options.Help || Options.Version)
        return true;
    // The checks form an else-if chain, so only the first problem is reported. "db import" alone
    // fails for the missing DbFile. "blacklist" may omit its file. A lookup ADDRESS holding CR or
    // LF is refused, because the query is one line.
    if (Options.Command != "lookup" && Options.Command != "investigate" &&
        Options.Command != "blacklist" && Options.Command != "db")
        Error = Options.Command.empty()
                    ? "コマンドがありません (lookup、investigate、blacklist、db のどれか)"
                    : "不明なコマンドです: " + Options.Command;
    else if (Options.Command == "db" &&
             ((Options.Operand != "import" && Options.Operand != "export") ||
              Options.DbFile.empty()))
        Error = "db には import FILE か export FILE を指定してください";
    else if (Options.Operand.empty() && Options.Command != "blacklist")
        Error = Options.Command == "lookup" ? "lookup には ADDRESS が必要です"
                                            : "investigate には IPLIST ファイルが必要です";
    else if (Options.Command == "lookup" &&
             Options.Operand.find_first_of("\r\n") != std::string::npos)
        Error = "ADDRESS に改行が含まれています (WHOIS の問い合わせは 1 行です)";
    return Error.empty();
}

// The text describes the commands, options, defaults and exit codes 0 to 4 used by this parser and
// RunQuellarCommand. A change to either leaves the text describing something else.
std::string QuellarUsage() {
    return "使い方: quellar-cli [--ini FILE] [--today YYYY/MM/DD] COMMAND ...\n"
           "       quellar-cli -h | --help | --version\n"
           "\n"
           "  lookup [--server HOST] [--auto|--no-auto] [--cache|--no-cache] ADDRESS\n"
           "      IPv4 アドレス (範囲、任意の文字列も可) を 1 件、ウィンドウの検索と同じように\n"
           "      調べ、サーバ、日付、アドレス範囲と応答を表示します。\n"
           "      IPv6 アドレスは受け付けません (終了コード 2): IPv6 にはまだ対応していません。\n"
           "  investigate [--blacklist-target|--no-blacklist-target] [--one-at-a-time]\n"
           "              [--report FILE] IPLIST\n"
           "      IPLIST (テキスト、ログ、CSV ファイル: アドレス、省略できる日付。Shift_JIS、\n"
           "      UTF-8、またはバイト順マーク付きの UTF-16。行末は CR LF か LF) のアドレスの行を\n"
           "      ウィンドウの一括プロバイダー調査と同じように、キャッシュ優先で参照先をたどって\n"
           "      調べ、各行をレポートの行として標準出力に表示します (--report - のときは表示\n"
           "      しません: 同じ行がレポートとして標準出力に書かれます)。\n"
           "      どのサーバも応答しなかった行はサーバが \"HOST(応答なし)\" になります。\n"
           "      最後の行は、そのような行と読み飛ばした行 (期限より古い日付の行、アドレスの\n"
           "      ない行、読めない日付) を数えます。\n"
           "  blacklist [FILE]\n"
           "      キャッシュ全体のブラックリストを FILE に書きます (\"-\": 標準出力。既定:\n"
           "      設定の BLFileName、なければプログラムのフォルダの IPRANGE.TXT)。\n"
           "  db import FILE.xdb\n"
           "      キャッシュファイルの記録を共有キャッシュに取り込みます。同じ範囲の記録は\n"
           "      新しい応答を採り、日付とアドレスの記録は両方を残します。\n"
           "  db export FILE.xdb\n"
           "      共有キャッシュ全体をキャッシュファイルとして書きます (\"-\": 標準出力)。\n"
           "      db には共有キャッシュの接続先 (--db か設定の DbFileName) が必要です。\n"
           "\n"
           "  --ini FILE        設定ファイル (既定: プログラムのフォルダに Quellar.INI が\n"
           "                    あればそれ、なければ $XDG_CONFIG_HOME/quellar か\n"
           "                    ~/.config/quellar の Quellar.INI)。IPLIST、レポート、\n"
           "                    ブラックリストにこのファイルを指定すると使い方の誤りです。\n"
           "                    フォルダや名前付きパイプも使い方の誤りです\n"
           "  --today DATE      今日とみなす日付 YYYY/MM/DD、1900-2099 年 (既定: 実際の日付)。\n"
           "                    キャッシュもこの日で古くなります: この日から数えて設定の\n"
           "                    期限 (DayDbCached、DayDbIP32) を過ぎた記録は保存時に削除\n"
           "                    されます\n"
           "  --db LOCATION     この実行で使うキャッシュ (既定: 設定の DbFileName。設定には\n"
           "                    残りません)。キャッシュファイルか、チームで共有する\n"
           "                    PostgreSQL の接続先 postgresql://HOST[:PORT]/DBNAME[?sslmode=...]\n"
           "                    パスワードは接続先に書かず、~/.pgpass、PGPASSWORD または\n"
           "                    サービスファイルに書きます\n"
           "  --lock-wait SECONDS  ほかの Quellar がキャッシュやサーバ優先度データベースを\n"
           "                    使っている間に待つ秒数 (既定: 60。0 は待ちません)。待ち始めに\n"
           "                    1 行表示します\n"
           "  --give-up-after SECONDS  サーバに接続できないか応答がなく、次の再試行が問い合わせ\n"
           "                    の開始から SECONDS 秒より後に終わるときは、そのサーバを\n"
           "                    あきらめます。再試行ごとに原因を表示します (既定: 15 回まで、\n"
           "                    約 20 分再試行します)。存在しないホスト名はすぐにあきらめます\n"
           "  --server HOST     自動選択なしで最初に問い合わせるサーバ (既定: 設定の\n"
           "                    [Servers] の最初のサーバ)\n"
           "  --auto, --no-auto 参照先のサーバをたどり、最初のオクテットごとに応答したサーバを\n"
           "                    覚えます (既定: 設定の AutoSelect)\n"
           "  --cache, --no-cache  キャッシュに新しい記録があればそれで答えます (既定: 設定の\n"
           "                    UseCache)\n"
           "  --blacklist-target, --no-blacklist-target  各行の日付をブラックリスト用に記録\n"
           "                    します (既定: 設定の BlackList)\n"
           "  --one-at-a-time   設定の Parallel=1 でも、アドレスを 1 件ずつ調べます\n"
           "                    (Parallel=1 のときは複数のアドレスを同時に調べ、各サーバには\n"
           "                    それぞれの間隔で問い合わせます)\n"
           "  --report FILE     最後にレポートファイル (CSV、Shift_JIS) も書きます。\"-\" は\n"
           "                    標準出力に書き、そのとき各行は標準出力に表示しません\n"
           "  -h, --help        この説明\n"
           "  --version         製品名とバージョン\n"
           "\n"
           "新しい設定ファイルの [Servers] には各レジストリの WHOIS サーバが入り、\n"
           "AutoSelect=0 と UseCache=0 (ウィンドウのチェックボックスの初期値) になります。\n"
           "このとき lookup は最初のサーバ (または --server HOST) だけに問い合わせ、参照先を\n"
           "たどらず、キャッシュからも答えません。--auto と --cache で両方が有効になり、\n"
           "設定ファイルに残って以後の lookup にも効きます。[Settings] に AutoSelect=1 と\n"
           "UseCache=1 と書いても同じです。\n"
           "\n"
           "標準出力の行末は LF です。\"-\" に書くレポートとブラックリストはファイルと同じ形\n"
           "(Shift_JIS、CR LF) のままです。1 回の実行で標準出力に出るのはどちらか一方です。\n"
           "エラーと途中の知らせは標準エラー出力に \"quellar-cli: \" に続けて表示します。\n"
           "\n"
           "終了コード: 0 完了、1 失敗 (標準出力に書き込めなかったときも)、2 使い方の誤り、\n"
           "3 中断 (Ctrl+C、SIGTERM、SIGHUP。名前付きパイプの出力が読み手を待つ間も)、\n"
           "4 investigate はリストを最後まで読んだが、応答のなかったアドレスがある (その行に\n"
           "そう表示します)。\n";
}

} // namespace quellar
