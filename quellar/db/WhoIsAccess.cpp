// Reading and writing the texts of one cache entry (or of the dummy).
#include "common/LibStr.h"
#include "quellar/db/CacheText.h"
#include "quellar/db/UnitModule.h"

namespace quellar {

std::string Tm_WhoIs_Db::GetRange(const Tm_WhoIs* Entry) {
    if (!Entry)
        return {};
    // Element names are "IP" and the range: cut without a walk through the characters
    // when the rest holds only what a range is written with.
    const std::string_view Name = Entry->Node.name();
    if (Name.starts_with("IP") &&
        Name.find_first_not_of("0123456789.-", 2) == std::string_view::npos)
        return std::string(Name.substr(2));
    return JRemoveChars(Name, "IP");
}

std::string Tm_WhoIs_Db::ReadLines(const Tm_WhoIs* Entry, std::string_view Name) const {
    return NormalizeLines(StoreOf(Entry).ReadText(Target(Entry).Node, Name, {}));
}

std::string Tm_WhoIs_Db::GetInfo(const Tm_WhoIs* Entry) const {
    return ReadLines(Entry, "info");
}

const TMappedReply& Tm_WhoIs_Db::MappedInfo(const Tm_WhoIs* Entry) const {
    const std::string_view Stored =
        StoreOf(Entry).TextView(Target(Entry).Node, "info").value_or(std::string_view());
    TInfoMemo& Memo = InfoMemo;
    if (!Memo.Mapped || Stored != Memo.Stored) {
        Memo.Mapped.reset(); // before the text it points into changes
        Memo.Stored.assign(Stored);
        // The lines are those of GetInfo: NormalizeLines only writes each break as CR LF.
        Memo.Mapped.emplace(Memo.Stored);
    }
    return *Memo.Mapped;
}

std::string Tm_WhoIs_Db::GetWhois(const Tm_WhoIs* Entry) const {
    return StoreOf(Entry).ReadText(Target(Entry).Node, "whois", {});
}

std::string Tm_WhoIs_Db::GetUpdated(const Tm_WhoIs* Entry) const {
    return StoreOf(Entry).ReadText(Target(Entry).Node, "updated", {});
}

bool Tm_WhoIs_Db::UpdatedSince(const Tm_WhoIs* Entry, std::string_view Day) const {
    return StoreOf(Entry).TextView(Target(Entry).Node, "updated").value_or(std::string_view()) >=
           Day;
}

std::string Tm_WhoIs_Db::GetHistory(const Tm_WhoIs* Entry) const {
    std::string History = StoreOf(Entry).ReadText(Target(Entry).Node, "history", {});
    return History.empty() ? GetUpdated(Entry) : History;
}

std::string_view Tm_WhoIs_Db::HistoryView(const Tm_WhoIs* Entry) const {
    const TXMLDb& S = StoreOf(Entry);
    const std::string_view History =
        S.TextView(Target(Entry).Node, "history").value_or(std::string_view());
    return History.empty() ? S.TextView(Target(Entry).Node, "updated").value_or(std::string_view())
                           : History;
}

std::string_view Tm_WhoIs_Db::IP32View(const Tm_WhoIs* Entry) const {
    return StoreOf(Entry).TextView(Target(Entry).Node, "ip32").value_or(std::string_view());
}

std::string Tm_WhoIs_Db::GetUnknown(const Tm_WhoIs* Entry) const {
    return ReadLines(Entry, "unknown");
}

std::string Tm_WhoIs_Db::GetIP32(const Tm_WhoIs* Entry) const {
    return ReadLines(Entry, "ip32");
}

bool Tm_WhoIs_Db::GetFromCache(const Tm_WhoIs* Entry) const {
    return Target(Entry).FromCache;
}

namespace {

// The file keeps no lone CR (the writer drops it), so a line that ends in one would be
// joined to the next one by a save: it gets its LF here. GetInfo reads the same either way.
std::string WithLineFeeds(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        Result.push_back(Text[i]);
        if (Text[i] == '\r' && (i + 1 == Text.size() || Text[i + 1] != '\n'))
            Result.push_back('\n');
    }
    return Result;
}

} // namespace

void Tm_WhoIs_Db::SetInfo(Tm_WhoIs* Entry, std::string_view Text) {
    StoreOf(Entry).SetText(Target(Entry).Node, WithLineFeeds(ReplaceAll(Text, "\r\r\n", "\r\n")),
                           "info");
    Touch(Entry);
}

void Tm_WhoIs_Db::SetWhois(Tm_WhoIs* Entry, std::string_view Host) {
    StoreOf(Entry).SetText(Target(Entry).Node, Host, "whois");
    Touch(Entry);
}

void Tm_WhoIs_Db::SetUpdated(Tm_WhoIs* Entry) {
    StoreOf(Entry).SetText(Target(Entry).Node, Today(), "updated");
    Touch(Entry);
}

namespace {

// A non-empty text is stored; an empty one or none removes the element.
void SetOrDelete(TXMLDb& Store, TXMLNode Node, std::optional<std::string_view> Text,
                 std::string_view Name) {
    if (Text && !Text->empty())
        Store.SetText(Node, *Text, Name);
    else
        Store.DeletePath(Node, {Name});
}

} // namespace

void Tm_WhoIs_Db::SetUnknown(Tm_WhoIs* Entry, std::optional<std::string_view> Text) {
    SetOrDelete(StoreOf(Entry), Target(Entry).Node, Text, "unknown");
    Touch(Entry);
}

void Tm_WhoIs_Db::SetIP32(Tm_WhoIs* Entry, std::optional<std::string_view> Text) {
    SetOrDelete(StoreOf(Entry), Target(Entry).Node, Text, "ip32");
    Touch(Entry);
}

void Tm_WhoIs_Db::SetFromCache(Tm_WhoIs* Entry, bool Flag) {
    Target(Entry).FromCache = Flag;
}

} // namespace quellar
