// Real registry replies from tests/fixtures/whois, as the program would receive them.
#pragma once

#include "tests/support/FileBytes.h"

#include <stdexcept>
#include <string>

namespace quellar {

// A missing or empty fixture stops the test: every reply there has bytes.
inline std::string ReadWhoisFixture(const std::string& Name) {
    const std::string Path = std::string(FIXTURES_DIR) + "/whois/" + Name;
    std::string Bytes = ReadBytes(Path);
    if (Bytes.empty())
        throw std::runtime_error("missing fixture " + Path);
    return Bytes;
}

} // namespace quellar
