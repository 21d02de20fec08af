// Real registry replies from tests/fixtures/whois, as the program would receive them.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quellar {

inline std::string ReadWhoisFixture(const std::string& Name) {
    const std::string Path = std::string(FIXTURES_DIR) + "/whois/" + Name;
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("missing fixture " + Path);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

} // namespace quellar
