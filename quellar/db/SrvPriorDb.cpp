#include "quellar/db/SrvPriorDb.h"

#include "common/CodePage.h"
#include "common/LibCSV.h"
#include "common/LibConv.h"
#include "common/LibDate.h"
#include "common/LibFile.h"
#include "common/LibList.h"
#include "common/LibStr.h"
#include "common/LineSplit.h"
#include "quellar/db/AtomicSave.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/Endpoint.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quellar {

namespace {

constexpr int kKeepDays = 90;

std::string_view NameOf(std::string_view Line) {
    return Line.substr(0, Line.find('='));
}

std::string_view ValueOf(std::string_view Line) {
    const auto Equals = Line.find('=');
    return Equals == std::string_view::npos ? std::string_view() : Line.substr(Equals + 1);
}

uint32_t Capped(int32_t Value, uint32_t Cap) {
    return std::min(static_cast<uint32_t>(Value), Cap);
}

// Text is already as LinesToText writes it: every line ends in CR LF, no other break.
bool HasOnlyCrLfLines(std::string_view Text) {
    for (std::size_t i = FindLineBreak(Text); i != std::string_view::npos;
         i = FindLineBreak(Text, i + 2))
        if (Text.compare(i, 2, "\r\n") != 0)
            return false;
    return Text.ends_with("\r\n");
}

} // namespace

Tm_SrvPrior_Db::Tm_SrvPrior_Db(std::string FileName, bool ResetCache, const TClock& Clock)
    : Path(std::move(FileName)), Clock(Clock) {
    if (FileExists(Path)) {
        try {
            Store.LoadFromFile(Path);
            BuildIndex();
            Prune(ResetCache);
        } catch (...) {
            RaiseUnreadable(Sjis("サーバ優先情報データベース"), Sjis("データベース"), Path);
        }
    }
    IsModified = false;
}

Tm_SrvPrior_Db::~Tm_SrvPrior_Db() {
    try {
        Save();
    } catch (const std::exception&) {
        // Nothing to report to here; callers that can report a failure save before.
    }
}

const std::string& Tm_SrvPrior_Db::Today() const {
    // The text depends on the day alone: the whole part of the date value.
    const TDateTime Now = Clock.Now();
    if (const double Key = std::trunc(Now); !(Key == TodayKey)) {
        TodayText = FormatDateTime("YYYYMMDD", Now);
        TodayKey = Key;
    }
    return TodayText;
}

void Tm_SrvPrior_Db::BuildIndex() {
    Clear();
    for (TXMLNode Child = Store.FindRoot().first_child(); Child; Child = Child.next_sibling()) {
        if (Child.type() != pugi::node_element || !std::string_view(Child.name()).starts_with("IP"))
            continue;
        Tm_SrvPrior& Entry = NewItem(Tm_SrvPrior{Child, {}});
        Entry.Block = GetBlock(&Entry);
    }
    SortByBlock();
}

void Tm_SrvPrior_Db::SortByBlock() {
    Sort([this](int A, int B) {
        if (GetItem(A)->Block <= GetItem(B)->Block)
            return false;
        Exchange(A, B);
        return true;
    });
}

int Tm_SrvPrior_Db::FindBlock(std::string_view Key) const {
    return BinarySearch(
        Key, [this](int Index, std::string_view K) { return GetItem(Index)->Block.compare(K); });
}

Tm_SrvPrior& Tm_SrvPrior_Db::AddBlock(std::string_view Key) {
    const TXMLNode Node = Store.AddPath(Store.ForceRoot(), {"IP" + std::string(Key)});
    IsModified = true;
    return NewItem(Tm_SrvPrior{Node, std::string(Key)});
}

// Where Key goes in a list whose blocks all differ and ascend, which is the one order
// SortByBlock can give it with Key added; -1 for any other list, or when Key is in it.
int Tm_SrvPrior_Db::SortedPlace(std::string_view Key) const {
    int Place = Count();
    for (int i = 0; i < Count(); ++i) {
        const std::string& Block = GetItem(i)->Block;
        if (i > 0 && !(GetItem(i - 1)->Block < Block))
            return -1;
        if (Place == Count() && Key <= Block) {
            if (Key == Block)
                return -1;
            Place = i;
        }
    }
    return Place;
}

// AddBlock then SortByBlock, without sorting the whole list again when it is in order.
Tm_SrvPrior& Tm_SrvPrior_Db::AddSortedBlock(std::string_view Key) {
    const int Place = SortedPlace(Key);
    if (Place < 0) {
        Tm_SrvPrior& Entry = AddBlock(Key);
        SortByBlock();
        return Entry;
    }
    const TXMLNode Node = Store.AddPath(Store.ForceRoot(), {"IP" + std::string(Key)});
    IsModified = true;
    Insert(Place, std::make_unique<Tm_SrvPrior>(Tm_SrvPrior{Node, std::string(Key)}));
    return *GetItem(Place);
}

