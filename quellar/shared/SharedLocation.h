// Where a shared cache lives: a PostgreSQL connection URI ("postgresql://host:port/db?...")
// in the place of the cache file's name. The password never stands there: libpq takes it
// from ~/.pgpass, PGPASSWORD or a service file, so that it is neither in the settings file
// nor in the log.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quellar {

// A shared cache that cannot be used; the message (Shift_JIS) names the server, never a
// password.
class ESharedCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for a text that names a database server rather than a file.
bool IsSharedCacheLocation(std::string_view Location);

// Raises ESharedCacheError when Location cannot be read as a connection URI or holds a
// password (the message says where to put it).
void CheckSharedCacheLocation(const std::string& Location);

// "host:port/dbname" of the location, as the messages name the server (UTF-8).
std::string SharedCacheServerName(const std::string& Location);

} // namespace quellar
