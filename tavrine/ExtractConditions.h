// What the user asks of an extraction run.
#pragma once

#include <cstddef>
#include <string>

namespace tavrine {

struct TExtractConditions {
    std::string LineCondition; // empty: every non-blank line
    std::string DateCondition; // empty: no dates
    int Level = 0;             // 0 all, else the first 1, 2 or 3 selected lines of a message
    // Rows keep a copy of their line; past this many bytes of copies the run fails rather
    // than exhausting memory.
    std::size_t DetailBytesLimit = std::size_t{2} << 30;
    // Threads that analyse the input, 0 for one per processor, and the bytes they take
    // at a time. The rows do not depend on either.
    int Workers = 0;
    std::size_t BlockBytes = std::size_t{1} << 20;
};

} // namespace tavrine
