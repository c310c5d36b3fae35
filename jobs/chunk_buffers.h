// The buffers a job's chunks pass through, and a pool that keeps them across the jobs of a batch.
// A buffer holds plaintext at some point of every job, so it is wiped whenever a job gives it
// up: into the pool, or back to the allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace vaultrix {

// A page-aligned buffer of `capacity` bytes, not initialised before its first use (the
// source's bytes overwrite it). Wiped when destroyed.
class ChunkBuffer {
public:
    static std::optional<ChunkBuffer> allocate(std::size_t capacity);

    ChunkBuffer(ChunkBuffer&&) noexcept = default;
    ChunkBuffer& operator=(ChunkBuffer&& other) noexcept;
    ~ChunkBuffer();

    std::size_t capacity() const { return capacity_; }
    // The first `size` bytes (at most the capacity), for one job; all of them count as written
    // until written_up_to says otherwise.
    std::span<std::uint8_t> span(std::size_t size);
    // The job that took the last span wrote none of it past `bytes`: only those need wiping
    // (with what earlier jobs wrote), so a short stream costs no wipe of the whole buffer.
    void written_up_to(std::size_t bytes);
    // Zeros every byte that may have been written, so the next job, or whoever the allocator gives the
    // memory to, sees nothing of the jobs before. The rest was never touched.
    void wipe();
    // The bytes that may have been written, for the tests.
    std::span<const std::uint8_t> contents() const { return { storage_.get(), touched_ }; }

private:
    ChunkBuffer() = default;
    struct AlignedDelete {
        void operator()(std::uint8_t* block) const;
    };
    std::unique_ptr<std::uint8_t[], AlignedDelete> storage_;
    std::size_t capacity_ = 0;
    std::size_t touched_ = 0; // how far the jobs wrote, at most
    std::size_t touched_before_ = 0; // touched_ before the last span was handed out
    bool dirty_ = false; // handed out since the last wipe
};

// Buffers given back by finished jobs, wiped, for the next job of the same call: a batch of
// files neither allocates nor faults in a ring per file. Safe to share among threads. Keeps at
// most `kept_bytes` of capacity; a buffer beyond that is wiped and freed.
class ChunkBufferPool {
public:
    static constexpr std::size_t default_kept_bytes = std::size_t { 32 } << 20;
    explicit ChunkBufferPool(std::size_t kept_bytes = default_kept_bytes)
        : kept_limit_(kept_bytes) { }

    // A buffer of at least `size` bytes (and less than twice that): a kept one, or a new one;
    // nullopt when memory ran out.
    std::optional<ChunkBuffer> take(std::size_t size);
    void give_back(ChunkBuffer buffer);

    // For the tests: how many buffers were allocated, and a look at those kept.
    std::size_t allocations() const;
    template <typename Visit> void for_each_kept(Visit visit) const {
        const std::lock_guard lock(mutex_);
        for (const auto& buffer : kept_) {
            visit(buffer);
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<ChunkBuffer> kept_;
    std::size_t kept_bytes_ = 0;
    std::size_t kept_limit_;
    std::size_t allocations_ = 0;
};

} // namespace vaultrix
