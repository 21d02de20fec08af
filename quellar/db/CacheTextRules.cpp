/*
 * Text helpers of the cache: splitting "start-end", ordering two-part keys as if joined, reading
 * "name=day,mark" lines, and turning every line end into CR LF.
 */
#include "quellar/db/CacheTextRules.h"

#include "common/LibCSV.h"
#include "common/LibStr.h"
#include "common/LineSplit.h"

#include <algorithm>

namespace quellar {

void SplitRangeText(std::string_view Range, std::string& Start, std::string& End) {
    TTokenizer Tokens; // a tokenization of the caller may be under way
    Start.clear();
    End.clear();
    // End is cleared again when a second part cannot be taken, so only Start can be set.
    if (Tokens.GetToken(Start, Range, "-") >= 0)
        if (Tokens.GetToken(End, {}, "-") < 0)
            End.clear();
}

int CompareJoined(std::string_view A1, std::string_view A2, std::string_view B1,
                  std::string_view B2) {
    const std::size_t SizeA = A1.size() + A2.size();
    const std::size_t SizeB = B1.size() + B2.size();
    const auto ByteAt = [](std::string_view X1, std::string_view X2, std::size_t i) {
        return static_cast<unsigned char>(i < X1.size() ? X1[i] : X2[i - X1.size()]);
    };
    // Canonical starts have the same length: the common case is two plain comparisons.
    if (A1.size() == B1.size()) {
        if (const int C = A1.compare(B1); C != 0)
            return C < 0 ? -1 : 1;
        const int C = A2.compare(B2);
        return C < 0 ? -1 : C > 0 ? 1 : 0;
    }
    // The first parts differ in length, so the joined texts are compared byte by byte. For
    // example, "ab"+"c" against "a"+"bd" is "abc" against "abd", which gives -1 at byte 2.
    for (std::size_t i = 0; i < std::min(SizeA, SizeB); ++i) {
        const unsigned char a = ByteAt(A1, A2, i);
        const unsigned char b = ByteAt(B1, B2, i);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one comes first.
    return SizeA < SizeB ? -1 : SizeA > SizeB ? 1 : 0;
}

bool LineName(std::string_view Line, std::string_view& Name) {
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos)
        return false;
    // The name may be empty ("=x"); when there is no "=", Name is left unchanged.
    Name = Line.substr(0, Equals);
    return true;
}

std::string_view LineValue(std::string_view Line) {
    const std::size_t Equals = Line.find('=');
    return Equals == std::string_view::npos ? std::string_view() : Line.substr(Equals + 1);
}

int IndexOfName(const std::vector<std::string>& Lines, std::string_view Name) {
    std::string_view Found;
    for (std::size_t i = 0; i < Lines.size(); ++i)
        if (LineName(Lines[i], Found) && Found == Name)
            return static_cast<int>(i);
    return -1;
}

std::string LineDay(std::string_view Line) {
    TCSVList Fields;
    // A line without "=" has an empty value, and its fields are read from that.
    Fields.SetCSVLine(LineValue(Line));
    return Fields.Field(0);
}

bool LineMarked(std::string_view Line) {
    TCSVList Fields;
    Fields.SetCSVLine(LineValue(Line));
    return Fields.FieldBool(1);
}

std::string NormalizeLines(std::string_view Text) {
    std::string Result;
    if (Text.find('\r') == std::string_view::npos) {
        // As the store reads texts back: LF alone. Each line, the last one too, gets CR LF.
        const auto Breaks = std::count(Text.begin(), Text.end(), '\n');
        Result.reserve(Text.size() + static_cast<std::size_t>(Breaks) + 2);
        // "a\nb" becomes "a\r\nb\r\n", while "a\n" becomes only "a\r\n", because the loop ends at
        // the text's end. An empty text stays empty.
        for (std::size_t i = 0; i < Text.size();) {
            const std::size_t Break = std::min(Text.find('\n', i), Text.size());
            Result.append(Text.substr(i, Break - i)).append("\r\n");
            i = Break + 1;
        }
        return Result;
    }
    Result.reserve(Text.size() + 2);
    std::size_t Pos = 0;
    for (std::string_view Line; NextLineOf(Text, Pos, Line);)
        Result.append(Line).append("\r\n");
    return Result;
}

} // namespace quellar
