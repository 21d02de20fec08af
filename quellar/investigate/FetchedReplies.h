// The replies one address's walk got ahead of its turn, by host. The run's thread later
// makes the lookup again in file order; its walk is given these replies instead of asking
// again, and asks only a server that the early walk did not reach.
#pragma once

#include <map>
#include <string>

namespace quellar {

class TFetchedReplies {
public:
    // The reply kept for Host, marked as used, or null when Host was not asked.
    const std::string* Take(const std::string& Host);
    // The same, without marking it.
    const std::string* Find(const std::string& Host) const;
    // A reply just asked of Host.
    void Keep(const std::string& Host, std::string Reply);
    // From now on the lookup is made in its turn: what it asks is needed, not early.
    void InTurn() { Turn = true; }
    // Replies kept that no walk took since: exchanges the lookup in turn did not need.
    int Unused() const;
    bool Empty() const { return Replies.empty(); }

private:
    struct TKept {
        std::string Reply;
        bool Used = false;
    };
    std::map<std::string, TKept> Replies;
    bool Turn = false;
};

} // namespace quellar
