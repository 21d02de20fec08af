// What the extraction tests share: the date condition of mail, the folder of the sample
// files, and a run context whose day is fixed so that ages come out the same every day.
#pragma once

#include "common/Clock.h"
#include "common/LibDate.h"
#include "tavrine/ExtractContext.h"

#include <string>

// The date of a "Received:" or "Date:" header: "17 Dec 2026".
inline const std::string MonthDate =
    "[0-9]+ (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}";

inline const std::string Fixtures = TAVRINE_FIXTURES_DIR;

// Nothing to show, no stop asked for, and 2004/03/20 for today.
class TQuietContext : public tavrine::TExtractContext {
public:
    TFixedClock FixedClock{EncodeDate(2004, 3, 20)};
    const TClock& Clock() const override { return FixedClock; }
};
