// Rounding of floating-point values: truncation to integers and the plain text form.
#pragma once

#include <cstdint>
#include <string>

// X truncated toward zero. NaN, the infinities and values outside the 64-bit range give
// INT64_MIN, the value the processor's own conversion gives them.
int64_t TruncToInt64(double X);

// The low 32 bits of TruncToInt64(X): values beyond the 32-bit range wrap, and values
// beyond the 64-bit range (or not finite) give 0.
int32_t TruncToInt32(double X);

// X as plain decimal text, never in exponent notation. Up to 15 significant digits when X
// is 0, or at least 0.00001 in magnitude with at most 15 integer digits; otherwise every
// integer digit of X's exact value and up to 15 decimal places. Trailing zeros and a bare
// point are dropped, rounding is half away from zero, and a value that rounds to zero is
// "0" without a sign. Not finite: "NAN", "INF" or "-INF".
std::string FloatToPlainText(double X);

// X rounded to a multiple of 10^-Digits (Digits -2: to hundreds). Half away from zero:
// a remainder of half a unit or more moves away from zero.
double RoundHalfAwayTo(double X, int Digits);
// Away from zero: any remainder moves one unit away from zero. Zero stays zero.
double RoundAwayTo(double X, int Digits);
