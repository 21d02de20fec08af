#include "common/LibRound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// A non-negative decimal number: Digits[0, Point) is the integer part, the rest the fraction.
struct TDecimal {
    std::string Digits;
    std::size_t Point = 0;
};

// The exact decimal value of |X| (finite): a double has a finite binary fraction, and the
// C library prints every digit of it when asked for enough places.
TDecimal ExactDecimal(double X) {
    int Exponent = 0;
    std::frexp(X, &Exponent);
    const int Places = std::max(0, std::numeric_limits<double>::digits - Exponent);
    // At most 1,126 places (the smallest subnormal) or 309 integer digits.
    char Buffer[1200];
    const int Size = std::snprintf(Buffer, sizeof Buffer, "%.*f", Places, std::fabs(X));
    std::string Text(Buffer, static_cast<std::size_t>(std::clamp(Size, 0, 1199)));

    TDecimal D;
    D.Point = Text.find('.');
    if (D.Point == std::string::npos)
        D.Point = Text.size();
    else
        Text.erase(D.Point, 1);
    D.Digits = std::move(Text);
    return D;
}

// Keeps the first Keep digits, rounding half away from zero: the digits are exact, so a
// first dropped digit of 5 or more means at least half a unit.
void RoundAt(TDecimal& D, std::size_t Keep) {
    if (Keep >= D.Digits.size())
        return;
    const bool Up = D.Digits[Keep] >= '5';
    D.Digits.resize(Keep);
    if (!Up)
        return;
    for (std::size_t i = Keep; i > 0; --i) {
        char& Digit = D.Digits[i - 1];
        if (Digit != '9') {
            ++Digit;
            return;
        }
        Digit = '0';
    }
    D.Digits.insert(D.Digits.begin(), '1');
    ++D.Point;
}

std::size_t IntegerDigits(const TDecimal& D) {
    const std::size_t First = D.Digits.find_first_not_of('0');
    return First == std::string::npos || First >= D.Point ? 0 : D.Point - First;
}

std::string PlainText(const TDecimal& D, bool Negative) {
    const std::size_t First = D.Digits.find_first_not_of('0');
    if (First == std::string::npos)
        return "0";
    std::string Text = Negative ? "-" : "";
    const std::size_t IntStart = std::min(First, D.Point);
    Text.append(IntStart < D.Point ? D.Digits.substr(IntStart, D.Point - IntStart) : "0");
    std::string Fraction = D.Point < D.Digits.size() ? D.Digits.substr(D.Point) : "";
    Fraction.erase(Fraction.find_last_not_of('0') + 1);
    if (!Fraction.empty())
        Text.append(".").append(Fraction);
    return Text;
}

constexpr std::size_t Precision = 15;

} // namespace

int64_t TruncToInt64(double X) {
    // 2^63 is exact in a double; the range test is false for NaN.
    constexpr double Limit = 9223372036854775808.0;
    if (!(X >= -Limit && X < Limit))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(X);
}

int32_t TruncToInt32(double X) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(X))));
}

std::string FloatToPlainText(double X) {
    if (std::isnan(X))
        return "NAN";
    if (std::isinf(X))
        return X < 0 ? "-INF" : "INF";
    if (X == 0)
        return "0";

    const TDecimal Exact = ExactDecimal(X);
    const bool Negative = X < 0;
    if (std::fabs(X) >= 0.00001) {
        TDecimal General = Exact;
        RoundAt(General, General.Digits.find_first_not_of('0') + Precision);
        if (IntegerDigits(General) <= Precision)
            return PlainText(General, Negative);
    }
    // General format would switch to an exponent here: fixed places instead.
    TDecimal Fixed = Exact;
    RoundAt(Fixed, Fixed.Point + Precision);
    return PlainText(Fixed, Negative);
}

double RoundHalfAwayTo(double X, int Digits) {
    const double Unit = std::pow(10.0, -Digits);
    const double Scaled = X / Unit;
    return std::trunc(Scaled + (Scaled < 0 ? -0.5 : 0.5)) * Unit;
}

double RoundAwayTo(double X, int Digits) {
    const double Unit = std::pow(10.0, -Digits);
    const double Scaled = X / Unit;
    double Whole = std::trunc(Scaled);
    if (Whole != Scaled)
        Whole += Scaled < 0 ? -1 : 1;
    return Whole * Unit;
}
