/*
 * Builds and reads the result rows of a run. Each row keeps its eight texts in one string with an
 * end offset per field, so Text and SetText find a field from the end of the field before it.
 * AddRow reads a cache entry's mapped reply through the key tables, turns it into those eight
 * texts and appends the row. ReportLine, RowHost and GoneRowText turn a finished row back into
 * report or display text. RefreshView sets how often a running view is brought up to date.
 */
#include "quellar/investigate/ResultRows.h"

#include "common/CodePage.h"
#include "common/LibCSV.h"
#include "common/LibDate.h"
#include "quellar/lookup/ReplyFields.h"
#include "quellar/lookup/ReplyText.h"

namespace quellar {

std::string_view Tt_Data::Text(TField Field) const {
    // Field 0 starts at offset 0; any other field starts where the one before it ends. With Ends
    // {10, 13, ...}, field 1 is Texts[10, 13).
    const std::size_t Start = Field == 0 ? 0 : Ends[Field - 1];
    return std::string_view(Texts).substr(Start, Ends[Field] - Start);
}

void Tt_Data::SetText(TField Field, std::string_view Value) {
    const std::size_t Start = Field == 0 ? 0 : Ends[Field - 1];
    const std::size_t Old = Ends[Field] - Start;
    Texts.replace(Start, Old, Value);
    // Every end from Field on moves by the change in size. Replacing a 3-byte text with 5 bytes
    // adds 2 to Ends[Field] through Ends[7].
    for (std::size_t i = Field; i < kFields; ++i)
        Ends[i] = static_cast<std::uint32_t>(Ends[i] - Old + Value.size());
}

Tt_Data& Tt_Data_List::AddRow(const Tm_WhoIs_Db& Cache, const TKeyTables& Keys,
                              const Tm_WhoIs* Entry, std::string_view Address, TDateTime Date) {
    // The lookup that found a cached entry has folded its reply already.
    const TMappedReply& Mapped = Cache.MappedInfo(Entry);
    // The date is formatted again only when it differs from the previous row's date, so a one-day
    // list formats it once.
    if (DateMemo.empty() || Date != DateMemoDate) {
        DateMemo = FormatDateTime("YYYY/MM/DD", Date); // most lines of a list share a day
        DateMemoDate = Date;
    }
    const std::string NetName = FindKeyValue(Keys.KeysNetName, Mapped);
    const std::string OrgName = FindKeyValue(Keys.KeysOrgName, Mapped);
    const std::string Country = FindKeyValue(Keys.KeysCountry, Mapped);
    const std::string Range = Tm_WhoIs_Db::GetRange(Entry);
    const std::string Server = Cache.GetWhois(Entry) + (Cache.GetFromCache(Entry) ? "(Db)" : "");
    // Joined as a comma-separated line; no value is empty, so none needs quotes for that.
    MailTo.clear();
    for (const std::string& Value : CollectKeyValues(Keys.KeysEmail, Mapped)) {
        if (!MailTo.empty())
            MailTo += ',';
        AppendCSVField(MailTo, Value);
    }
    Tt_Data Row;
    Row.CacheEntry = Entry;
    // Listed in TField order, so Texts[Field] is the text of Field. Reordering one without the
    // other puts texts in the wrong columns.
    const std::string_view Texts[] = {DateMemo, Address, Range,  NetName,
                                      OrgName,  Country, Server, MailTo};
    std::size_t Size = 0;
    for (const std::string_view Text : Texts)
        Size += Text.size();
    // One reserve for the total size. Fields are set in order 0..7 on an empty row, so each
    // SetText appends at the end and fills Ends in turn.
    Row.Reserve(Size);
    for (std::size_t Field = 0; Field < Tt_Data::kFields; ++Field)
        Row.SetText(static_cast<Tt_Data::TField>(Field), Texts[Field]);
    return NewItem(std::move(Row));
}

bool Tt_Data_List::RefreshView(TResultView& View, TRunContext& Context, bool Force) const {
    // Unless forced, it acts only at counts 0, 100, 200 and so on, and never when the view already
    // shows every row.
    if (!Force && Count() % 100 != 0)
        return false;
    if (View.ViewItemCount() == Count())
        return false;
    View.SetViewItemCount(Count());
    Context.ProcessMessages();
    return true;
}

std::string ReportLine(const Tt_Data& Row) {
    TCSVList Fields;
    // Every field is quoted, including empty ones, so each line has eight quoted fields.
    Fields.QuoteAll = true;
    for (std::size_t Field = 0; Field < Tt_Data::kFields; ++Field)
        Fields.Add(Row.Text(static_cast<Tt_Data::TField>(Field)));
    return Fields.GetCSVLine();
}

const std::string& UnansweredMark() {
    static const std::string Mark = Sjis("(応答なし)");
    return Mark;
}

std::string RowHost(const Tt_Data& Row) {
    constexpr std::string_view Cached = "(Db)";
    std::string_view Host = Row.Server();
    // Only one mark is removed, "(Db)" being tried first: "whois.arin.net(Db)" gives
    // "whois.arin.net".
    if (Host.ends_with(Cached))
        Host.remove_suffix(Cached.size());
    else if (Host.ends_with(UnansweredMark()))
        Host.remove_suffix(UnansweredMark().size());
    return std::string(Host);
}

std::string GoneRowText(const Tt_Data& Row) {
    // Laid out like the start of EntryText, with a range line only when the row has a range and an
    // empty line before the row's other texts.
    std::string Text = Sjis("WhoIsサーバ    [") + RowHost(Row) + "]\r\n";
    if (!Row.Range().empty())
        Text.append(Sjis("IPアドレス範囲 [")).append(Row.Range()).append("]\r\n");
    Text += "\r\n";
    const std::pair<const char*, Tt_Data::TField> Fields[] = {
        {"日付           [", Tt_Data::kDate},    {"IPアドレス     [", Tt_Data::kAddress},
        {"ネットワーク名 [", Tt_Data::kNetName}, {"組織名         [", Tt_Data::kOrgName},
        {"国名           [", Tt_Data::kCountry}, {"通知アドレス   [", Tt_Data::kMailTo}};
    for (const auto& [Label, Field] : Fields)
        Text.append(Sjis(Label)).append(Row.Text(Field)).append("]\r\n");
    return Text;
}

} // namespace quellar