std::string Tm_SrvPrior_Db::MakeBlockKey(std::string_view Address) {
    // Up to three digits before the first separator: every address a run meets.
    const std::size_t Digits = std::min(Address.find_first_not_of("0123456789"), Address.size());
    if (Digits >= 1 && Digits <= 3 && Digits < Address.size() &&
        (Address[Digits] == '.' || Address[Digits] == '/' || Address[Digits] == '-')) {
        std::string Key = "000.000.000.000";
        Address.substr(0, Digits).copy(Key.data() + 3 - Digits, Digits);
        return Key;
    }
    TTokenizer Tokens;
    std::string First;
    Tokens.GetToken(First, Address, "./-");
    return FormatAddress(StrToIntLoose(First), 0, 0, 0);
}

std::string Tm_SrvPrior_Db::GetBlock(const Tm_SrvPrior* Entry) {
    return Entry ? JRemoveChars(Entry->Node.name(), "IP") : std::string();
}

std::vector<std::string> Tm_SrvPrior_Db::ServerLines(const Tm_SrvPrior* Entry) const {
    if (!Entry)
        return {};
    return TextToLines(Store.ReadText(Entry->Node, "info", ""));
}

std::string Tm_SrvPrior_Db::GetServers(const Tm_SrvPrior* Entry) const {
    return LinesToText(ServerLines(Entry));
}

void Tm_SrvPrior_Db::SetServerLines(Tm_SrvPrior& Entry, const std::vector<std::string>& Lines) {
    Store.SetText(Entry.Node, LinesToText(Lines), "info");
}

void Tm_SrvPrior_Db::Prune(bool Reset) {
    const std::string CutOff = FormatDateTime("YYYYMMDD", AddDays(-kKeepDays, Clock.Now()));
    TCSVList Fields;
    for (int i = Count() - 1; i >= 0; --i) {
        Tm_SrvPrior& Entry = *GetItem(i);
        if (Reset)
            Store.DeletePath(Entry.Node, {"info"});
        std::vector<std::string> Lines = ServerLines(&Entry);
        const auto Old = [&](const std::string& Line) {
            Fields.SetCSVLine(ValueOf(Line));
            return Fields.Field(0) < CutOff;
        };
        const auto Kept = std::remove_if(Lines.begin(), Lines.end(), Old);
        if (Kept == Lines.end())
            continue;
        Lines.erase(Kept, Lines.end());
        SetServerLines(Entry, Lines);
    }
}

bool Tm_SrvPrior_Db::TouchedLines(std::string_view Text, std::string_view Host,
                                  std::string_view Day, std::string& Lines) {
    // The usual case in a run: the block's first line is this server today already.
    const std::size_t DayAt = Host.size() + 1;
    if (Host.find('=') == std::string_view::npos && Text.starts_with(Host) &&
        Text.compare(Host.size(), 1, "=") == 0 && Text.compare(DayAt, Day.size(), Day) == 0 &&
        Text.compare(DayAt + Day.size(), 2, "\r\n") == 0 && HasOnlyCrLfLines(Text))
        return false;
    // The host's line moves to the front: the text is written again line by line, as
    // SetServerLines would write the lines, without splitting it into copies first.
    Lines.clear();
    Lines.reserve(DayAt + Day.size() + Text.size() + 4);
    Lines.append(Host).append("=").append(Day).append("\r\n");
    bool Dropped = false;
    AnyLine(Text, [&](std::string_view Line) {
        if (!Dropped && SameHostName(NameOf(Line), Host))
            Dropped = true;
        else
            Lines.append(Line).append("\r\n");
        return false;
    });
    return true;
}

void Tm_SrvPrior_Db::TouchServer(Tm_SrvPrior& Entry, std::string_view Host) {
    const std::string_view Text = Store.TextView(Entry.Node, "info").value_or(std::string_view());
    IsModified = true;
    std::string Lines;
    if (!TouchedLines(Text, Host, Today(), Lines))
        return;
    Store.SetText(Entry.Node, Lines, "info");
    if (!Shared)
        return;
    std::vector<std::string>& Hosts = Pending[Entry.Block];
    std::erase(Hosts, Host);
    Hosts.emplace_back(Host);
    // A block's first server is a hint: sent a few at a time, it costs a run no time.
    constexpr int kMostPending = 4096;
    constexpr auto kLongest = std::chrono::seconds(5);
    if (++PendingCount >= kMostPending || std::chrono::steady_clock::now() - LastFlush > kLongest)
        FlushShared();
}

