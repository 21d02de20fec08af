// Width and case folding of code page 932 text, table-driven.
//
// Half-width: the full-width space, letters, digits and signs that have an ASCII form go
// to ASCII (both ＼ and ￥ to 0x5C); 、。「」・ー゛゜ and the full-width katakana go to the
// half-width katakana area (a voiced or semi-voiced kana becomes two bytes; ヮヰヱヵヶ
// have no half-width form and stay). Lower case: ASCII, full-width Latin, Greek, Cyrillic
// and the upper-case Roman numerals (both rows, to the IBM row of the small ones).
// Everything else, a lone lead byte at the end and NUL bytes included, passes unchanged.
#include "common/LibStr.h"

#include <array>
#include <cstdint>

namespace {

constexpr unsigned char FoldedLeads[] = {0x81, 0x82, 0x83, 0x84, 0x87, 0xEE, 0xFA};
constexpr int RowCount = static_cast<int>(std::size(FoldedLeads));

struct THalfWidthSign {
    std::uint16_t Code;
    unsigned char Half;
};

constexpr THalfWidthSign HalfWidthSigns[] = {
    {0x8140, ' '},  {0x8141, 0xA4}, {0x8142, 0xA1}, {0x8143, ','},  {0x8144, '.'},  {0x8145, 0xA5},
    {0x8146, ':'},  {0x8147, ';'},  {0x8148, '?'},  {0x8149, '!'},  {0x814A, 0xDE}, {0x814B, 0xDF},
    {0x814D, '`'},  {0x814F, '^'},  {0x8151, '_'},  {0x815B, 0xB0}, {0x815E, '/'},  {0x815F, '\\'},
    {0x8160, '~'},  {0x8162, '|'},  {0x8169, '('},  {0x816A, ')'},  {0x816D, '['},  {0x816E, ']'},
    {0x816F, '{'},  {0x8170, '}'},  {0x8175, 0xA2}, {0x8176, 0xA3}, {0x817B, '+'},  {0x817C, '-'},
    {0x8181, '='},  {0x8183, '<'},  {0x8184, '>'},  {0x818F, '\\'}, {0x8190, '$'},  {0x8193, '%'},
    {0x8194, '#'},  {0x8195, '&'},  {0x8196, '*'},  {0x8197, '@'},  {0xEEFB, '\''}, {0xEEFC, '"'},
    {0xFA56, '\''}, {0xFA57, '"'},
};

// ァ (0x8340) to ヶ (0x8396) in code order (0x837F is no character); empty where the
// kana has no half-width form.
constexpr std::uint16_t KatakanaFirst = 0x8340;
constexpr std::uint16_t KatakanaLast = 0x8396;
constexpr std::string_view HalfWidthKatakana[] = {
    "\xA7",     "\xB1",     "\xA8",     "\xB2",     "\xA9",     "\xB3",     "\xAA",     "\xB4",
    "\xAB",     "\xB5",     "\xB6",     "\xB6\xDE", "\xB7",     "\xB7\xDE", "\xB8",     "\xB8\xDE",
    "\xB9",     "\xB9\xDE", "\xBA",     "\xBA\xDE", "\xBB",     "\xBB\xDE", "\xBC",     "\xBC\xDE",
    "\xBD",     "\xBD\xDE", "\xBE",     "\xBE\xDE", "\xBF",     "\xBF\xDE", "\xC0",     "\xC0\xDE",
    "\xC1",     "\xC1\xDE", "\xAF",     "\xC2",     "\xC2\xDE", "\xC3",     "\xC3\xDE", "\xC4",
    "\xC4\xDE", "\xC5",     "\xC6",     "\xC7",     "\xC8",     "\xC9",     "\xCA",     "\xCA\xDE",
    "\xCA\xDF", "\xCB",     "\xCB\xDE", "\xCB\xDF", "\xCC",     "\xCC\xDE", "\xCC\xDF", "\xCD",
    "\xCD\xDE", "\xCD\xDF", "\xCE",     "\xCE\xDE", "\xCE\xDF", "\xCF",     "\xD0",     "\xD1",
    "\xD2",     "\xD3",     "\xAC",     "\xD4",     "\xAD",     "\xD5",     "\xAE",     "\xD6",
    "\xD7",     "\xD8",     "\xD9",     "\xDA",     "\xDB",     "",         "\xDC",     "",
    "",         "\xA6",     "\xDD",     "\xB3\xDE", "",         "",
};
static_assert(std::size(HalfWidthKatakana) == KatakanaLast - KatakanaFirst);

// Upper-case codes First..Last and their lower-case codes from Lower on; a trail byte of
// 0x7F is skipped on both sides.
struct TCaseRange {
    std::uint16_t First, Last, Lower;
};

constexpr TCaseRange LowerCaseRanges[] = {
    {0x8260, 0x8279, 0x8281}, // Ａ-Ｚ
    {0x839F, 0x83B6, 0x83BF}, // Α-Ω
    {0x8440, 0x8460, 0x8470}, // А-Я
    {0x8754, 0x875D, 0xFA40}, // Ⅰ-Ⅹ
    {0xFA4A, 0xFA53, 0xFA40}, // Ⅰ-Ⅹ, IBM row
};

constexpr int TrailIndex(std::uint16_t Code) {
    const int Trail = Code & 0xFF;
    return Trail - (Trail > 0x7F ? 1 : 0);
}

constexpr std::uint16_t LowerCase(std::uint16_t Code) {
    for (const TCaseRange& R : LowerCaseRanges)
        if (Code >= R.First && Code <= R.Last && (Code & 0xFF) != 0x7F) {
            const int Lower =
                (R.Lower & 0xFF00) + TrailIndex(R.Lower) + TrailIndex(Code) - TrailIndex(R.First);
            return static_cast<std::uint16_t>(Lower + ((Lower & 0xFF) >= 0x7F ? 1 : 0));
        }
    return Code;
}

struct TFolded {
    std::uint8_t Size = 0; // 0: no half-width form
    unsigned char Bytes[2] = {};
};

constexpr TFolded HalfWidth(std::uint16_t Code) {
    if (Code >= 0x824F && Code <= 0x8258)
        return {1, {static_cast<unsigned char>('0' + Code - 0x824F), 0}};
    if (Code >= 0x8260 && Code <= 0x8279)
        return {1, {static_cast<unsigned char>('A' + Code - 0x8260), 0}};
    if (Code >= 0x8281 && Code <= 0x829A)
        return {1, {static_cast<unsigned char>('a' + Code - 0x8281), 0}};
    if (Code >= KatakanaFirst && Code <= KatakanaLast && Code != 0x837F) {
        const std::string_view Half =
            HalfWidthKatakana[TrailIndex(Code) - TrailIndex(KatakanaFirst)];
        TFolded F;
        F.Size = static_cast<std::uint8_t>(Half.size());
        for (std::size_t i = 0; i < Half.size(); ++i)
            F.Bytes[i] = static_cast<unsigned char>(Half[i]);
        return F;
    }
    for (const THalfWidthSign& Sign : HalfWidthSigns)
        if (Sign.Code == Code)
            return {1, {Sign.Half, 0}};
    return {};
}

struct TFoldTable {
    std::array<unsigned char, 256> Single{};
    std::array<std::array<TFolded, 256>, RowCount> Pairs{};
};

constexpr std::array<std::int8_t, 256> BuildRows() {
    std::array<std::int8_t, 256> Rows{};
    Rows.fill(-1);
    for (int r = 0; r < RowCount; ++r)
        Rows[FoldedLeads[r]] = static_cast<std::int8_t>(r);
    return Rows;
}

constexpr TFoldTable BuildTable(unsigned Flags) {
    TFoldTable T;
    for (int b = 0; b < 256; ++b)
        T.Single[b] =
            static_cast<unsigned char>((Flags & mfLowerCase) && b >= 'A' && b <= 'Z' ? b + 32 : b);
    for (int r = 0; r < RowCount; ++r)
        for (int Trail = 0; Trail < 256; ++Trail) {
            std::uint16_t Code = static_cast<std::uint16_t>(FoldedLeads[r] << 8 | Trail);
            if (Flags & mfLowerCase)
                Code = LowerCase(Code);
            TFolded F = (Flags & mfHalfWidth) ? HalfWidth(Code) : TFolded{};
            if (F.Size == 0)
                F = {2, {static_cast<unsigned char>(Code >> 8), static_cast<unsigned char>(Code)}};
            T.Pairs[r][Trail] = F;
        }
    return T;
}

constexpr std::array<std::int8_t, 256> Rows = BuildRows();
constexpr std::array<TFoldTable, 4> Tables = {BuildTable(0), BuildTable(1), BuildTable(2),
                                              BuildTable(3)};

static_assert(LowerCase(0x8446) == 0x8476 && LowerCase(0x844F) == 0x8480 &&
              LowerCase(0x8460) == 0x8491);

} // namespace

