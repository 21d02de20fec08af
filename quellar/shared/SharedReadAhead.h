// Reads the entries covering a bulk run's next addresses on a connection of its own, on a
// thread of its own, while the run looks up the addresses before them: the server's search
// and the program's lookups then take their time side by side.
#pragma once

#include "quellar/shared/SharedConnection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quellar {

class TSharedReadAhead {
public:
    struct TRow {
        uint32_t Address = 0;
        int64_t Id = 0;
        int64_t Low = 0;
        int64_t High = 0;
        int64_t Version = 0;
        std::string Element;
    };
    struct TRead {
        std::vector<int64_t> Asked;
        uint64_t Stamp = 0; // the reader's count of writes when it was asked
        std::vector<TRow> Rows;
        // A page of the whole cache in range order instead: the rows after (Low, High).
        bool Page = false;
        int64_t Low = 0;
        int64_t High = 0;
        int Count = 0;
    };

    // Connects as the shared cache did. Raises ESharedCacheError.
    explicit TSharedReadAhead(const std::string& Location);
    ~TSharedReadAhead();
    TSharedReadAhead(const TSharedReadAhead&) = delete;
    TSharedReadAhead& operator=(const TSharedReadAhead&) = delete;

    // True while a read is asked and not yet taken.
    bool Pending() const { return Asked; }
    // True when the read asked is done (Take then does not wait).
    bool Ready() const { return Finished; }
    // Asks for the rows covering Addresses; only when nothing is Pending.
    void Ask(std::vector<int64_t> Addresses, uint64_t Stamp);
    // Asks for the next Count rows in range order after the range (Low, High).
    void AskPage(int64_t Low, int64_t High, int Count);
    // The stamp the pending read was asked with.
    uint64_t PendingStamp() const { return AskedStamp; }
    // True when the pending read asked for Address.
    bool Asks(uint32_t Address) const { return Asked && InFlight.contains(Address); }
    // The pending read's rows, waiting for them. Raises ESharedCacheError.
    TRead Take();

private:
    void Work();

    TSharedConnection Db;
    std::mutex Lock;
    std::condition_variable Changed;
    TRead Read;
    std::string Failure;
    std::unordered_set<uint32_t> InFlight; // the main thread's copy of Read.Asked
    uint64_t AskedStamp = 0;
    std::atomic<bool> Asked{false};
    std::atomic<bool> Finished{false};
    bool Stopping = false;
    std::thread Worker; // last: it starts when everything else is made
};

} // namespace quellar
