// glibc iconv as the oracle the conversion tests compare with, and as the maker of the
// encodings a server or a user's file may come in.
#pragma once

#include <iconv.h>
#include <stdexcept>
#include <string>

// In converted From -> To into Out; false when iconv rejects the input.
inline bool Iconv(const char* From, const char* To, const std::string& In, std::string& Out) {
    iconv_t Cd = iconv_open(To, From);
    if (Cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv_open ") + From + " " + To);
    std::string Src = In;
    Out.assign(In.size() * 4 + 16, '\0');
    char* InPtr = Src.data();
    std::size_t InLeft = Src.size();
    char* OutPtr = Out.data();
    std::size_t OutLeft = Out.size();
    const std::size_t R = iconv(Cd, &InPtr, &InLeft, &OutPtr, &OutLeft);
    const bool Done =
        R != static_cast<std::size_t>(-1) &&
        iconv(Cd, nullptr, nullptr, &OutPtr, &OutLeft) != static_cast<std::size_t>(-1);
    iconv_close(Cd);
    Out.resize(Out.size() - OutLeft);
    return Done;
}

// Text converted From -> To; a text iconv rejects stops the test.
inline std::string Convert(const std::string& Text, const char* From, const char* To) {
    std::string Out;
    if (!Iconv(From, To, Text, Out))
        throw std::runtime_error(std::string("iconv failed ") + From + " to " + To);
    return Out;
}
