#include "quellar/shared/SharedConnection.h"

#include "common/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace quellar {

namespace {

// The server's reason in one line: libpq ends its messages with a line break and may add
// lines of detail.
std::string Reason(const std::exception& Error) {
    std::string Text = Error.what();
    if (const std::size_t End = Text.find('\n'); End != std::string::npos)
        Text.resize(End);
    return Text;
}

pqxx::connection Connect(const std::string& Location, const std::string& Server) {
    CheckSharedCacheLocation(Location);
    try {
        return pqxx::connection(Location);
    } catch (const std::exception& Error) {
        throw ESharedCacheError(Sjis("共有キャッシュ(") + Utf8ToSjis(Server) +
                                Sjis(")に接続できません: ") + Utf8ToSjis(Reason(Error)));
    }
}

// Ranges are found by a GiST index of the points (lo, hi): the ranges holding an address are
// the points in the box of lo up to it and hi from it. At 100 000 ranges it found them in
// 15 µs where a GiST index of int8range took 35.
constexpr const char* kPointIndex =
    "CREATE INDEX quellar_cache_point ON quellar_cache USING gist (point(lo, hi))";

// That the range Low-High holds Address, in the form the point index answers; the numbers
// are compared again exactly, past the floating point of the points.
std::string Covers(const std::string& Low, const std::string& High, const std::string& Address) {
    return "point(" + Low + ", " + High + ") <@ box(point(0, " + Address + "), point(" + Address +
           ", 4294967295)) AND " + Low + " <= " + Address + " AND " + High + " >= " + Address;
}

// Taken while the tables are made, so that programs starting at once make them once.
constexpr long long kSchemaLock = 0x5155454C4C4152; // "QUELLAR"

} // namespace

TSharedConnection::TSharedConnection(const std::string& Location)
    : Server(SharedCacheServerName(Location)), Link(Connect(Location, Server)) {
    MakeSchema();
    Prepare();
    // A commit does not wait for the server's disk: a lookup is a transaction of its own,
    // and waiting would cost each one a flush. A crash of the server itself may lose the
    // last moment's lookups (asked again later), never a part of one.
    try {
        pqxx::nontransaction Work(Link);
        Work.exec0("SET synchronous_commit = off");
    } catch (const pqxx::failure&) {
        Raise("に接続できません");
    }
}

void TSharedConnection::Raise(const char* Doing) const {
    std::string Why;
    try {
        throw;
    } catch (const ESharedCacheError&) {
        throw;
    } catch (const pqxx::broken_connection& Error) {
        Why = Sjis("サーバとの接続が切れました: ") + Utf8ToSjis(Reason(Error));
    } catch (const std::exception& Error) {
        Why = Utf8ToSjis(Reason(Error));
        // libpqxx tells a connection lost under a statement by what it could not do next.
        if (!Link.is_open())
            Why = Sjis("サーバとの接続が切れました: ") + Why;
    }
    throw ESharedCacheError(Sjis("共有キャッシュ(") + Utf8ToSjis(Server) + ")" + Sjis(Doing) +
                            ": " + Why);
}

pqxx::binarystring Blob(const std::string& Bytes) {
    return pqxx::binarystring(Bytes.data(), Bytes.size());
}

// The server sends a bytea column as text; its "escape" form keeps the replies' ASCII as it
// is, where the default hex form doubles every byte (the statements ask for that form).
std::string BlobBytes(const pqxx::field& Field) {
    const std::string_view Text(Field.c_str(), Field.size());
    std::string Bytes;
    Bytes.reserve(Text.size());
    for (std::size_t At = 0; At < Text.size();) {
        const std::size_t Escape = std::min(Text.find('\\', At), Text.size());
        Bytes.append(Text.substr(At, Escape - At)); // the plain run at once
        At = Escape;
        if (At + 1 < Text.size() && Text[At + 1] == '\\') {
            Bytes += '\\';
            At += 2;
        } else if (At + 3 < Text.size()) {
            Bytes += static_cast<char>((Text[At + 1] - '0') * 64 + (Text[At + 2] - '0') * 8 +
                                       (Text[At + 3] - '0'));
            At += 4;
        } else {
            At = Text.size();
        }
    }
    return Bytes;
}

std::string TextArray(const std::vector<std::string>& Texts) {
    std::string Array = "{";
    for (std::size_t i = 0; i < Texts.size(); ++i) {
        Array += i ? ",\"" : "\"";
        for (const char c : Texts[i]) {
            if (c == '"' || c == '\\')
                Array += '\\';
            Array += c;
        }
        Array += '"';
    }
    return Array + "}";
}

