// A database file that cannot be read. The message (Shift_JIS) names the file; the
// damaged file itself is never overwritten.
#pragma once

#include <stdexcept>
#include <string>

namespace quellar {

class EDbDamaged : public std::runtime_error {
public:
    explicit EDbDamaged(const std::string& Message, std::string Cause = {})
        : std::runtime_error(Message), Reason(std::move(Cause)) {}

    // What the reader found wrong (the parser's message with its line and column, a read
    // error), or empty when nothing more is known.
    const std::string& Cause() const { return Reason; }

private:
    std::string Reason;
};

// The message of the exception being handled, or empty when it is no std::exception.
// Only to be called inside a catch block.
std::string CurrentErrorText();

} // namespace quellar
