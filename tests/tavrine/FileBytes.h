// Whole files as bytes, for the extraction tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tavrine {

// Reads in binary mode, so CR LF and NUL bytes come back unchanged.
inline std::string ReadAll(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Truncates first, so the file holds exactly these bytes, without line-end translation.
inline void WriteAll(const std::string& Name, std::string_view Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

} // namespace tavrine
