// Reading and writing the texts of one cache entry (or of the dummy).
#include "common/LibStr.h"
#include "quellar/db/CacheTextRules.h"
#include "quellar/db/UnitModule.h"

#include <algorithm>

namespace quellar {

std::string Tm_WhoIs_Db::GetRange(const Tm_WhoIs* Entry) {
    if (!Entry)
        return {};
    // Element names are "IP" and the range: when the rest holds only what a range is
    // written with, it is cut off as it stands instead of removing "IP" wherever it is.
    // (Tested a character at a time: find_first_not_of searches its set for each one.)
    const std::string_view Name = Entry->Node.name();
    const auto RangeChar = [](char C) { return (C >= '0' && C <= '9') || C == '.' || C == '-'; };
    if (Name.starts_with("IP") && std::all_of(Name.begin() + 2, Name.end(), RangeChar))
        return std::string(Name.substr(2));
    return JRemoveChars(Name, "IP");
}

std::string Tm_WhoIs_Db::ReadLines(const Tm_WhoIs* Entry, std::string_view Name) const {
    return NormalizeLines(StoreOf(Entry).ReadText(Target(Entry).Node, Name, {}));
}

std::string Tm_WhoIs_Db::GetInfo(const Tm_WhoIs* Entry) const {
    return NormalizeLines(PartText(Entry, TPart::Info));
}

const TMappedReply& Tm_WhoIs_Db::MappedInfo(const Tm_WhoIs* Entry) const {
    const std::string_view Stored = PartText(Entry, TPart::Info);
    for (const std::size_t i : {LatestInfo, 1 - LatestInfo}) {
        const TInfoMemo& Memo = InfoMemos[i];
        if (Memo.Mapped && Stored == Memo.Stored) {
            LatestInfo = i;
            return *Memo.Mapped;
        }
    }
    LatestInfo = 1 - LatestInfo;
    TInfoMemo& Memo = InfoMemos[LatestInfo];
    Memo.Stored.assign(Stored);
    // The lines are those of GetInfo: NormalizeLines only writes each break as CR LF.
    // The folded reply of an earlier entry lends its storage to this one's.
    if (Memo.Mapped)
        Memo.Mapped->Assign(Memo.Stored);
    else
        Memo.Mapped.emplace(Memo.Stored);
    return *Memo.Mapped;
}

std::string Tm_WhoIs_Db::GetWhois(const Tm_WhoIs* Entry) const {
    return std::string(PartText(Entry, TPart::Whois));
}

std::string Tm_WhoIs_Db::GetUpdated(const Tm_WhoIs* Entry) const {
    return std::string(PartText(Entry, TPart::Updated));
}

bool Tm_WhoIs_Db::UpdatedSince(const Tm_WhoIs* Entry, std::string_view Day) const {
    return PartText(Entry, TPart::Updated) >= Day;
}

std::string Tm_WhoIs_Db::GetHistory(const Tm_WhoIs* Entry) const {
    std::string History(PartText(Entry, TPart::History));
    return History.empty() ? GetUpdated(Entry) : History;
}

std::string_view Tm_WhoIs_Db::HistoryView(const Tm_WhoIs* Entry) const {
    const std::string_view History = PartText(Entry, TPart::History);
    return History.empty() ? PartText(Entry, TPart::Updated) : History;
}

std::string_view Tm_WhoIs_Db::IP32View(const Tm_WhoIs* Entry) const {
    return PartText(Entry, TPart::IP32);
}

std::string Tm_WhoIs_Db::GetUnknown(const Tm_WhoIs* Entry) const {
    return ReadLines(Entry, "unknown");
}

std::string Tm_WhoIs_Db::GetIP32(const Tm_WhoIs* Entry) const {
    return NormalizeLines(PartText(Entry, TPart::IP32));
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
    const TTold Told(*this, TCacheChange::Info, Entry, Text);
    SetPartText(Entry, TPart::Info, WithLineFeeds(ReplaceAll(Text, "\r\r\n", "\r\n")));
    Touch(Entry);
}

void Tm_WhoIs_Db::SetWhois(Tm_WhoIs* Entry, std::string_view Host) {
    const TTold Told(*this, TCacheChange::Whois, Entry, Host);
    SetPartText(Entry, TPart::Whois, Host);
    Touch(Entry);
}

void Tm_WhoIs_Db::SetUpdated(Tm_WhoIs* Entry) {
    const TTold Told(*this, TCacheChange::Updated, Entry);
    SetPartText(Entry, TPart::Updated, Today());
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
    if (Text && !Text->empty())
        SetPartText(Entry, TPart::IP32, *Text);
    else
        DeletePart(Entry, TPart::IP32);
    Touch(Entry);
}

void Tm_WhoIs_Db::SetFromCache(Tm_WhoIs* Entry, bool Flag) {
    Target(Entry).FromCache = Flag;
}

} // namespace quellar
