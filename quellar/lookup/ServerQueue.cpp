/*
 * Drives the server walk of one lookup and then picks its best answer. NextServer folds the
 * current reply once into a TMappedReply and collects the configured servers that its referral
 * lines name, lowering their priority. It then sorts the list with QueueOrder and takes the first
 * pending server. BestAnswer folds each asked server's reply, stores the answer's smallest range
 * size and score in its record, and sorts with AnswerOrder. Both sorts swap records within the
 * list, so an index taken before a sort may name another server after it.
 */
#include "quellar/lookup/ServerQueue.h"

#include "common/LibStr.h"
#include "quellar/lookup/Address.h"
#include "quellar/lookup/ReplyFields.h"

#include <algorithm>

namespace quellar {

namespace {

// -1, 0 or 1 as A sorts before, with or after B.
template <class T> int Compare(const T& A, const T& B) {
    return A < B ? -1 : (B < A ? 1 : 0);
}

// A positive Cmp means A belongs after B, so the records change places and the sort hears true;
// zero or negative leaves them as they are.
bool ExchangeWhen(Tm_Server_List& List, int A, int B, int Cmp) {
    if (Cmp <= 0)
        return false;
    List.Exchange(A, B);
    return true;
}

// Words of a folded referral line; a final full stop is dropped.
void AddReferralWords(std::string_view Mapped, Tm_Server_List& List, std::vector<Tm_Server*>* Found,
                      int& Count) {
    for (const std::string& Token : SplitToStringList(Mapped, " /:")) {
        std::string_view Word = Token;
        if (Word.ends_with('.'))
            Word.remove_suffix(1);
        Word = TrimBlanks(Word, TBlanks::ControlsAndSpace);
        // Only hosts already in the list count, compared exactly with the folded lower-case word,
        // so a referral never adds a server.
        if (!Word.starts_with("whois.") || List.IndexOfHost(Word) < 0)
            continue;
        // With Found null the list is only read: the mention is counted but no priority changes,
        // which is how ScoreMapped counts referrals without touching the queue.
        if (Found != nullptr)
            Found->push_back(&GetServer(List, Word, true));
        ++Count;
    }
}

// One point off for each of net name, organisation name and country that the reply fills, and one
// more for a ".jp" host once any is filled; a reply with none of them gets +1. For example, net
// name and country from a host ending in ".jp" give -3.
int32_t FieldPoints(const TKeyTables& Keys, const TMappedReply& Reply, std::string_view Host) {
    int32_t B = 0;
    for (const Tm_Key_List* Table : {&Keys.KeysNetName, &Keys.KeysOrgName, &Keys.KeysCountry})
        if (!FindKeyValue(*Table, Reply).empty())
            --B;
    if (B < 0 && Host.find(".jp") != std::string_view::npos)
        --B;
    return B == 0 ? 1 : B;
}

// For example, Base 1000, a provider marker, one referral mention and a net name from a host
// without ".jp" give 1000 + 1 + 1 - 1 = 1001.
int32_t ScoreMapped(const TKeyTables& Keys, const TMappedReply& Reply, Tm_Server_List& List,
                    std::string_view Host, int32_t Base) {
    int32_t S = Base;
    if (KeyFound(Keys.KeysReserved, Reply, false))
        S -= 1;
    if (KeyFound(Keys.KeysProvider, Reply, false))
        S += 1;
    if (KeyFound(Keys.KeysNoData, Reply, false))
        S += 2;
    S += CollectReferrals(Keys, Reply, List, nullptr);
    return S + FieldPoints(Keys, Reply, Host);
}

// The smallest size among the reply's ranges; 0 when it names none.
int64_t SmallestRange(const Tm_Key_List& KeysRange, const TMappedReply& Reply) {
    int64_t Smallest = 0;
    // ExtractRanges gives one "first-last" line per range; a line without a dash is skipped, and
    // because 0 means none yet, the first range seeds Smallest.
    const std::string Ranges = ExtractRanges(KeysRange, Reply);
    TLineCursor Cursor(Ranges);
    for (std::string_view Line; Cursor.Next(Line);) {
        const std::size_t Dash = Line.find('-');
        if (Dash == std::string_view::npos)
            continue;
        const int64_t Size = RangeSize(Line.substr(0, Dash), Line.substr(Dash + 1));
        if (Smallest == 0 || Size < Smallest)
            Smallest = Size;
    }
    return Smallest;
}

} // namespace

int Tm_Server_List::IndexOfHost(std::string_view Host) const {
    return LinearSearch(
        Host, [this](int Index, std::string_view H) { return (*this)[Index].Host.compare(H); });
}

Tm_Server& AddServer(Tm_Server_List& List, std::string_view Host, int32_t Order) {
    Tm_Server& S = List.NewItem();
    S.Host = Host;
    S.Order = Order;
    // Priority starts 1000 above Order, so configured order decides until referrals lower it by
    // one point per mention.
    S.Priority = Order + 1000;
    return S;
}

Tm_Server& GetServer(Tm_Server_List& List, std::string_view Host, bool Referred) {
    const int Index = List.IndexOfHost(Host);
    // A missing host is appended with Order equal to the current count, so on equal priority it
    // sorts after every earlier server.
    Tm_Server& S = Index >= 0 ? List[Index] : AddServer(List, Host, List.Count());
    if (Referred)
        S.Priority = std::max(S.Priority - 1, 0);
    else
        S.Pending = false;
    return S;
}

bool QueueOrder(Tm_Server_List& List, int A, int B) {
    const Tm_Server& X = List[A];
    const Tm_Server& Y = List[B];
    // Negating Pending puts pending servers before asked ones, which is what lets NextServer take
    // List[0].
    int Cmp = Compare(!X.Pending, !Y.Pending);
    if (Cmp == 0)
        Cmp = Compare(X.Priority, Y.Priority);
    if (Cmp == 0)
        Cmp = Compare(X.Order, Y.Order);
    return ExchangeWhen(List, A, B, Cmp);
}

bool AnswerOrder(Tm_Server_List& List, int A, int B) {
    const Tm_Server& X = List[A];
    const Tm_Server& Y = List[B];
    int Cmp = Compare(X.Pending, Y.Pending);
    // "No range" is compared as a flag first, so that a RangeSize of 0 does not sort as the
    // smallest range.
    if (Cmp == 0)
        Cmp = Compare(X.RangeSize <= 0, Y.RangeSize <= 0);
    if (Cmp == 0)
        Cmp = Compare(X.RangeSize, Y.RangeSize);
    if (Cmp == 0)
        Cmp = Compare(X.Score, Y.Score);
    if (Cmp == 0)
        Cmp = Compare(X.Order, Y.Order);
    return ExchangeWhen(List, A, B, Cmp);
}

void SortQueue(Tm_Server_List& List) {
    List.Sort([&List](int A, int B) { return QueueOrder(List, A, B); });
}

void SortAnswers(Tm_Server_List& List) {
    List.Sort([&List](int A, int B) { return AnswerOrder(List, A, B); });
}

int CollectReferrals(const TKeyTables& Keys, std::string_view Reply, Tm_Server_List& List,
                     std::vector<Tm_Server*>* Found) {
    return CollectReferrals(Keys, TMappedReply(Reply), List, Found);
}

int CollectReferrals(const TKeyTables& Keys, const TMappedReply& Reply, Tm_Server_List& List,
                     std::vector<Tm_Server*>* Found) {
    int Count = 0;
    const Tm_Key_List& Markers = Keys.KeysReferral;
    // Only lines holding "whois." can yield a host; each search resumes after the last hit.
    for (int i = Reply.FindLine("whois.", 0); i < Reply.LineCount();
         i = Reply.FindLine("whois.", i + 1)) {
        const std::string_view Mapped = Reply.Mapped(i);
        // Each referral marker found on a line adds that line's words again, so a line holding two
        // markers counts its servers twice.
        for (int r = 0; r < Markers.Count(); ++r)
            if (FindKey(Mapped, Markers[r].Key) != std::string_view::npos)
                AddReferralWords(Mapped, List, Found, Count);
    }
    return Count;
}

bool HasNoDataMarker(const TKeyTables& Keys, std::string_view Reply) {
    return HasNoDataMarker(Keys, TMappedReply(Reply));
}

bool HasNoDataMarker(const TKeyTables& Keys, const TMappedReply& Reply) {
    const Tm_Key_List& Markers = Keys.KeysNoData;
    for (int r = 0; r < Markers.Count(); ++r)
        if (Reply.FindLine(Markers[r].Key, 0) < Reply.LineCount())
            return true;
    return false;
}

int32_t ScoreReply(const TKeyTables& Keys, std::string_view Reply, Tm_Server_List& List,
                   std::string_view Host, int32_t Base) {
    return ScoreMapped(Keys, TMappedReply(Reply), List, Host, Base);
}

int32_t ScoreReply(const TKeyTables& Keys, const TMappedReply& Reply, Tm_Server_List& List,
                   std::string_view Host, int32_t Base) {
    return ScoreMapped(Keys, Reply, List, Host, Base);
}

Tm_Server* NextServer(const TKeyTables& Keys, Tm_Server_List& List, std::vector<Tm_Server*>& Found,
                      Tm_Server& Current) {
    const TMappedReply Reply(Current.Reply);
    int N = CollectReferrals(Keys, Reply, List, &Found);
    if (HasNoDataMarker(Keys, Reply)) {
        ++N;
        // A no-data reply keeps the walk going and moves Current one point back, at most to 5000.
        Current.Priority = std::min(Current.Priority + 1, 5000);
    }
    if (KeyFound(Keys.KeysProvider, Reply, false) && !KeyFound(Keys.KeysReserved, Reply, false))
        ++N;
    // Referred servers that were already asked are dropped; the walk goes backwards so that
    // erasing skips nothing.
    for (std::size_t i = Found.size(); i-- > 0;)
        if (!Found[i]->Pending)
            Found.erase(Found.begin() + static_cast<std::ptrdiff_t>(i));
    // N counts every mention, so a referral to a server already asked still sends the walk on to
    // the best pending server.
    if (Found.empty() && N <= 0)
        return nullptr;
    SortQueue(List);
    // After QueueOrder, a first record that is not pending means every server has been asked.
    if (List.Count() == 0 || !List[0].Pending)
        return nullptr;
    List[0].Pending = false;
    return &List[0];
}

Tm_Server* BestAnswer(const TKeyTables& Keys, Tm_Server_List& List) {
    for (int i = 0; i < List.Count(); ++i) {
        Tm_Server& S = List[i];
        if (S.Pending)
            continue;
        // Pending records keep their old size and score, but they sort after every asked record;
        // when none was asked, the record returned is a pending one.
        const TMappedReply Reply(S.Reply);
        S.RangeSize = SmallestRange(Keys.KeysRange, Reply);
        S.Score = ScoreMapped(Keys, Reply, List, S.Host, 1000);
    }
    SortAnswers(List);
    return List.Count() == 0 ? nullptr : &List[0];
}

} // namespace quellar
