// Reads the input in blocks of whole lines and analyses them on worker threads, handing
// the analysed blocks out in input order. Only the thread that calls Next sees the
// blocks; the workers touch nothing but the input, their own patterns and their block.
#pragma once

#include "tavrine/InputText.h"
#include "tavrine/LineAnalysis.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrine {

class TAnalysisPipeline {
public:
    // Starts Workers threads (at least one). The patterns must compile (the caller has
    // compiled them once already, so that their error comes before any reading).
    TAnalysisPipeline(TInputText& Input, const TAnalysisSetUp& SetUp, int Workers);
    // Stops the workers and waits for them.
    ~TAnalysisPipeline();
    TAnalysisPipeline(const TAnalysisPipeline&) = delete;
    TAnalysisPipeline& operator=(const TAnalysisPipeline&) = delete;

    // The next block in input order, valid until the next call; nullptr after the last.
    // The caller may take its kept lines (TAnalysedBlock::Kept).
    // Raises what reading or analysing that block raised.
    TAnalysedBlock* Next();

    // The number of workers to use when none is asked for: one per processor, since the
    // thread that walks the blocks mostly waits for them.
    static int DefaultWorkers();

private:
    struct TSlot {
        TAnalysedBlock Block;
        bool End = false; // no block: the input is over
        std::exception_ptr Error;
    };

    void Work(const TAnalysisSetUp& SetUp);
    // Takes a free slot and fills it with the next block; false when there is no more
    // work (the input is over or the pipeline is stopping).
    bool Take(std::unique_ptr<TSlot>& Slot, int64_t& Sequence);
    void Publish(std::unique_ptr<TSlot> Slot, int64_t Sequence);
    void Stop();

    TInputText& Input;
    std::mutex ReadLock; // one reader at a time, taking sequence numbers in order
    int64_t NextRead = 0;
    bool InputOver = false; // under ReadLock

    std::mutex Lock; // guards everything below
    std::condition_variable SlotFreed;
    std::condition_variable SlotReady;
    std::vector<std::unique_ptr<TSlot>> Free;
    std::map<int64_t, std::unique_ptr<TSlot>> Ready;
    int64_t NextHandOut = 0;
    bool NoMoreReads = false;
    std::unique_ptr<TSlot> HandedOut; // the block the caller holds

    std::atomic<bool> Cancelled{false};
    std::vector<std::thread> Threads;
};

} // namespace tavrine
