#include "common/LibConv.h"

#include "common/LibRound.h"
#include "common/LibStr.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Digits at i, as a saturated magnitude (enough to tell overflow from underflow).
long long ScanDigits(std::string_view S, std::size_t& i, std::size_t& Count) {
    constexpr long long Cap = 1'000'000'000;
    long long Value = 0;
    Count = 0;
    for (; i < S.size() && IsAsciiDigit(S[i]); ++i, ++Count)
        Value = std::min(Cap, Value * 10 + (S[i] - '0'));
    return Value;
}

// Digits with at most one point, at least one digit in all. Scale becomes the power of
// ten just above the leading non-zero digit (0.d times ten to the Scale), roughly.
bool ScanMantissa(std::string_view S, std::size_t& i, long long& Scale) {
    bool SeenNonZero = false;
    std::size_t Digits = 0;
    const auto TakeDigits = [&](bool Fraction) {
        for (; i < S.size() && IsAsciiDigit(S[i]); ++i, ++Digits) {
            SeenNonZero = SeenNonZero || S[i] != '0';
            if (!Fraction && SeenNonZero)
                ++Scale;
            else if (Fraction && !SeenNonZero)
                --Scale;
        }
    };
    TakeDigits(false);
    if (i < S.size() && S[i] == '.') {
        ++i;
        TakeDigits(true);
    }
    return Digits > 0;
}

// An optional exponent: E or e, an optional sign, at least one digit.
bool ScanExponent(std::string_view S, std::size_t& i, long long& Scale) {
    if (i == S.size() || (S[i] != 'E' && S[i] != 'e'))
        return true;
    ++i;
    const bool Negative = i < S.size() && S[i] == '-';
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        ++i;
    std::size_t Digits = 0;
    const long long Exponent = ScanDigits(S, i, Digits);
    Scale += Negative ? -Exponent : Exponent;
    return Digits > 0;
}

// The decimal form described in LibConv.h.
std::optional<double> ParseDecimal(std::string_view S) {
    std::size_t i = 0;
    i = SkipSpaces(S, i);
    const bool Negative = i < S.size() && S[i] == '-';
    if (i < S.size() && (S[i] == '+' || S[i] == '-'))
        ++i;
    const std::size_t NumberStart = i;
    long long Scale = 0;
    if (!ScanMantissa(S, i, Scale) || !ScanExponent(S, i, Scale))
        return std::nullopt;
    const std::size_t NumberEnd = i;
    i = SkipSpaces(S, i);
    if (i != S.size())
        return std::nullopt;

    double Value = 0;
    const char* Last = S.data() + NumberEnd;
    const auto [End, Error] = std::from_chars(S.data() + NumberStart, Last, Value);
    if (End != Last)
        return std::nullopt;
    if (Error == std::errc::result_out_of_range) {
        if (Scale > 0)
            return std::nullopt; // beyond the largest double
        Value = 0;               // closer to zero than the smallest one
    } else if (Error != std::errc()) {
        return std::nullopt;
    }
    return Negative && Value != 0 ? -Value : Value;
}

} // namespace

std::string NumericCharsOnly(std::string_view S) {
    std::string Kept;
    for (std::size_t i = 0; i < S.size();) {
        const int Size = CharSize(S, i);
        const char C = S[i];
        if (Size == 1 && (IsAsciiDigit(C) || C == '+' || C == '-' || C == '.'))
            Kept.push_back(C);
        i += static_cast<std::size_t>(Size);
    }
    return Kept.empty() ? "0" : Kept;
}

int32_t StrToIntLoose(std::string_view S) {
    const std::optional<double> Value = ParseDecimal(NumericCharsOnly(S));
    return Value ? TruncToInt32(*Value) : 0;
}

double StrToFloatLoose(std::string_view S) {
    return ParseDecimal(NumericCharsOnly(S)).value_or(0);
}

bool TryTextToInt(std::string_view S, int32_t& V) {
    const std::optional<double> Value = ParseDecimal(S);
    if (!Value)
        return false;
    V = TruncToInt32(*Value);
    return true;
}

std::string IntToText(int64_t N) {
    char Buffer[24];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, N);
    return std::string(Buffer, Result.ptr);
}
