/*
 * Implements the out-of-line parts of TListString and the list helpers. Each indexed access checks
 * its index first, so a bad index raises EListError before anything changes. Both searches reuse
 * the shared ListBinarySearch and ListLinearSearch templates through a lambda over Compare.
 */
#include "common/LibList.h"

#include "common/LibStr.h"

#include <algorithm>

EListError::EListError(int Index)
    : std::out_of_range("list index out of range (" + std::to_string(Index) + ")"),
      BadIndex(Index) {}

// TListObject::Insert passes Count() + 1 here, so Index may equal Count and append.
void LibListDetail::CheckIndex(int Index, int Count) {
    if (Index < 0 || Index >= Count)
        throw EListError(Index);
}

void LibListDetail::NullItem() {
    throw std::invalid_argument("null record given to a list");
}

int TListString::Add(std::string_view Text) {
    Items.emplace_back(Text);
    return Count() - 1;
}

void TListString::Delete(int Index) {
    LibListDetail::CheckIndex(Index, Count());
    Items.erase(Items.begin() + Index);
}

const std::string& TListString::GetString(int Index) const {
    LibListDetail::CheckIndex(Index, Count());
    return Items[static_cast<std::size_t>(Index)];
}

void TListString::SetString(int Index, std::string_view Text) {
    LibListDetail::CheckIndex(Index, Count());
    Items[static_cast<std::size_t>(Index)].assign(Text);
}

// char_traits<char> compares as unsigned char, which is exactly the ordinal order.
int TListString::Compare(int Index, std::string_view Text) const {
    // The sign follows the TListKeyCompare rule: negative when the stored item sorts before Text.
    return std::string_view(Items[static_cast<std::size_t>(Index)]).compare(Text);
}

int TListString::BinarySearch(std::string_view Text) const {
    // Compare skips the index check because the search only probes indexes 0 to Count-1.
    return ListBinarySearch(Count(), Text,
                            [this](int i, std::string_view K) { return Compare(i, K); });
}

int TListString::LinearSearch(std::string_view Text) const {
    return ListLinearSearch(Count(), Text,
                            [this](int i, std::string_view K) { return Compare(i, K); });
}

// Equal strings are identical bytes, so the order of ties cannot show.
void TListString::Sort() {
    std::sort(Items.begin(), Items.end());
}

std::vector<std::string> SplitToStringList(std::string_view Text, std::string_view Delimiters) {
    std::vector<std::string> Lines;
    TTokenizer Tokenizer;
    std::string Token;
    // Later calls pass an empty view to go on in the same text; a negative result ends the loop.
    for (int n = Tokenizer.GetToken(Token, Text, Delimiters); n >= 0;
         n = Tokenizer.GetToken(Token, {}, Delimiters))
        Lines.push_back(Token);
    return Lines;
}

std::vector<std::string> TextToLines(std::string_view Text) {
    std::vector<std::string> Lines;
    std::size_t Pos = 0;
    // NextLineOf moves Pos past each line end and returns false once the text is used up.
    for (std::string_view Line; NextLineOf(Text, Pos, Line);)
        Lines.emplace_back(Line);
    return Lines;
}

std::string LinesToText(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const auto& Line : Lines)
        Text.append(Line).append("\r\n");
    return Text;
}
