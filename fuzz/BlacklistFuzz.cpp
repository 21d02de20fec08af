// The blacklist made from a cache file of any content: the cache opens or is refused as
// damaged, the list is made or refused for a history day it cannot read, and making it
// leaves the cache's index as it found it.
#include "common/LibConv.h"
#include "fuzz/FuzzKit.h"
#include "quellar/db/DbErrors.h"
#include "quellar/db/UnitModule.h"
#include "quellar/investigate/Blacklist.h"
#include "quellar/lookup/KeyTables.h"

#include <memory>
#include <string>

using namespace quellar;

namespace {

const TKeyTables& Tables() {
    static const std::unique_ptr<const TKeyTables> Keys = BuildKeyTables({});
    return *Keys;
}

TBlacklistSettings Settings() {
    TBlacklistSettings S;
    S.Servers = {"whois.arin.net", "whois.apnic.net", "whois.ripe.net", "whois.nic.ad.jp"};
    // Small thresholds, so that a few cached addresses already pick their blocks.
    S.IPLv1 = 2;
    S.IPLv2 = 2;
    S.IP32Lv3 = 1;
    S.IP32WarnLv3 = 1;
    S.IP32WarnAll = 1;
    return S;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    const std::string FileName = fuzzkit::ScratchFile("cache.xdb");
    fuzzkit::WriteFile(FileName, fuzzkit::AsText(Data, Size));
    fuzzkit::TFixedRun Run;
    TCacheSettings Cache;
    Cache.Keys = &Tables();
    try {
        Tm_WhoIs_Db Db(Run, FileName, Cache);
        const int Entries = Db.Count();
        try {
            BlacklistLines(Db, Tables(), Settings(), Run);
        } catch (const EConvertError&) {
        }
        fuzzkit::Require(Db.Count() == Entries, "the blacklist changed the cache's index");
        Db.Clear();
    } catch (const EDbDamaged&) {
    }
    return 0;
}
