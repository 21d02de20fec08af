// The WHOIS servers of one lookup (or the candidate answers of the cache): which server
// to ask next after a reply, and which answer is the best.
#pragma once

#include "common/LibList.h"
#include "quellar/lookup/KeyTables.h"
#include "quellar/lookup/ReplyText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

// What a candidate answer stands for. The cache's entries derive from it, so that a
// candidate list carries them without this layer knowing the cache.
struct TAnswerEntry {};

struct Tm_Server {
    bool Pending = true;    // not yet asked in the current lookup
    int32_t ErrorCount = 0; // consecutive failed exchanges
    std::string Host;       // as configured; compared case-sensitively
    int32_t Order = 0;      // last tie-break
    int32_t Priority = 0;   // lower is asked first
    int64_t RangeSize = 0;  // addresses in the smallest range of the answer; 0 = none
    int32_t Score = 0;      // ScoreReply of the answer; lower is better
    std::string Reply;
    TAnswerEntry* Entry = nullptr; // the cache entry a candidate stands for
    int32_t EntryIndex = 0;
    // Pacing, kept by the query executor.
    uint32_t LastTick = 0;
    uint32_t ResponseGap = 0;
    uint32_t Delay = 0;
    uint32_t Threshold = 0;
    uint32_t SuccessCount = 0;
    // Kept by the query executor too: whether an exchange with this server ever returned
    // while this list lives, and why its latest attempt failed (Shift_JIS, empty if none).
    bool Answered = false;
    std::string LastError;
};

class Tm_Server_List : public TListObject<Tm_Server> {
public:
    // Index of the server with exactly this host, or -1.
    int IndexOfHost(std::string_view Host) const;
};

// Appends a pending server with Priority Order + 1000.
Tm_Server& AddServer(Tm_Server_List& List, std::string_view Host, int32_t Order);

// The server of Host, added when missing. A referred server gains one priority point
// (not below 0) and stays as it is; otherwise it is being asked now and is no longer
// pending.
Tm_Server& GetServer(Tm_Server_List& List, std::string_view Host, bool Referred);

// Pair orders for TListObject::Sort: exchange A and B (A < B) and return true when A must
// come after B.
bool QueueOrder(Tm_Server_List& List, int A, int B);
bool AnswerOrder(Tm_Server_List& List, int A, int B);
void SortQueue(Tm_Server_List& List);
void SortAnswers(Tm_Server_List& List);

// Counts the mentions of configured servers on the reply's referral lines; each mention
// is appended to Found (when given) and lowers that server's priority by one.
int CollectReferrals(const TKeyTables& Keys, std::string_view Reply, Tm_Server_List& List,
                     std::vector<Tm_Server*>* Found);
int CollectReferrals(const TKeyTables& Keys, const TMappedReply& Reply, Tm_Server_List& List,
                     std::vector<Tm_Server*>* Found);

// Any line holds a KeysNoData marker.
bool HasNoDataMarker(const TKeyTables& Keys, std::string_view Reply);
bool HasNoDataMarker(const TKeyTables& Keys, const TMappedReply& Reply);

// Quality of an answer from Host, lower is better; Base is 1000.
int32_t ScoreReply(const TKeyTables& Keys, std::string_view Reply, Tm_Server_List& List,
                   std::string_view Host, int32_t Base);
int32_t ScoreReply(const TKeyTables& Keys, const TMappedReply& Reply, Tm_Server_List& List,
                   std::string_view Host, int32_t Base);

// The next server to ask after Current's reply, no longer pending; null when the walk ends.
Tm_Server* NextServer(const TKeyTables& Keys, Tm_Server_List& List, std::vector<Tm_Server*>& Found,
                      Tm_Server& Current);

// Sizes and scores every asked server's answer, sorts the list by answer order and
// returns its first record (null for an empty list).
Tm_Server* BestAnswer(const TKeyTables& Keys, Tm_Server_List& List);

} // namespace quellar