std::string BigintArray(const std::vector<int64_t>& Numbers) {
    std::string Text = "{";
    for (std::size_t i = 0; i < Numbers.size(); ++i)
        Text += (i ? "," : "") + std::to_string(Numbers[i]);
    return Text + "}";
}

void TSharedConnection::MakeSchema() {
    int Version = 0;
    try {
        pqxx::work Work(Link);
        Work.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
        const pqxx::row Exists = Work.exec1("SELECT to_regclass('quellar_schema') IS NOT NULL");
        if (!Exists[0].as<bool>()) {
            Work.exec0("CREATE TABLE quellar_schema (version integer NOT NULL)");
            Work.exec_params0("INSERT INTO quellar_schema (version) VALUES ($1)", kSchemaVersion);
            Work.exec0("CREATE TABLE quellar_cache ("
                       " id bigserial PRIMARY KEY,"
                       " lo bigint NOT NULL,"
                       " hi bigint NOT NULL,"
                       " element bytea NOT NULL,"
                       " version bigint NOT NULL DEFAULT 1,"
                       " UNIQUE (lo, hi))");
            Work.exec0(kPointIndex);
            Work.exec0("CREATE TABLE quellar_blocks (block text PRIMARY KEY, info text NOT NULL)");
        }
        Version = Work.exec1("SELECT max(version) FROM quellar_schema")[0].as<int>(0);
        if (Version == 1) {
            // The first tables found ranges by an int8range column and its GiST index.
            Work.exec0("ALTER TABLE quellar_cache DROP COLUMN span");
            Work.exec0(kPointIndex);
            Work.exec_params0("UPDATE quellar_schema SET version = $1", kSchemaVersion);
            Version = kSchemaVersion;
        }
        Work.commit();
    } catch (const pqxx::failure&) {
        Raise("の表を用意できません");
    }
    if (Version > kSchemaVersion) {
        char Text[200];
        std::snprintf(Text, sizeof Text,
                      Sjis(")の表の版(%d)はこのプログラムが扱える版(%d)より新しいので使えません。"
                           "プログラムを新しくしてください。")
                          .c_str(),
                      Version, kSchemaVersion);
        throw ESharedCacheError(Sjis("共有キャッシュ(") + Utf8ToSjis(Server) + Text);
    }
}

void TSharedConnection::Prepare() {
    constexpr const char* Columns =
        "SELECT id, lo, hi, version, encode(element, 'escape') FROM quellar_cache ";
    const std::string Select = Columns;
    Link.prepare("covering", Select + "WHERE " + Covers("lo", "hi", "$1::bigint") + " ORDER BY id");
    Link.prepare("ranges", Select + "WHERE (lo, hi) IN (SELECT * FROM unnest($1::bigint[], "
                                    "$2::bigint[])) ORDER BY id");
    Link.prepare("lock", Select + "WHERE (lo, hi) IN (SELECT * FROM unnest($1::bigint[], "
                                  "$2::bigint[])) ORDER BY lo, hi FOR UPDATE");
    Link.prepare("page", Select + "WHERE (lo, hi) > ($1, $2) ORDER BY lo, hi LIMIT $3");
    Link.prepare("covering_many",
                 "SELECT q.a, c.id, c.lo, c.hi, c.version, encode(c.element, 'escape')"
                 " FROM unnest($1::bigint[]) AS q(a)"
                 " JOIN quellar_cache c ON " +
                     Covers("c.lo", "c.hi", "q.a") + " ORDER BY q.a, c.id");
    Link.prepare("update_if", "UPDATE quellar_cache SET element = $2, version = version + 1"
                              " WHERE id = $1 AND version = $3");
    Link.prepare("update", "UPDATE quellar_cache SET element = $2, version = version + 1"
                           " WHERE id = $1");
    Link.prepare("insert", "INSERT INTO quellar_cache (lo, hi, element) VALUES ($1, $2, $3)"
                           " ON CONFLICT (lo, hi) DO NOTHING RETURNING id");
    Link.prepare("delete", "DELETE FROM quellar_cache WHERE id = $1");
    Link.prepare("blocks", "SELECT block, info FROM quellar_blocks ORDER BY block");
    Link.prepare("blocks_make", "INSERT INTO quellar_blocks (block, info)"
                                " SELECT unnest($1::text[]), '' ON CONFLICT (block) DO NOTHING");
    Link.prepare("blocks_lock",
                 "SELECT block, info FROM quellar_blocks WHERE block = ANY($1::text[])"
                 " ORDER BY block FOR UPDATE");
    Link.prepare("blocks_set", "UPDATE quellar_blocks b SET info = v.info"
                               " FROM unnest($1::text[], $2::text[]) AS v(block, info)"
                               " WHERE b.block = v.block");
}

} // namespace quellar
