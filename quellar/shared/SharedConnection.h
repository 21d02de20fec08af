// The connection to the server of a shared cache: the schema made on first use and checked
// on every start, the statements prepared once, and every server error turned into one
// message that names the server and says what could not be done.
#pragma once

#include "quellar/shared/SharedLocation.h"

#include <cstdint>
#include <pqxx/pqxx>
#include <string>
#include <vector>

namespace quellar {

class TSharedConnection {
public:
    // The version of the tables this program reads and writes; the tables of version 1 are
    // brought to it.
    static constexpr int kSchemaVersion = 2;

    // Connects, makes the tables when the database has none yet and prepares the
    // statements. Raises ESharedCacheError: a location with a password, a server that
    // cannot be reached or refuses the login, a schema newer than kSchemaVersion, no right
    // to make the tables.
    explicit TSharedConnection(const std::string& Location);
    TSharedConnection(const TSharedConnection&) = delete;
    TSharedConnection& operator=(const TSharedConnection&) = delete;

    pqxx::connection& Connection() { return Link; }
    // "host:port/dbname" (UTF-8).
    const std::string& ServerName() const { return Server; }

    // Inside a catch block: raises ESharedCacheError saying that Doing (UTF-8, "に書き込めま
    // せん" and the like, following the server's name) failed, with the server's reason.
    [[noreturn]] void Raise(const char* Doing) const;

private:
    void MakeSchema();
    void Prepare();

    std::string Server;
    pqxx::connection Link;
};

// Bytes as a bytea parameter, and the bytes of a bytea field read as encode(..., 'escape').
pqxx::binarystring Blob(const std::string& Bytes);
std::string BlobBytes(const pqxx::field& Field);

// Numbers as a bigint[] parameter, texts as a text[] one (each quoted and escaped).
std::string BigintArray(const std::vector<int64_t>& Numbers);
std::string TextArray(const std::vector<std::string>& Texts);

} // namespace quellar
