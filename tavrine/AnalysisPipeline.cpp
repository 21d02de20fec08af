/*
 * Runs a fixed pool of slots through the worker threads. A worker takes a free slot and reads the
 * next block into it under ReadLock, so sequence numbers follow input order. It then analyses the
 * block outside every lock and files it in Ready under its number. Next hands blocks out strictly
 * by number, keeps the one it returned until the following call, and then gives its slot back to
 * Free. The first end or error stops further reads, but that slot still goes through Ready, so the
 * caller meets it at its place in the order.
 */
#include "tavrine/AnalysisPipeline.h"

#include <algorithm>

namespace tavrine {

TAnalysisPipeline::TAnalysisPipeline(TInputText& Input, const TAnalysisSetUp& SetUp, int Workers)
    : Input(Input) {
    Workers = std::max(1, Workers);
    // Two blocks per worker keep every worker busy while the caller walks one.
    for (int i = 0; i < 2 * Workers + 1; ++i)
        Free.push_back(std::make_unique<TSlot>());
    try {
        for (int i = 0; i < Workers; ++i)
            Threads.emplace_back([this, SetUp] { Work(SetUp); });
    } catch (...) {
        // No destructor runs after a throwing constructor, so the threads already started are
        // joined here; destroying a joinable std::thread would terminate the program.
        Stop();
        throw;
    }
}

TAnalysisPipeline::~TAnalysisPipeline() {
    Stop();
}

int TAnalysisPipeline::DefaultWorkers() {
    // hardware_concurrency may report 0, so the clamp gives 1 then; 16 processors give 8.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void TAnalysisPipeline::Stop() {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        // Setting the flag under Lock means a worker cannot miss it between checking its wait
        // condition and sleeping.
        Cancelled = true;
    }
    SlotFreed.notify_all();
    // Skipping threads that are not joinable makes a second Stop harmless.
    for (std::thread& T : Threads)
        if (T.joinable())
            T.join();
}

bool TAnalysisPipeline::Take(std::unique_ptr<TSlot>& Slot, int64_t& Sequence) {
    {
        std::unique_lock<std::mutex> Guard(Lock);
        SlotFreed.wait(Guard, [this] { return Cancelled || NoMoreReads || !Free.empty(); });
        if (Cancelled || NoMoreReads)
            return false;
        Slot = std::move(Free.back());
        Free.pop_back();
    }
    // The read happens under ReadLock alone, so Next and Publish are not held up by it. ReadLock
    // is always taken before Lock, never the other way.
    std::lock_guard<std::mutex> Guard(ReadLock);
    // Another worker may have met the end while this one waited, so the unused slot goes back to
    // Free.
    if (InputOver) {
        std::lock_guard<std::mutex> Back(Lock);
        Free.push_back(std::move(Slot));
        return false;
    }
    // The number is taken under ReadLock with the read itself, so number order is block order.
    Sequence = NextRead++;
    Slot->Error = nullptr;
    try {
        Slot->End = !Input.NextBlock(Slot->Block.Bytes, Slot->Block.Offset);
    } catch (...) {
        Slot->Error = std::current_exception();
    }
    // An end or an error stops reading for every worker.
    InputOver = Slot->End || Slot->Error;
    return true;
}

void TAnalysisPipeline::Publish(std::unique_ptr<TSlot> Slot, int64_t Sequence) {
    {
        std::lock_guard<std::mutex> Guard(Lock);
        // Workers waiting for a slot see NoMoreReads and leave Take.
        if (Slot->End || Slot->Error)
            NoMoreReads = true;
        Ready.emplace(Sequence, std::move(Slot));
    }
    SlotReady.notify_all();
    SlotFreed.notify_all(); // idle workers look at NoMoreReads again
}

void TAnalysisPipeline::Work(const TAnalysisSetUp& SetUp) {
    std::unique_ptr<TLineAnalyser> Analyser;
    std::exception_ptr SetUpError;
    try {
        // Each worker builds its own analyser. A failure here is not thrown out of the thread,
        // where it would terminate the program; it is attached to each block this worker reads
        // instead.
        Analyser = std::make_unique<TLineAnalyser>(SetUp);
    } catch (...) {
        SetUpError = std::current_exception();
    }
    std::unique_ptr<TSlot> Slot;
    int64_t Sequence = 0;
    while (Take(Slot, Sequence)) {
        if (!Slot->End && !Slot->Error) {
            if (SetUpError)
                Slot->Error = SetUpError;
            else
                try {
                    // The cancel flag is handed in so an analysis can end early when the pipeline
                    // stops.
                    Analyser->Analyse(Slot->Block, Cancelled);
                } catch (...) {
                    Slot->Error = std::current_exception();
                }
        }
        Publish(std::move(Slot), Sequence);
    }
}

TAnalysedBlock* TAnalysisPipeline::Next() {
    std::unique_lock<std::mutex> Guard(Lock);
    // The held slot stays held at an end or an error, so every later call returns nullptr or
    // rethrows again; only a normal block is given back to Free.
    if (HandedOut) {
        if (HandedOut->Error)
            std::rethrow_exception(HandedOut->Error);
        if (HandedOut->End)
            return nullptr;
        Free.push_back(std::move(HandedOut));
        SlotFreed.notify_one();
    }
    // Only the next number wakes the caller; blocks that finish early wait in Ready.
    SlotReady.wait(Guard, [this] { return Ready.count(NextHandOut) > 0; });
    auto Found = Ready.find(NextHandOut);
    HandedOut = std::move(Found->second);
    Ready.erase(Found);
    ++NextHandOut;
    if (HandedOut->Error)
        std::rethrow_exception(HandedOut->Error);
    return HandedOut->End ? nullptr : &HandedOut->Block;
}

} // namespace tavrine
