/*
 * Parses a libpq connection string or URI with PQconninfoParse, both to refuse one that holds a
 * password and to build the "host:port/dbname" name that messages use. ParseLocation owns the
 * parsed option array through a unique_ptr whose deleter calls PQconninfoFree. Value walks that
 * array up to the entry with no keyword.
 */
#include "quellar/shared/SharedLocation.h"

#include "common/CodePage.h"
#include "common/DatabaseUri.h"

#include <libpq-fe.h>
#include <memory>

namespace quellar {

namespace {

struct TConninfoFree {
    void operator()(PQconninfoOption* Options) const { PQconninfoFree(Options); }
};
using TConninfo = std::unique_ptr<PQconninfoOption, TConninfoFree>;

// Returns null when libpq cannot parse the location; libpq's message, if it gave one, is copied
// into Error and its buffer freed.
TConninfo ParseLocation(const std::string& Location, std::string& Error) {
    char* Message = nullptr;
    TConninfo Options(PQconninfoParse(Location.c_str(), &Message));
    if (Message) {
        Error = Message;
        PQfreemem(Message);
    }
    return Options;
}

// Gives an empty string both for a missing keyword and for one with no value, so callers cannot
// tell the two apart.
std::string Value(const TConninfo& Options, std::string_view Keyword) {
    for (const PQconninfoOption* Option = Options.get(); Option && Option->keyword; ++Option)
        if (Keyword == Option->keyword && Option->val)
            return Option->val;
    return {};
}

} // namespace

bool IsSharedCacheLocation(std::string_view Location) {
    return IsDatabaseUri(Location);
}

void CheckSharedCacheLocation(const std::string& Location) {
    std::string Error;
    const TConninfo Options = ParseLocation(Location, Error);
    if (!Options)
        throw ESharedCacheError(Sjis("共有キャッシュの接続先を読めません: ") + Utf8ToSjis(Error));
    if (!Value(Options, "password").empty())
        throw ESharedCacheError(
            Sjis("共有キャッシュの接続先(") + Utf8ToSjis(SharedCacheServerName(Location)) +
            Sjis(")にパスワードが書かれています。パスワードは接続先に書かず、~/.pgpass、環境変数"
                 "PGPASSWORD またはサービスファイル(pg_service.conf)に書いてください。"));
}

std::string SharedCacheServerName(const std::string& Location) {
    std::string Error;
    const TConninfo Options = ParseLocation(Location, Error);
    // An unreadable location is still named, as "?", so that a message can be built;
    // CheckSharedCacheLocation reports the parse error itself.
    if (!Options)
        return "?";
    std::string Host = Value(Options, "host");
    if (Host.empty())
        Host = Value(Options, "hostaddr");
    if (Host.empty())
        Host = "localhost";
    const std::string Port = Value(Options, "port");
    std::string Name = Host + (Port.empty() ? "" : ":" + Port);
    const std::string Database = Value(Options, "dbname");
    if (!Database.empty())
        Name += "/" + Database;
    return Name;
}

} // namespace quellar
