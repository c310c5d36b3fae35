// What a running job shares with whoever watches it from another thread (the window's progress
// dialog, the command line's progress line): counters the job updates as it goes, read by the
// watcher on its own timer, and a cancel request the job honours between chunks.
// Lock-free; every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vaultrix {

enum class JobStage {
    preparing, // checks before any byte is read; no count yet
    transforming, // reading, ciphering and writing: done/total count source bytes
    syncing, // the output is complete and is being flushed to the disk and put in place; a
             // cancel request is honoured until the job begins to place it (begin_placing)
};

class JobProgress {
public:
    struct Snapshot {
        JobStage stage = JobStage::preparing;
        std::uint64_t done = 0;
        std::uint64_t total = 0;
        bool cancel_requested = false;
        // A run of several files under one watcher (begin_run); all 0 for a single job.
        std::uint64_t run_files_done = 0;
        std::uint64_t run_files_total = 0;
        std::uint64_t run_bytes_done = 0; // of the files finished
        std::uint64_t run_bytes_total = 0;
        bool stop_requested = false;
    };

    // Watcher side. A cancel asked for once the job has begun to place its output comes too
    // late: it is not recorded, and output_placed() tells the watcher that output is written.
    // Whatever the running job's stage, a run of several files stops before its next file.
    void request_cancel() noexcept {
        stop_.store(true);
        int expected = open;
        cancel_.compare_exchange_strong(expected, cancel_asked);
    }
    // Stops a run before its next file and lets the running job finish (one that is already
    // placing its output, say).
    void request_stop() noexcept { stop_.store(true); }
    bool stop_requested() const noexcept { return stop_.load(); }
    bool cancel_requested() const noexcept { return cancel_.load() == cancel_asked; }
    bool output_placed() const noexcept { return cancel_.load() == placing; }
    Snapshot snapshot() const noexcept {
        return { stage_.load(std::memory_order_relaxed), done_.load(std::memory_order_relaxed),
            total_.load(std::memory_order_relaxed), cancel_requested(), run_files_done_.load(std::memory_order_relaxed),
            run_files_total_.load(std::memory_order_relaxed), run_bytes_done_.load(std::memory_order_relaxed),
            run_bytes_total_.load(std::memory_order_relaxed), stop_requested() };
    }

    // Run side: a run of `files` files of `bytes` bytes in all, one job after another under this
    // one watcher; the counts above are the running file's.
    void begin_run(std::uint64_t files, std::uint64_t bytes) noexcept {
        run_files_done_.store(0, std::memory_order_relaxed);
        run_bytes_done_.store(0, std::memory_order_relaxed);
        run_bytes_total_.store(bytes, std::memory_order_relaxed);
        run_files_total_.store(files, std::memory_order_relaxed);
    }
    // A file of the run is done (or skipped) with `bytes` of its source; ready for the next.
    void finish_run_file(std::uint64_t bytes) noexcept {
        restart();
        run_bytes_done_.fetch_add(bytes, std::memory_order_relaxed);
        run_files_done_.fetch_add(1, std::memory_order_relaxed);
    }

    // Job side.
    void begin(JobStage stage, std::uint64_t total) noexcept {
        total_.store(total, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        stage_.store(stage, std::memory_order_relaxed);
    }
    void advance(std::uint64_t bytes) noexcept { done_.fetch_add(bytes, std::memory_order_relaxed); }
    // The next stage, keeping the counts.
    void enter(JobStage stage) noexcept { stage_.store(stage, std::memory_order_relaxed); }
    // Makes the counters ready for the next job of the same watcher: a placed output's state
    // goes back to open, so that the next job can be cancelled; a cancel asked for stays.
    void restart() noexcept {
        int expected = placing;
        cancel_.compare_exchange_strong(expected, open);
        begin(JobStage::preparing, 0);
    }
    // The output's point of no return: false when a cancel was asked for (the job then drops
    // its output), true when none was and none will be honoured from now on.
    bool begin_placing() noexcept {
        int expected = open;
        return cancel_.compare_exchange_strong(expected, placing) || expected == placing;
    }

private:
    std::atomic<JobStage> stage_ { JobStage::preparing };
    std::atomic<std::uint64_t> done_ { 0 };
    std::atomic<std::uint64_t> total_ { 0 };
    // open, then either cancel_asked or placing, whichever comes first; never back.
    static constexpr int open = 0;
    static constexpr int cancel_asked = 1;
    static constexpr int placing = 2;
    std::atomic<int> cancel_ { open };
    std::atomic<bool> stop_ { false };
    std::atomic<std::uint64_t> run_files_done_ { 0 };
    std::atomic<std::uint64_t> run_files_total_ { 0 };
    std::atomic<std::uint64_t> run_bytes_done_ { 0 };
    std::atomic<std::uint64_t> run_bytes_total_ { 0 };
};

} // namespace vaultrix
