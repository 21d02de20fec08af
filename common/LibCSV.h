// One comma-separated line as a list of fields, split from or joined into a line.
//
// Split: blanks (0x01-0x20) before a field and after a comma are skipped; a field is
// either quoted (doubled quotes stand for one) or plain (up to a comma or a byte below
// 0x20, inner and trailing spaces kept); text right after a closing quote, or after a
// control byte, starts a field of its own. A comma at the end of the line adds no field.
// The line ends at its end or at a NUL byte. The walk steps over whole Shift_JIS
// characters, so a trail byte is never taken for a comma, quote or blank.
//
// Join: a field is quoted when it holds a byte 0x00-0x20, a quote or a comma, or when
// QuoteAll is set; a line of one empty field is written as two quotes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TCSVList {
public:
    // Quote every field when joining, empty ones included.
    bool QuoteAll = false;

    void SetCSVLine(std::string_view Line);
    std::string GetCSVLine() const;

    int Count() const { return static_cast<int>(Items.size()); }
    int Add(std::string_view Text);
    void Clear() { Items.clear(); }

    // Empty when Index is out of range.
    const std::string& Field(int Index) const;
    // Lenient numbers of the field (StrToIntLoose, StrToFloatLoose); 0 when out of range.
    int32_t FieldInt(int Index) const;
    double FieldFloat(int Index) const;
    // FieldInt is not 0.
    bool FieldBool(int Index) const;

    const std::vector<std::string>& Fields() const { return Items; }
    std::vector<std::string>& Fields() { return Items; }

private:
    std::vector<std::string> Items;
};

// Appends Field to Line the way GetCSVLine writes a field; Quote quotes it in any case.
void AppendCSVField(std::string& Line, std::string_view Field, bool Quote = false);