void Tm_SrvPrior_Db::FlushShared() {
    LastFlush = std::chrono::steady_clock::now();
    if (!Shared || Pending.empty())
        return;
    const TPriorityBackend::TTouches Touches = std::move(Pending);
    Pending.clear();
    PendingCount = 0;
    // The stored lines, with other users' servers, replace the ones made here.
    for (const auto& [Block, Lines] : Shared->TouchBlocks(Touches, Today())) {
        const int Index = FindBlock(Block);
        if (Index >= 0)
            Store.SetText(GetItem(Index)->Node, Lines, "info");
    }
}

void Tm_SrvPrior_Db::UseShared(TPriorityBackend* Backend) {
    if (Shared && Shared != Backend) {
        try {
            FlushShared();
        } catch (...) {
            // Hints only; the end of every search and run sent them and reported a failure.
        }
        Pending.clear();
        PendingCount = 0;
    }
    Shared = Backend;
    LastFlush = std::chrono::steady_clock::now();
    if (!Shared)
        return;
    for (const auto& [Block, Lines] : Shared->ReadBlocks()) {
        const int Index = FindBlock(Block);
        Tm_SrvPrior& Entry = Index >= 0 ? *GetItem(Index) : AddSortedBlock(Block);
        Store.SetText(Entry.Node, Lines, "info");
    }
    const bool Was = IsModified;
    Prune(false);
    IsModified = Was;
}

void Tm_SrvPrior_Db::ApplyPriority(std::string_view Address, Tm_Server_List& Servers) const {
    const int Index = FindBlock(MakeBlockKey(Address));
    if (Index < 0)
        return;
    const std::string_view Text =
        Store.TextView(GetItem(Index)->Node, "info").value_or(std::string_view());
    for (int i = 0; i < Servers.Count(); ++i) {
        Tm_Server& Server = Servers[i];
        if (AnyLine(Text,
                    [&](std::string_view Line) { return SameHostName(NameOf(Line), Server.Host); }))
            Server.Priority -= 1000;
    }
}

void Tm_SrvPrior_Db::RecordServer(std::string_view Address, std::string_view Host) {
    if (Host.empty())
        return;
    const std::string Key = MakeBlockKey(Address);
    const int Index = FindBlock(Key);
    TouchServer(Index >= 0 ? *GetItem(Index) : AddSortedBlock(Key), Host);
}

void Tm_SrvPrior_Db::LoadServerStats(Tm_Server_List& Servers) {
    const std::vector<std::string> Lines =
        TextToLines(Store.ReadText(Store.FindRoot(), "whois", ""));
    TCSVList Fields;
    for (int i = 0; i < Servers.Count(); ++i) {
        Tm_Server& Server = Servers[i];
        const auto Line = std::find_if(Lines.begin(), Lines.end(), [&](const std::string& L) {
            return SameHostName(NameOf(L), Server.Host);
        });
        if (Line == Lines.end())
            continue;
        Fields.SetCSVLine(ValueOf(*Line));
        Server.ResponseGap = Capped(Fields.FieldInt(0), 1500);
        Server.Delay = Capped(Fields.FieldInt(1), 2000);
        Server.Threshold = Capped(Fields.FieldInt(2), 2000);
        Server.SuccessCount = Capped(Fields.FieldInt(3), 1000);
    }
}

void Tm_SrvPrior_Db::SaveServerStats(const Tm_Server_List& Servers) {
    // Called as a search or a run ends, however it ends, often from a destructor: a shared
    // server that fails here loses hints only, and the cache's own writes report it.
    try {
        FlushShared();
    } catch (...) {
    }
    std::vector<std::string> Lines;
    for (int i = 0; i < Servers.Count(); ++i) {
        const Tm_Server& S = Servers[i];
        Lines.push_back(S.Host + "=" + IntToText(S.ResponseGap) + "," + IntToText(S.Delay) + "," +
                        IntToText(S.Threshold) + "," + IntToText(S.SuccessCount));
    }
    Store.SetText(Store.ForceRoot(), LinesToText(Lines), "whois");
}

void Tm_SrvPrior_Db::Save() {
    const TXMLNode Root = Store.FindRoot();
    if (!Root || !Root.first_child() || !IsModified)
        return;
    TXMLTag Copy;
    const TXMLNode CopyRoot = Copy.ForceRoot();
    if (const TXMLNode Whois = Store.FindPath(Root, {"whois"}))
        Copy.ImportNode(CopyRoot, Whois);
    for (int i = 0; i < Count(); ++i)
        Copy.ImportNode(CopyRoot, GetItem(i)->Node);
    SaveFileAtomically(Path, Copy.SaveToText());
    IsModified = false;
}

} // namespace quellar
