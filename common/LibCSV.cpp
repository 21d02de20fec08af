#include "common/LibCSV.h"

#include "common/LibConv.h"
#include "common/LibStr.h"

namespace {

bool IsBlank(char C) {
    const auto B = static_cast<unsigned char>(C);
    return B >= 0x01 && B <= 0x20;
}

// Bytes of the character at Pos; a lead byte at the very end stands alone.
std::size_t CharLen(std::string_view S, std::size_t Pos) {
    return IsLeadByte(static_cast<unsigned char>(S[Pos])) && Pos + 1 < S.size() ? 2 : 1;
}

std::size_t SkipBlanks(std::string_view S, std::size_t Pos) {
    while (Pos < S.size() && IsBlank(S[Pos]))
        ++Pos;
    return Pos;
}

// Reads the field whose opening quote is at Pos; returns the position behind the closing
// quote. Without a closing quote the field is the rest of the line less its last byte.
std::size_t ReadQuoted(std::string_view S, std::size_t Pos, std::string& Field) {
    ++Pos;
    while (Pos < S.size()) {
        if (S[Pos] == '"') {
            if (Pos + 1 < S.size() && S[Pos + 1] == '"') {
                Field += '"';
                Pos += 2;
                continue;
            }
            return Pos + 1;
        }
        const std::size_t Start = Pos;
        while (Pos < S.size() && S[Pos] != '"')
            Pos += CharLen(S, Pos);
        Field.append(S.substr(Start, Pos - Start));
    }
    if (!Field.empty())
        Field.pop_back();
    return Pos;
}

// Reads up to a comma or a byte below 0x20; spaces belong to the field.
std::size_t ReadPlain(std::string_view S, std::size_t Pos, std::string& Field) {
    const std::size_t Start = Pos;
    while (Pos < S.size() && S[Pos] != ',' && static_cast<unsigned char>(S[Pos]) >= 0x20)
        Pos += CharLen(S, Pos);
    Field.assign(S.substr(Start, Pos - Start));
    return Pos;
}

bool NeedsQuotes(std::string_view F) {
    for (const char C : F)
        if (static_cast<unsigned char>(C) <= 0x20 || C == '"' || C == ',')
            return true;
    return false;
}

// Doubles the quotes that start a character, the same way the split reads them back.
void AppendQuoted(std::string& Line, std::string_view F) {
    Line += '"';
    if (F.find('"') == std::string_view::npos) {
        Line.append(F).append(1, '"');
        return;
    }
    std::size_t Start = 0;
    for (std::size_t Pos = 0; Pos < F.size(); Pos += CharLen(F, Pos))
        if (F[Pos] == '"') {
            Line.append(F.substr(Start, Pos - Start)).append("\"\"");
            Start = Pos + 1;
        }
    Line.append(F.substr(Start)).append(1, '"');
}

} // namespace

void TCSVList::SetCSVLine(std::string_view Line) {
    Items.clear();
    const std::string_view S = Line.substr(0, Line.find('\0'));
    std::size_t Pos = SkipBlanks(S, 0);
    while (Pos < S.size()) {
        std::string F;
        Pos = S[Pos] == '"' ? ReadQuoted(S, Pos, F) : ReadPlain(S, Pos, F);
        Items.push_back(std::move(F));
        Pos = SkipBlanks(S, Pos);
        if (Pos < S.size() && S[Pos] == ',')
            Pos = SkipBlanks(S, Pos + 1);
    }
}

// A line holding one empty field is written as two quotes so that it differs from an
// empty line. An empty last field of a longer line is written as nothing, which reads back
// as a missing field; Field() gives the same empty text for both.
std::string TCSVList::GetCSVLine() const {
    std::string Line;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const std::string& F = Items[i];
        if (i > 0)
            Line += ',';
        AppendCSVField(Line, F, QuoteAll || (F.empty() && Items.size() == 1));
    }
    return Line;
}

void AppendCSVField(std::string& Line, std::string_view Field, bool Quote) {
    if (Quote || NeedsQuotes(Field))
        AppendQuoted(Line, Field);
    else
        Line += Field;
}

int TCSVList::Add(std::string_view Text) {
    Items.emplace_back(Text);
    return Count() - 1;
}

const std::string& TCSVList::Field(int Index) const {
    static const std::string Empty;
    return Index >= 0 && Index < Count() ? Items[static_cast<std::size_t>(Index)] : Empty;
}

int32_t TCSVList::FieldInt(int Index) const {
    return StrToIntLoose(Field(Index));
}

double TCSVList::FieldFloat(int Index) const {
    return StrToFloatLoose(Field(Index));
}

bool TCSVList::FieldBool(int Index) const {
    return FieldInt(Index) != 0;
}
