// Which servers answered for each first-octet block in the last 90 days, and the pacing
// values every server had reached: the file "DbSrvLst.xdb" in the program's folder.
//
//   <ROOT><whois>host=ResponseGap,Delay,Threshold,SuccessCount CR LF ...</whois>
//         <IP192.000.000.000><info>host=YYYYMMDD CR LF ...</info></IP192.000.000.000> ...
//
// The newest answer of a block is its first line.
#pragma once

#include "common/Clock.h"
#include "common/LibList.h"
#include "quellar/db/DbErrors.h"
#include "quellar/db/UnitXMLTag.h"
#include "quellar/lookup/ServerQueue.h"

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellar {

struct Tm_SrvPrior {
    TXMLNode Node;     // the block's element
    std::string Block; // "192.000.000.000"
};

// The server blocks of a team, kept on a database server beside a shared cache.
class TPriorityBackend {
public:
    virtual ~TPriorityBackend() = default;
    // Every stored block key with its server lines ("host=YYYYMMDD" and CR LF each).
    virtual std::vector<std::pair<std::string, std::string>> ReadBlocks() = 0;
    // For each block, puts each host's line, dated Day, first in the stored lines as they
    // are now, the hosts in turn, in one transaction; each block's lines afterwards.
    using TTouches = std::map<std::string, std::vector<std::string>>;
    virtual std::map<std::string, std::string> TouchBlocks(const TTouches& Touches,
                                                           const std::string& Day) = 0;
};

class Tm_SrvPrior_Db : public TListObject<Tm_SrvPrior> {
public:
    // Opens FileName (UTF-8); a missing file is an empty database. Raises EDbDamaged.
    Tm_SrvPrior_Db(std::string FileName, bool ResetCache, const TClock& Clock);
    // Saves when modified; a failure is lost here, so callers that can report it Save first.
    ~Tm_SrvPrior_Db() override;

    // Rewrites the file when something was recorded. Raises EFileError; Modified stays set.
    void Save();
    bool Modified() const { return IsModified; }
    const std::string& FileName() const { return Path; }

    void BuildIndex();
    void Prune(bool Reset);
    Tm_SrvPrior& AddBlock(std::string_view Key);
    void SortByBlock();
    int FindBlock(std::string_view Key) const;

    static std::string MakeBlockKey(std::string_view Address);
    static std::string GetBlock(const Tm_SrvPrior* Entry);
    std::string GetServers(const Tm_SrvPrior* Entry) const;
    void TouchServer(Tm_SrvPrior& Entry, std::string_view Host);
    // Text (server lines) with Host's line, dated Day, first, into Lines; false when Text
    // has it first with that day already and changes nothing.
    static bool TouchedLines(std::string_view Text, std::string_view Host, std::string_view Day,
                             std::string& Lines);
    // The blocks are also those of a team (null: this file's only): their stored lines
    // replace the file's now, pruned as at opening, and each server recorded is recorded
    // there too, a few at a time: every few seconds, after some thousand servers, and when
    // SaveServerStats ends a search or a run (which swallows a failure: they are hints).
    // The pacing values stay this file's.
    void UseShared(TPriorityBackend* Backend);
    // Sends the servers recorded since the last time; raises the backend's errors.
    void FlushShared();

    // Lowers by 1000 the priority of every listed server that answered for the block.
    void ApplyPriority(std::string_view Address, Tm_Server_List& Servers) const;
    // Remembers that Host answered for the address's block; an empty Host (the lookup
    // found no range) records nothing.
    void RecordServer(std::string_view Address, std::string_view Host);
    void LoadServerStats(Tm_Server_List& Servers);
    void SaveServerStats(const Tm_Server_List& Servers);

private:
    std::vector<std::string> ServerLines(const Tm_SrvPrior* Entry) const;
    void SetServerLines(Tm_SrvPrior& Entry, const std::vector<std::string>& Lines);
    const std::string& Today() const;
    Tm_SrvPrior& AddSortedBlock(std::string_view Key);
    int SortedPlace(std::string_view Key) const;

    std::string Path;
    TXMLTag Store;
    const TClock& Clock;
    bool IsModified = false;
    TPriorityBackend* Shared = nullptr;
    TPriorityBackend::TTouches Pending; // hosts in the order recorded, the last time each
    int PendingCount = 0;
    std::chrono::steady_clock::time_point LastFlush;
    // Today's text, made again only when the clock has moved to another day.
    mutable double TodayKey = std::numeric_limits<double>::quiet_NaN();
    mutable std::string TodayText;
};

} // namespace quellar
