#include "quellar/investigate/InFlight.h"

#include <chrono>
#include <tuple>
#include <utility>

namespace quellar {

// A worker's run context: the run's clock, the run's stop, and texts handed to the run's
// thread, which alone may show them.
class TInFlight::TWorkerContext final : public TRunContext {
public:
    explicit TWorkerContext(TInFlight& Owner) : Owner(Owner) {}
    const TClock& Clock() const override { return Owner.Run.Query.Context.Clock(); }
    bool StopRequested() const override { return Owner.Stopping; }
    void SetStatusText(const std::string& Text) override {
        std::lock_guard Lock(Owner.Mutex);
        Owner.Status = Text;
    }
    void Notify(const std::string& Text) override {
        std::lock_guard Lock(Owner.Mutex);
        Owner.Notices.push_back(Text);
    }

private:
    TInFlight& Owner;
};

TInFlight::TInFlight(TLookupServices& Run) : Run(Run), Ticker(Run.Query.Ticker) {}

TInFlight::~TInFlight() {
    StopAll();
    Join();
}

void TInFlight::Join() {
    for (auto& [Flight, Worker] : Workers)
        Worker.join();
    Workers.clear();
}

void TInFlight::Launch(std::unique_ptr<TFlight> Flight) {
    ++Flying;
    TFlight* Raw = Flight.release();
    Workers.emplace(Raw, std::thread([this, Raw] {
                        std::unique_ptr<TFlight> Owned(Raw);
                        Fly(*Owned);
                        {
                            std::lock_guard Lock(Mutex);
                            Back.push_back(std::move(Owned));
                        }
                        Arrived.notify_all();
                    }));
}

// Walks the flight's servers as the run's own lookup would, with its own context,
// exchange and executor, keeping the replies; the cache stays the run's.
void TInFlight::Fly(TFlight& Flight) {
    try {
        TWorkerContext Context(*this);
        TWhoisExchange Exchange = Run.Query.Exchange.WithContext(Context);
        TQueryEnvironment Env{Context, Ticker, Exchange, Run.Query.LogFileName, Flight.Address};
        Env.GiveUpAfterMs = Run.Query.GiveUpAfterMs;
        TLookupServices Services{Run.Cache,   Run.Keys,       Env, {}, &Pacing,
                                 Flight.Slot, &Flight.Fetched};
        std::tie(Flight.Host, Flight.Reply) =
            AskServers(Services, Flight.Servers, Flight.StartHost, true, Flight.Address);
    } catch (...) {
        Flight.Error = std::current_exception();
    }
}

std::unique_ptr<TFlight> TInFlight::Landed(uint32_t Ms) {
    std::unique_lock Lock(Mutex);
    if (!Arrived.wait_for(Lock, std::chrono::milliseconds(Ms), [this] { return !Back.empty(); }))
        return nullptr;
    std::unique_ptr<TFlight> Flight = std::move(Back.front());
    Back.pop_front();
    --Flying;
    Lock.unlock();
    // A worker is joined as its flight comes back, so that a long run keeps few threads.
    const auto Worker = Workers.find(Flight.get());
    Worker->second.join();
    Workers.erase(Worker);
    return Flight;
}

void TInFlight::StopAll() {
    Stopping = true;
    Pacing.Stop();
}

std::string TInFlight::TakeStatus() {
    std::lock_guard Lock(Mutex);
    return std::exchange(Status, std::string());
}

std::vector<std::string> TInFlight::TakeNotices() {
    std::lock_guard Lock(Mutex);
    return std::exchange(Notices, {});
}

} // namespace quellar
