#include "tavrine/ExtractedRows.h"

namespace tavrine {

Tt_Data& Tt_Data_List::AddRow(std::string_view Address, std::string_view Date,
                              std::string_view Detail) {
    // The rows of one line come one after another: their detail is stored once. A detail
    // is a line of ordinary length or the text around one address, so comparing it with
    // the last one costs little however many addresses a line holds.
    if (Detail != LastDetail)
        LastDetail = Details.Keep(Detail);
    return NewItem(Tt_Data{Texts.Keep(Address), KeepDate(Date), LastDetail});
}

Tt_Data& Tt_Data_List::AddRowIn(std::string_view Address, std::string_view Detail) {
    if (Detail.data() != LastDetail.data() || Detail.size() != LastDetail.size()) {
        AdoptedDetails += Detail.size();
        LastDetail = Detail;
    }
    return NewItem(Tt_Data{Address, {}, Detail});
}

void Tt_Data_List::Adopt(std::unique_ptr<char[]> Text) {
    Adopted.push_back(std::move(Text));
}

void Tt_Data_List::Clear() {
    TListObject<Tt_Data>::Clear();
    Details.Clear();
    Texts.Clear();
    Adopted.clear();
    AdoptedDetails = 0;
    LastDate = {};
    LastDetail = {};
}

std::string_view Tt_Data_List::KeepDate(std::string_view Date) {
    // Runs of rows take the same date: it is kept once for them.
    if (Date != LastDate)
        LastDate = Texts.Keep(Date);
    return LastDate;
}

bool Tt_Data_List::FillDates(std::string_view Date) {
    if (Count() == 0 || !(*this)[Count() - 1].Date.empty())
        return false;
    Date = KeepDate(Date);
    bool Filled = false;
    for (int i = Count() - 1; i >= 0 && (*this)[i].Date.empty(); --i) {
        (*this)[i].Date = Date;
        Filled = true;
    }
    return Filled;
}

bool Tt_Data_List::RefreshView(TExtractContext& Context, bool Force) const {
    if (!Force && Count() % 10 != 0)
        return false;
    if (Context.ViewItemCount() == Count())
        return false;
    Context.SetViewItemCount(Count());
    return true;
}

} // namespace tavrine
