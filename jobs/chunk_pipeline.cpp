#include "jobs/chunk_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vaultrix {
namespace {

bool cancelled(const JobProgress* progress) {
    return progress && progress->cancel_requested();
}

void advance(JobProgress* progress, std::uint64_t bytes) {
    if (progress) {
        progress->advance(bytes);
    }
}

// Every chunk on the calling thread, one after the other, in one buffer: for sources that fit
// one chunk, where threads would cost more than they save.
JobOutcome run_in_one_buffer(ChunkWork& work, std::span<std::uint8_t> buffer, JobSourceReader& reader,
    const ChunkWriter& write, JobProgress* progress) {
    for (std::size_t index = 0;; ++index) {
        if (cancelled(progress)) {
            return JobOutcome::cancelled;
        }
        const auto filled = work.fill(index, buffer, reader);
        if (filled.outcome != JobOutcome::success) {
            return filled.outcome;
        }
        const auto data = buffer.first(filled.length);
        work.cipher(data, filled);
        const auto out = work.output(index, data);
        if (out.outcome != JobOutcome::success) {
            return out.outcome;
        }
        if (const auto wrote = write(out.bytes); wrote != JobOutcome::success) {
            return wrote;
        }
        advance(progress, filled.source_bytes);
        if (filled.last) {
            break;
        }
    }
    return reader.check_unchanged();
}

// Where a ring's chunks lie: chunk k in slot k % count().
class ChunkSlots {
public:
    virtual ~ChunkSlots() = default;
    virtual std::size_t count() const = 0;
    // Whether chunk `index` may be read into its slot now that `written` chunks are written
    // (asked under the ring's lock).
    virtual bool free_for(std::size_t index, std::size_t written) const { return index - written < count(); }
    // The slot's buffer, of chunk bytes; empty when memory ran out. Asked by the reader alone.
    virtual std::span<std::uint8_t> buffer(std::size_t slot) = 0;
    // Told by the reader before each fill of `slot`, and once the fill succeeded, how far it
    // wrote: a fill that failed, or never returned, may have written anywhere in the buffer.
    virtual void fill_started(std::size_t /*slot*/) { }
    virtual void filled(std::size_t /*slot*/, std::size_t /*bytes*/) { }
};

// A fixed ring of buffers, each free again once its chunk is written; it keeps how far each
// buffer was written, so that only those bytes need wiping.
class BufferRing final : public ChunkSlots {
public:
    explicit BufferRing(const std::vector<std::span<std::uint8_t>>& buffers)
        : buffers_(buffers)
        , written_(buffers.size(), 0)
        , filling_(buffers.size(), false) { }
    std::size_t count() const override { return buffers_.size(); }
    std::span<std::uint8_t> buffer(std::size_t slot) override { return buffers_[slot]; }
    void fill_started(std::size_t slot) override { filling_[slot] = true; }
    void filled(std::size_t slot, std::size_t bytes) override {
        filling_[slot] = false;
        written_[slot] = std::max(written_[slot], bytes);
    }
    // After the run: the bytes of buffer `slot` that any chunk may have written.
    std::size_t written(std::size_t slot) const { return filling_[slot] ? buffers_[slot].size() : written_[slot]; }

private:
    const std::vector<std::span<std::uint8_t>>& buffers_;
    // By slot, the reader's alone while the ring runs.
    std::vector<std::size_t> written_;
    std::vector<bool> filling_;
};

// The pieces of a spool filled in place: kept once written while the spool is in memory, a
// ring once it has spilled to its file.
class SpoolPieces final : public ChunkSlots {
public:
    explicit SpoolPieces(OutputSpool& spool)
        : spool_(spool) { }
    std::size_t count() const override { return spool_.piece_slots(); }
    bool free_for(std::size_t index, std::size_t written) const override {
        return index < count() || (reused_ && index - written < count());
    }
    std::span<std::uint8_t> buffer(std::size_t slot) override { return spool_.piece_room(slot); }
    JobOutcome append(ByteView chunk) {
        const auto appended = spool_.append_in_place(chunk);
        if (spool_.spilled()) {
            reused_ = true;
        }
        return appended;
    }

private:
    OutputSpool& spool_;
    std::atomic<bool> reused_ = false; // set by the writer, read by the reader
};

// Reading, ciphering and writing on three threads over a ring of buffers: the reader fills
// chunk k + 2 while the cipher works on k + 1 and the writer writes k. Each stage takes the
// chunks in order; the first failure (or a cancel) stops all three.
class ChunkRing {
public:
    ChunkRing(
        ChunkWork& work, ChunkSlots& slots, JobSourceReader& reader, const ChunkWriter& write, JobProgress* progress)
        : work_(work)
        , slots_(slots)
        , buffers_(slots.count())
        , filled_(slots.count())
        , reader_(reader)
        , write_(write)
        , progress_(progress) { }

