// The rows an extraction run finds: address, date and the line they came from.
#pragma once

#include "common/LibList.h"
#include "tavrine/ExtractContext.h"
#include "tavrine/TextStore.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

// The texts of a row are kept by the row list; a row is three views of them, so that
// millions of rows cost little memory.
struct Tt_Data {
    std::string_view Address; // as matched, leading zeros kept
    std::string_view Date;    // "YYYY/MM/DD" or empty
    std::string_view Detail;  // the input line, as read, or the text around the address in
                              // a long line (LongLineDetail.h)
};

class Tt_Data_List : public TListObject<Tt_Data> {
public:
    // Keeps a copy of Detail, one for rows added one after another with the same detail,
    // and of Address and Date.
    Tt_Data& AddRow(std::string_view Address, std::string_view Date, std::string_view Detail);
    // A row without a date whose Detail, with Address in it, lies in text the list was
    // given (Adopt).
    Tt_Data& AddRowIn(std::string_view Address, std::string_view Detail);
    // Keeps Text until Clear or destruction.
    void Adopt(std::unique_ptr<char[]> Text);
    // Frees the rows and their details.
    void Clear();
    // The bytes of the details kept.
    std::size_t DetailBytes() const { return Details.Bytes() + AdoptedDetails; }
    // From the last row backwards, gives Date to rows without one; stops at the first
    // row that has one. True when a row was filled.
    bool FillDates(std::string_view Date);
    // Unless Force, acts only when the row count is a multiple of 10.
    bool RefreshView(TExtractContext& Context, bool Force) const;

private:
    std::string_view KeepDate(std::string_view Date);

    TTextStore Details;
    TTextStore Texts; // addresses and dates given to AddRow
    std::vector<std::unique_ptr<char[]>> Adopted;
    std::size_t AdoptedDetails = 0; // bytes of the details in adopted text
    std::string_view LastDetail;
    std::string_view LastDate; // the copy of the date given last
};

} // namespace tavrine