std::string MapString(std::string_view S, unsigned Flags) {
    std::string Result(S.size(), '\0');
    Result.resize(MapStringTo(S, Result.data(), Flags));
    return Result;
}

std::size_t MapStringTo(std::string_view S, char* const Start, unsigned Flags) {
    const TFoldTable& T = Tables[Flags & (mfHalfWidth | mfLowerCase)];
    char* Out = Start; // a character folds to as many bytes as it has, or fewer
    for (std::size_t i = 0; i < S.size();) {
        const auto Lead = static_cast<unsigned char>(S[i]);
        if (!IsLeadByte(Lead) || i + 1 == S.size()) {
            *Out++ = static_cast<char>(T.Single[Lead]);
            ++i;
            continue;
        }
        const auto Trail = static_cast<unsigned char>(S[i + 1]);
        const int Row = Rows[Lead];
        i += 2;
        if (Row < 0) {
            *Out++ = static_cast<char>(Lead);
            *Out++ = static_cast<char>(Trail);
            continue;
        }
        const TFolded& F = T.Pairs[static_cast<std::size_t>(Row)][Trail];
        *Out++ = static_cast<char>(F.Bytes[0]);
        if (F.Size == 2)
            *Out++ = static_cast<char>(F.Bytes[1]);
    }
    return static_cast<std::size_t>(Out - Start);
}
