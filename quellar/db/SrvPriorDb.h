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

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

struct Tm_SrvPrior {
    TXMLNode Node;     // the block's element
    std::string Block; // "192.000.000.000"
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
    // Today's text, made again only when the clock has moved to another day.
    mutable double TodayKey = std::numeric_limits<double>::quiet_NaN();
    mutable std::string TodayText;
};

} // namespace quellar
