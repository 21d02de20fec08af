/*
 * Runs one worker thread that waits on Changed for a request, copies it, queries its own
 * connection without holding Lock, and then publishes the rows or the error text under Lock,
 * setting Finished. The main thread calls Ask or AskPage and later Take; Take waits for Finished,
 * clears the request state and raises a stored failure as ESharedCacheError. InFlight and
 * AskedStamp are used only by the main thread, so they are set outside the lock.
 */
#include "quellar/shared/SharedReadAhead.h"

#include "common/CodePage.h"

namespace quellar {

TSharedReadAhead::TSharedReadAhead(const std::string& Location)
    : Db(Location), Worker([this] { Work(); }) {}

// Stopping is set under the lock so the worker cannot miss the wake-up between testing its
// predicate and waiting; a query already running finishes before join returns.
TSharedReadAhead::~TSharedReadAhead() {
    {
        std::lock_guard Guard(Lock);
        Stopping = true;
    }
    Changed.notify_all();
    Worker.join();
}

// InFlight holds the addresses cut to 32 bits so that Asks can test an address without taking the
// lock.
void TSharedReadAhead::Ask(std::vector<int64_t> Addresses, uint64_t Stamp) {
    InFlight.clear();
    AskedStamp = Stamp;
    for (const int64_t Address : Addresses)
        InFlight.insert(static_cast<uint32_t>(Address));
    {
        std::lock_guard Guard(Lock);
        Read = TRead{std::move(Addresses), Stamp, {}};
        Failure.clear();
        Finished = false;
        Asked = true;
    }
    Changed.notify_all();
}

// A page leaves InFlight empty, so Asks is false for every address while it is read; the stamp in
// Read stays zero.
void TSharedReadAhead::AskPage(int64_t Low, int64_t High, int Count) {
    InFlight.clear();
    {
        std::lock_guard Guard(Lock);
        Read = TRead{};
        Read.Page = true;
        Read.Low = Low;
        Read.High = High;
        Read.Count = Count;
        Failure.clear();
        Finished = false;
        Asked = true;
    }
    Changed.notify_all();
}

TSharedReadAhead::TRead TSharedReadAhead::Take() {
    std::unique_lock Guard(Lock);
    Changed.wait(Guard, [this] { return Finished.load(); });
    Asked = false;
    Finished = false;
    InFlight.clear();
    if (!Failure.empty())
        throw ESharedCacheError(Sjis("共有キャッシュ(") + Utf8ToSjis(Db.ServerName()) +
                                Sjis(")を読めません: ") + Utf8ToSjis(Failure));
    return std::move(Read);
}

void TSharedReadAhead::Work() {
    std::unique_lock Guard(Lock);
    for (;;) {
        Changed.wait(Guard, [this] { return Stopping || (Asked && !Finished); });
        if (Stopping)
            return;
        // Job copies only what the query needs, dropping the addresses for a page, so the query
        // can run after the lock is released.
        const TRead Job{Read.Page ? std::vector<int64_t>() : Read.Asked,
                        0,
                        {},
                        Read.Page,
                        Read.Low,
                        Read.High,
                        Read.Count};
        Guard.unlock();
        std::vector<TRow> Rows;
        std::string Failed;
        try {
            pqxx::nontransaction Work(Db.Connection());
            if (Job.Page) {
                for (const pqxx::row& Row :
                     Work.exec_prepared("page", Job.Low, Job.High, Job.Count))
                    Rows.push_back({0, Row[0].as<int64_t>(), Row[1].as<int64_t>(),
                                    Row[2].as<int64_t>(), Row[3].as<int64_t>(), BlobBytes(Row[4])});
            } else {
                for (const pqxx::row& Row :
                     Work.exec_prepared("covering_many", BigintArray(Job.Asked)))
                    Rows.push_back({static_cast<uint32_t>(Row[0].as<int64_t>()),
                                    Row[1].as<int64_t>(), Row[2].as<int64_t>(),
                                    Row[3].as<int64_t>(), Row[4].as<int64_t>(), BlobBytes(Row[5])});
            }
        } catch (const std::exception& Error) {
            // An exception with an empty message becomes "?", because Take treats an empty Failure
            // as success.
            Failed = Error.what();
            if (Failed.empty())
                Failed = "?";
        }
        // Rows and Failure are replaced together under the lock before Finished is set, so Take
        // never sees half of a read.
        Guard.lock();
        Read.Rows = std::move(Rows);
        Failure = std::move(Failed);
        Finished = true;
        Changed.notify_all();
    }
}

} // namespace quellar
