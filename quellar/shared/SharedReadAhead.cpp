#include "quellar/shared/SharedReadAhead.h"

#include "common/CodePage.h"

namespace quellar {

TSharedReadAhead::TSharedReadAhead(const std::string& Location)
    : Db(Location), Worker([this] { Work(); }) {}

TSharedReadAhead::~TSharedReadAhead() {
    {
        std::lock_guard Guard(Lock);
        Stopping = true;
    }
    Changed.notify_all();
    Worker.join();
}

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
        const std::string Addresses = BigintArray(Read.Asked);
        Guard.unlock();
        std::vector<TRow> Rows;
        std::string Failed;
        try {
            pqxx::nontransaction Work(Db.Connection());
            for (const pqxx::row& Row : Work.exec_prepared("covering_many", Addresses))
                Rows.push_back({static_cast<uint32_t>(Row[0].as<int64_t>()), Row[1].as<int64_t>(),
                                Row[2].as<int64_t>(), Row[3].as<int64_t>(), Row[4].as<int64_t>(),
                                BlobBytes(Row[5])});
        } catch (const std::exception& Error) {
            Failed = Error.what();
            if (Failed.empty())
                Failed = "?";
        }
        Guard.lock();
        Read.Rows = std::move(Rows);
        Failure = std::move(Failed);
        Finished = true;
        Changed.notify_all();
    }
}

} // namespace quellar
