// The blacklist: the address blocks from which traffic came recently, chosen from the whole
// cache per network holder and written under one heading line per holder.
#pragma once

#include "common/LibList.h"
#include "common/RunContext.h"
#include "quellar/db/UnitModule.h"
#include "quellar/investigate/BlockTree.h"
#include "quellar/lookup/KeyTables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellar {

class TINIObj;

// One candidate line of the file; a separator (a blank line) has empty texts.
struct Tt_BLIP {
    bool Active = true;
    int Seq = 0;         // insertion order
    std::string SortKey; // "010.020." for "10.20.": text order is address order
    std::string Label;   // the holder's heading
    std::string Line;
};

class Tt_BLIP_List : public TListObject<Tt_BLIP> {
public:
    Tt_BLIP& AddBlip(std::string_view SortKey, std::string_view Label, std::string_view Line);
};

// Adds the line of each of Blocks to Group under Label, with its sort key.
void AddBlocks(Tt_BLIP_List& Group, std::string_view Label, const std::vector<TBlock>& Blocks);

// What the evaluation takes from the settings ("Threshold", the configured servers).
struct TBlacklistSettings {
    int32_t IPBlRateDays = -30; // negative, added to today
    double IPBlRateMin = 0;
    int32_t IPLv1 = 50;
    int32_t IPLv2 = 20;
    int32_t IP32Lv3 = 10;
    int32_t IP32WarnLv3 = 5;
    int32_t IP32WarnAll = 10;
    std::vector<std::string> Servers; // only to recognise referrals
};

TBlacklistSettings BlacklistSettings(const TINIObj& Ini);

// The lines of the blacklist of the whole cache (Shift_JIS, no line ends). The entries are
// evaluated in range order; the cache ends sorted by level however the run ends. Raises
// EConvertError for a history day that cannot be read.
std::vector<std::string> BlacklistLines(Tm_WhoIs_Db& Db, const TKeyTables& Keys,
                                        const TBlacklistSettings& Settings, TRunContext& Run);

// Replaces FileName (UTF-8) with the blacklist, each line ended by CR LF; the old file
// stays as it was when anything fails. Returns 100.
int WriteBlacklist(Tm_WhoIs_Db& Db, const TKeyTables& Keys, const TBlacklistSettings& Settings,
                   TRunContext& Run, const std::string& FileName);

} // namespace quellar