    JobOutcome run() {
        std::thread reading;
        std::thread writing;
        try {
            reading = std::thread([this] { guarded([this] { read_all(); }); });
            writing = std::thread([this] { guarded([this] { write_all(); }); });
        } catch (const std::bad_alloc&) {
            fail(JobOutcome::out_of_memory);
        } catch (const std::system_error&) {
            fail(JobOutcome::no_thread);
        }
        // Returns at once when a thread did not start; whatever it throws stops the other two.
        guarded([this] { cipher_all(); });
        if (reading.joinable()) {
            reading.join();
        }
        if (writing.joinable()) {
            writing.join();
        }
        return failure_.value_or(JobOutcome::success);
    }

private:
    // An exception in a stage becomes the job's outcome and stops the other stages, instead of
    // ending the program (on a worker thread) or leaving threads unjoined (on the caller's).
    template <typename Stage> void guarded(Stage stage) {
        try {
            stage();
        } catch (const std::bad_alloc&) {
            fail(JobOutcome::out_of_memory);
        } catch (...) {
            fail(JobOutcome::unexpected_error);
        }
    }

    void fail(JobOutcome outcome) {
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = outcome;
        }
        changed_.notify_all();
    }

    // Waits until `ready` holds or the job failed; false on failure.
    template <typename Ready> bool wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        changed_.wait(lock, [&] { return failure_ || ready(); });
        return !failure_;
    }

    std::size_t slot(std::size_t index) const { return index % buffers_.size(); }

    void read_all() {
        for (std::size_t index = 0;; ++index) {
            {
                std::unique_lock lock(mutex_);
                if (!wait(lock, [&] { return slots_.free_for(index, written_); })) {
                    return;
                }
            }
            if (cancelled(progress_)) {
                return fail(JobOutcome::cancelled);
            }
            const auto buffer = slots_.buffer(slot(index));
            if (buffer.empty()) {
                return fail(JobOutcome::out_of_memory);
            }
            slots_.fill_started(slot(index));
            const auto filled = work_.fill(index, buffer, reader_);
            if (filled.outcome != JobOutcome::success) {
                return fail(filled.outcome);
            }
            slots_.filled(slot(index), filled.length);
            if (filled.last) {
                if (const auto unchanged = reader_.check_unchanged(); unchanged != JobOutcome::success) {
                    return fail(unchanged);
                }
            }
            std::lock_guard lock(mutex_);
            buffers_[slot(index)] = buffer;
            filled_[slot(index)] = filled;
            read_ = index + 1;
            changed_.notify_all();
            if (filled.last) {
                return;
            }
        }
    }

    void cipher_all() {
        for (std::size_t index = 0;; ++index) {
            ChunkWork::Filled filled;
            std::span<std::uint8_t> buffer;
            {
                std::unique_lock lock(mutex_);
                if (!wait(lock, [&] { return read_ > index; })) {
                    return;
                }
                filled = filled_[slot(index)];
                buffer = buffers_[slot(index)];
            }
            work_.cipher(buffer.first(filled.length), filled);
            std::lock_guard lock(mutex_);
            ciphered_ = index + 1;
            changed_.notify_all();
            if (filled.last) {
                return;
            }
        }
    }

    void write_all() {
        for (std::size_t index = 0;; ++index) {
            ChunkWork::Filled filled;
            std::span<std::uint8_t> buffer;
            {
                std::unique_lock lock(mutex_);
                if (!wait(lock, [&] { return ciphered_ > index; })) {
                    return;
                }
                filled = filled_[slot(index)];
                buffer = buffers_[slot(index)];
            }
            if (cancelled(progress_)) {
                return fail(JobOutcome::cancelled);
            }
            const auto out = work_.output(index, buffer.first(filled.length));
            if (out.outcome != JobOutcome::success) {
                return fail(out.outcome);
            }
            if (const auto wrote = write_(out.bytes); wrote != JobOutcome::success) {
                return fail(wrote);
            }
            advance(progress_, filled.source_bytes);
            std::lock_guard lock(mutex_);
            written_ = index + 1;
            changed_.notify_all();
            if (filled.last) {
                return;
            }
        }
    }

    ChunkWork& work_;
    ChunkSlots& slots_;
    std::vector<std::span<std::uint8_t>> buffers_; // by slot, as the reader last filled it
    std::vector<ChunkWork::Filled> filled_; // by slot
    JobSourceReader& reader_;
    const ChunkWriter& write_;
    JobProgress* progress_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t read_ = 0; // chunks filled
    std::size_t ciphered_ = 0;
    std::size_t written_ = 0;
    std::optional<JobOutcome> failure_;
};

