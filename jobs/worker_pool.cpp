#include "jobs/worker_pool.h"

#include "platform/process.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vaultrix {
namespace {

struct Batch {
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    std::size_t next = 0; // the next task index to hand out
    std::size_t done = 0;
};

class WorkerPool {
public:
    // A thread that cannot be started (no memory, no thread left) fails the pool's start, and
    // the threads already running are stopped first.
    WorkerPool() {
        const std::size_t threads = core_count() - 1;
        try {
            threads_.reserve(threads);
            for (std::size_t i = 0; i < threads; ++i) {
                threads_.emplace_back([this] { work(); });
            }
        } catch (...) {
            stop();
            throw;
        }
    }
    ~WorkerPool() { stop(); }

    void run(std::size_t count, const std::function<void(std::size_t)>& task) {
        Batch batch { &task, count };
        std::unique_lock lock(mutex_);
        batches_.push_back(&batch);
        work_ready_.notify_all();
        // The caller works too, so a batch ends even when every pool thread is busy elsewhere.
        while (batch.next < batch.count) {
            run_next_task(batch, lock);
        }
        std::erase(batches_, &batch);
        batch_done_.wait(lock, [&] { return batch.done == batch.count; });
    }

private:
    // Runs the batch's next task with the lock released; the batch outlives it, as its caller
    // waits for `done` to reach `count`.
    void run_next_task(Batch& batch, std::unique_lock<std::mutex>& lock) {
        const std::size_t index = batch.next++;
        if (batch.next == batch.count) {
            std::erase(batches_, &batch);
        }
        lock.unlock();
        (*batch.task)(index);
        lock.lock();
        if (++batch.done == batch.count) {
            batch_done_.notify_all();
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_ready_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [&] { return stopping_ || !batches_.empty(); });
            if (stopping_) {
                return;
            }
            run_next_task(*batches_.front(), lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable batch_done_;
    std::deque<Batch*> batches_; // those with tasks not yet handed out
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The shared pool, started by the first call; null while its threads cannot be started, and
// a later call tries again. Never destroyed: a job still running on another thread while the
// program ends must not find the pool's threads joined under it.
std::atomic<WorkerPool*> shared_pool_slot { nullptr };

// A child made by fork has only the thread that forked: the pool's threads stayed with the
// parent, and its lock and conditions still count them (a broadcast in the child would wait for
// them for ever). The child starts a pool of its own; the parent's is left as it is.
void forget_the_parents_pool() {
    shared_pool_slot.store(nullptr, std::memory_order_relaxed);
}

WorkerPool* shared_pool() {
    if (WorkerPool* const pool = shared_pool_slot.load(std::memory_order_acquire)) {
        return pool;
    }
    static const bool fork_watched = (call_in_forked_child(&forget_the_parents_pool), true);
    (void)fork_watched;
    WorkerPool* started = nullptr;
    try {
        started = new WorkerPool;
    } catch (const std::exception&) {
        return nullptr;
    }
    WorkerPool* expected = nullptr;
    if (!shared_pool_slot.compare_exchange_strong(expected, started, std::memory_order_acq_rel)) {
        delete started; // another thread's pool came first
        return expected;
    }
    return started;
}

} // namespace

std::size_t core_count() {
    return usable_cores();
}

void run_on_all_cores(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    WorkerPool* const pool = count == 1 || core_count() == 1 ? nullptr : shared_pool();
    if (pool == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            task(i);
        }
        return;
    }
    pool->run(count, task);
}

} // namespace vaultrix
