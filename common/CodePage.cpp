#include "common/CodePage.h"

#include "common/LibStr.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace {

const char* const Utf16Charset =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

class TIconv {
public:
    TIconv(const char* To, const char* From) : Cd(iconv_open(To, From)) {
        if (Cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + From + " to " +
                                     To);
    }
    ~TIconv() { iconv_close(Cd); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    iconv_t Get() const { return Cd; }

private:
    iconv_t Cd;
};

// What to do with input that iconv refused: skip Skip bytes, write Replacement instead.
struct TRejection {
    std::size_t Skip;
    std::string_view Replacement;
};
using TRejectRule = TRejection (*)(std::string_view Rest);

// iconv takes the input in slices: after a refusal glibc converts the slice up to that
// point again, so long slices make texts with many refusals slow.
constexpr std::size_t SliceBytes = 256;

// Converts all of In; on every refusal the rule says how far to skip and what to write.
std::string Convert(iconv_t Cd, std::string_view In, TRejectRule Reject) {
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    std::string Out(In.size() * 2 + 16, '\0');
    std::size_t Used = 0;
    char* InPtr = const_cast<char*>(In.data());
    std::size_t InLeft = In.size();
    while (InLeft > 0) {
        char* const SliceStart = InPtr;
        std::size_t SliceLeft = std::min(InLeft, SliceBytes);
        const bool LastSlice = SliceLeft == InLeft;
        char* OutPtr = Out.data() + Used;
        std::size_t OutLeft = Out.size() - Used;
        const std::size_t Result = iconv(Cd, &InPtr, &SliceLeft, &OutPtr, &OutLeft);
        const int Error = errno;
        Used = static_cast<std::size_t>(OutPtr - Out.data());
        InLeft -= static_cast<std::size_t>(InPtr - SliceStart);
        if (Result != static_cast<std::size_t>(-1))
            continue;
        if (Error == E2BIG) {
            Out.resize(Out.size() * 2);
            continue;
        }
        if (Error == EINVAL && !LastSlice && InPtr != SliceStart)
            continue; // a character cut by the end of the slice: the next slice starts at it
        if (Error != EILSEQ && Error != EINVAL)
            throw std::runtime_error(std::string("iconv failed: ") + std::strerror(Error));
        const TRejection R = Reject(std::string_view(InPtr, InLeft));
        if (Out.size() - Used < R.Replacement.size())
            Out.resize(Out.size() * 2 + R.Replacement.size());
        Out.replace(Used, R.Replacement.size(), R.Replacement);
        Used += R.Replacement.size();
        InPtr += R.Skip;
        InLeft -= R.Skip;
    }
    Out.resize(Used);
    return Out;
}

bool IsTrailByte(unsigned char B) {
    return B >= 0x40 && B <= 0xFC && B != 0x7F;
}

// The rejected Shift_JIS character: a lead byte with a possible trail byte is one pair.
std::size_t RejectedSjisBytes(std::string_view Rest) {
    const auto B = [&](std::size_t i) { return static_cast<unsigned char>(Rest[i]); };
    return Rest.size() >= 2 && IsLeadByte(B(0)) && IsTrailByte(B(1)) ? 2 : 1;
}

// Length of the well-formed UTF-8 sequence at the start of Rest, or, negated, the length
// of its maximal ill-formed subpart (at least 1).
int Utf8SequenceLength(std::string_view Rest) {
    const auto B = [&](std::size_t i) { return static_cast<unsigned char>(Rest[i]); };
    const unsigned char First = B(0);
    int Need;
    unsigned char Low = 0x80, High = 0xBF; // range of the second byte
    if (First < 0x80)
        return 1;
    if (First >= 0xC2 && First <= 0xDF)
        Need = 1;
    else if (First >= 0xE0 && First <= 0xEF)
        Need = 2;
    else if (First >= 0xF0 && First <= 0xF4)
        Need = 3;
    else
        return -1;
    if (First == 0xE0)
        Low = 0xA0;
    else if (First == 0xED)
        High = 0x9F;
    else if (First == 0xF0)
        Low = 0x90;
    else if (First == 0xF4)
        High = 0x8F;
    for (int i = 1; i <= Need; ++i) {
        if (static_cast<std::size_t>(i) >= Rest.size() || B(i) < Low || B(i) > High)
            return -i;
        Low = 0x80;
        High = 0xBF;
    }
    return Need + 1;
}

TRejection RejectSjisToUtf8(std::string_view Rest) {
    return {RejectedSjisBytes(Rest), "\xEF\xBF\xBD"};
}

TRejection RejectSjisToUtf16(std::string_view Rest) {
    static const char16_t Replacement = u'\uFFFD';
    return {RejectedSjisBytes(Rest),
            std::string_view(reinterpret_cast<const char*>(&Replacement), 2)};
}

TRejection RejectUtf8(std::string_view Rest) {
    const int Length = Utf8SequenceLength(Rest);
    return {static_cast<std::size_t>(Length < 0 ? -Length : Length), "?"};
}

// Rest holds native UTF-16 code units; a surrogate pair is one character.
TRejection RejectUtf16(std::string_view Rest) {
    char16_t Unit[2] = {};
    std::memcpy(Unit, Rest.data(), std::min<std::size_t>(Rest.size(), sizeof Unit));
    const bool Pair = Rest.size() >= 4 && Unit[0] >= 0xD800 && Unit[0] <= 0xDBFF &&
                      Unit[1] >= 0xDC00 && Unit[1] <= 0xDFFF;
    return {std::min<std::size_t>(Rest.size(), Pair ? 4 : 2), "?"};
}

} // namespace

std::string SjisToUtf8(std::string_view Sjis) {
    thread_local const TIconv Cd("UTF-8", "CP932");
    return Convert(Cd.Get(), Sjis, RejectSjisToUtf8);
}

std::string Utf8ToSjis(std::string_view Utf8) {
    thread_local const TIconv Cd("CP932", "UTF-8");
    return Convert(Cd.Get(), Utf8, RejectUtf8);
}

std::u16string SjisToUtf16(std::string_view Sjis) {
    thread_local const TIconv Cd(Utf16Charset, "CP932");
    const std::string Bytes = Convert(Cd.Get(), Sjis, RejectSjisToUtf16);
    std::u16string Result(Bytes.size() / 2, u'\0');
    std::memcpy(Result.data(), Bytes.data(), Result.size() * 2);
    return Result;
}

std::string Utf16ToSjis(std::u16string_view Utf16) {
    thread_local const TIconv Cd("CP932", Utf16Charset);
    const std::string_view Bytes(reinterpret_cast<const char*>(Utf16.data()), Utf16.size() * 2);
    return Convert(Cd.Get(), Bytes, RejectUtf16);
}
