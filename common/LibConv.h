// Numbers from text and back.
//
// The lenient parsers never raise: they give 0 for anything they cannot read. Every
// parser reads the same decimal form: optional blanks, an optional sign, digits with at
// most one point (at least one digit in all), an optional exponent (E or e, an optional
// sign, digits), optional blanks, and nothing else. A value too large for a double does
// not parse; one too small to tell from zero reads as 0.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The conversion error of the strict parsers (dates, integer tokens).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only the single-byte "+", "-", "." and digits of S; "0" when none is left. Double-byte
// characters are dropped whole, so full-width digits do not count.
std::string NumericCharsOnly(std::string_view S);

// NumericCharsOnly, then the decimal form truncated toward zero (low 32 bits of the
// 64-bit truncation); 0 when the filtered text does not parse.
int32_t StrToIntLoose(std::string_view S);

// NumericCharsOnly, then the decimal form; 0 when the filtered text does not parse.
double StrToFloatLoose(std::string_view S);

// S itself in the decimal form, truncated as StrToIntLoose does. On failure V keeps its
// value and the result is false.
bool TryTextToInt(std::string_view S, int32_t& V);

// Decimal digits of N with a leading "-" when negative.
std::string IntToText(int64_t N);
