// A database file that cannot be read. The message (Shift_JIS) names the file; the
// damaged file itself is never overwritten.
#pragma once

#include <stdexcept>
#include <string>

namespace quellar {

class EDbDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quellar
