// The one PostgreSQL cluster of this test program, made before the first test and removed
// after the last; each test takes a database of its own.
#pragma once

#include "quellar/db/UnitModule.h"
#include "tests/support/PgCluster.h"
#include "tests/support/RecordingContext.h"

#include <algorithm>
#include <string>
#include <vector>

TPgCluster& SharedCluster();
// A new empty database for the test under way; its name.
std::string FreshDatabase();

// The range elements of a cache text, sorted: what two caches hold, whatever their order.
// Read as on a day long before any of them, so that nothing is cleaned away.
inline std::vector<std::string> SortedElements(const std::string& CacheText) {
    TRecordingContext Run;
    Run.Today = TFixedClock(EncodeDate(2000, 1, 1));
    const quellar::Tm_WhoIs_Db Db(Run, quellar::TCacheSettings{}, CacheText);
    std::vector<std::string> Found;
    for (int i = 0; i < Db.Count(); ++i)
        Found.push_back(Db.ElementText(*Db.GetItem(i)));
    std::sort(Found.begin(), Found.end());
    return Found;
}
