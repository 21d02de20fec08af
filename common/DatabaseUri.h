// A PostgreSQL connection URI in the place of a file name: a cache that a team shares on a
// database server. Such a text is never a path relative to the program's folder.
#pragma once

#include <string_view>

inline bool IsDatabaseUri(std::string_view Text) {
    return Text.starts_with("postgresql://") || Text.starts_with("postgres://");
}
