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

// Inside a catch block around the reading of a database file: raises what the user must
// be told. A file that cannot be opened or read (missing rights, a folder) passes on as
// it is, since nothing is wrong with its contents; anything else is EDbDamaged with one
// sentence naming the file (Kind is its Shift_JIS name, "データベースファイル"), where
// the parser stopped when it knows, and what to do: restore a copy or move the file away
// and start from an empty one (Empty: "キャッシュ").
[[noreturn]] void RaiseUnreadable(const std::string& Kind, const std::string& Empty,
                                  const std::string& FileName);

// The message of the exception being handled, or empty when it is no std::exception.
// Only to be called inside a catch block.
std::string CurrentErrorText();

} // namespace quellar