// The buffers one job holds, taken from a pool and given back to it (wiped) when the job ends.
class HeldBuffers {
public:
    explicit HeldBuffers(ChunkBufferPool& pool)
        : pool_(pool) { }
    ~HeldBuffers() {
        for (auto& buffer : held_) {
            pool_.give_back(std::move(buffer));
        }
    }
    HeldBuffers(const HeldBuffers&) = delete;
    HeldBuffers& operator=(const HeldBuffers&) = delete;

    // The first `size` bytes of a new buffer; nullopt when memory ran out.
    std::optional<std::span<std::uint8_t>> take(std::size_t size) {
        auto buffer = pool_.take(size);
        if (!buffer) {
            return std::nullopt;
        }
        held_.push_back(std::move(*buffer));
        return held_.back().span(size);
    }
    // The job wrote no byte of the `index`th buffer taken past `bytes`.
    void written_up_to(std::size_t index, std::size_t bytes) { held_[index].written_up_to(bytes); }

private:
    ChunkBufferPool& pool_;
    std::vector<ChunkBuffer> held_;
};

} // namespace

JobOutcome run_chunks(ChunkWork& work, JobSourceReader& reader, const ChunkWriter& write, JobProgress* progress,
    std::size_t chunk, std::size_t ring_size, ChunkBufferPool& pool) {
    const auto total = work.total();
    if (total && *total == 0) {
        return reader.check_unchanged();
    }
    HeldBuffers held(pool);
    if (total && *total <= chunk) {
        const auto buffer = held.take(static_cast<std::size_t>(*total));
        if (!buffer) {
            return JobOutcome::out_of_memory;
        }
        return run_in_one_buffer(work, *buffer, reader, write, progress);
    }
    std::vector<std::span<std::uint8_t>> buffers;
    for (std::size_t i = 0; i < std::max<std::size_t>(ring_size, 2); ++i) {
        const auto buffer = held.take(chunk);
        if (!buffer) {
            return JobOutcome::out_of_memory;
        }
        buffers.push_back(*buffer);
    }
    BufferRing ring(buffers);
    const auto outcome = ChunkRing(work, ring, reader, write, progress).run();
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        held.written_up_to(i, ring.written(i));
    }
    return outcome;
}

JobOutcome run_chunks_in_spool(ChunkWork& work, JobSourceReader& reader, OutputSpool& spool, JobProgress* progress) {
    SpoolPieces pieces(spool);
    const ChunkWriter append = [&](ByteView chunk) { return pieces.append(chunk); };
    const auto outcome = ChunkRing(work, pieces, reader, append, progress).run();
    if (outcome == JobOutcome::success) {
        spool.seal(); // every chunk was ciphered where it was read
    }
    return outcome;
}

} // namespace vaultrix
