#include "quellar/investigate/ResultRows.h"

#include "common/CodePage.h"
#include "common/LibCSV.h"
#include "common/LibDate.h"
#include "quellar/lookup/Parser.h"
#include "quellar/lookup/ReplyText.h"

namespace quellar {

Tt_Data& Tt_Data_List::AddRow(const Tm_WhoIs_Db& Cache, const TKeyTables& Keys,
                              const Tm_WhoIs* Entry, std::string_view Address, TDateTime Date) {
    // The lookup that found a cached entry has folded its reply already.
    const TMappedReply& Mapped = Cache.MappedInfo(Entry);
    Tt_Data Row;
    Row.CacheEntry = Entry;
    if (DateMemo.empty() || Date != DateMemoDate) {
        DateMemo = FormatDateTime("YYYY/MM/DD", Date); // most lines of a list share a day
        DateMemoDate = Date;
    }
    Row.DateText = DateMemo;
    Row.Address = Address;
    Row.NetName = FindKeyValue(Keys.KeysNetName, Mapped);
    Row.OrgName = FindKeyValue(Keys.KeysOrgName, Mapped);
    Row.Country = FindKeyValue(Keys.KeysCountry, Mapped);
    Row.Range = Tm_WhoIs_Db::GetRange(Entry);
    Row.Server = Cache.GetWhois(Entry) + (Cache.GetFromCache(Entry) ? "(Db)" : "");
    // Joined as a comma-separated line; no value is empty, so none needs quotes for that.
    for (const std::string& Value : CollectKeyValues(Keys.KeysEmail, Mapped)) {
        if (!Row.MailTo.empty())
            Row.MailTo += ',';
        AppendCSVField(Row.MailTo, Value);
    }
    return NewItem(std::move(Row));
}

bool Tt_Data_List::RefreshView(TResultView& View, TRunContext& Context, bool Force) const {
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
    Fields.QuoteAll = true;
    for (const std::string* Field : {&Row.DateText, &Row.Address, &Row.Range, &Row.NetName,
                                     &Row.OrgName, &Row.Country, &Row.Server, &Row.MailTo})
        Fields.Add(*Field);
    return Fields.GetCSVLine();
}

std::string RowHost(const Tt_Data& Row) {
    constexpr std::string_view Cached = "(Db)";
    std::string_view Host = Row.Server;
    if (Host.ends_with(Cached))
        Host.remove_suffix(Cached.size());
    return std::string(Host);
}

std::string GoneRowText(const Tt_Data& Row) {
    std::string Text = Sjis("WhoIsサーバ    [") + RowHost(Row) + "]\r\n";
    if (!Row.Range.empty())
        Text += Sjis("IPアドレス範囲 [") + Row.Range + "]\r\n";
    Text += "\r\n";
    const std::pair<const char*, const std::string*> Fields[] = {
        {"日付           [", &Row.DateText}, {"IPアドレス     [", &Row.Address},
        {"ネットワーク名 [", &Row.NetName},  {"組織名         [", &Row.OrgName},
        {"国名           [", &Row.Country},  {"通知アドレス   [", &Row.MailTo}};
    for (const auto& [Label, Value] : Fields)
        Text += Sjis(Label) + *Value + "]\r\n";
    return Text;
}

} // namespace quellar
