/*
 * Keeps one reply per host in an ordered map, each with a flag saying whether a walk used it. Take
 * sets the flag and Find leaves it alone. Keep stores the reply with the flag set to Turn, so
 * replies asked after InTurn already count as used. Unused counts the flags still clear.
 */
#include "quellar/investigate/FetchedReplies.h"

#include <algorithm>
#include <utility>

namespace quellar {

const std::string* TFetchedReplies::Take(const std::string& Host) {
    const auto Found = Replies.find(Host);
    if (Found == Replies.end())
        return nullptr;
    Found->second.Used = true;
    return &Found->second.Reply;
}

const std::string* TFetchedReplies::Find(const std::string& Host) const {
    const auto Found = Replies.find(Host);
    return Found == Replies.end() ? nullptr : &Found->second.Reply;
}

void TFetchedReplies::Keep(const std::string& Host, std::string Reply) {
    // Keeping a host again overwrites its reply and resets its flag to the current Turn.
    Replies[Host] = {std::move(Reply), Turn};
}

int TFetchedReplies::Unused() const {
    return static_cast<int>(std::count_if(Replies.begin(), Replies.end(),
                                          [](const auto& Kept) { return !Kept.second.Used; }));
}

} // namespace quellar
