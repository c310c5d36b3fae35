#include "jobs/file_transform.h"

#include "jobs/job_output.h"
#include "jobs/job_pipeline.h"
#include "jobs/job_source.h"
#include "jobs/worker_pool.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vaultrix {
namespace {

constexpr std::size_t buffer_alignment = 4096;
// A DES chunk is shared among the cores in parts of whole AVX2 passes, none smaller than this.
constexpr std::size_t smallest_des_part = std::size_t { 64 } << 10;
constexpr std::size_t des_pass_bytes = 256 * des_block_size;

// A chunk's buffer, page-aligned, left uninitialised (the source's bytes overwrite it).
class ChunkBuffer {
public:
    static std::optional<ChunkBuffer> allocate(std::size_t size) {
        ChunkBuffer buffer;
        buffer.size_ = size;
        buffer.storage_.reset(static_cast<std::uint8_t*>(
            ::operator new[](std::max<std::size_t>(size, 1), std::align_val_t { buffer_alignment }, std::nothrow)));
        if (!buffer.storage_)
            return std::nullopt;
        return buffer;
    }
    std::span<std::uint8_t> span() { return { storage_.get(), size_ }; }

private:
    struct AlignedDelete {
        void operator()(std::uint8_t* block) const {
            ::operator delete[](block, std::align_val_t { buffer_alignment });
        }
    };
    std::unique_ptr<std::uint8_t[], AlignedDelete> storage_;
    std::size_t size_ = 0;
};

// A SIGXFSZ would end the program where a write crosses the file-size limit (ulimit -f); ignored,
// the write fails with EFBIG instead and the job ends with output_too_large.
void ignore_file_size_signal() {
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

std::uint64_t round_up_to_block(std::uint64_t size) {
    return (size + des_block_size - 1) / des_block_size * des_block_size;
}

// What a job does to each chunk, by direction and algorithm. Chunk k covers bytes
// [k * chunk, (k + 1) * chunk) of the container for DES (so that a DES chunk is whole blocks) and
// of the source for RC4. Encrypting DES, a container's first chunk starts with the 4-byte length
// field and its last ends with the fill; decrypting DES, the first chunk's first block gives the
// plaintext length, and the output is the container's bytes [4, 4 + length).
class ChunkWork {
public:
    ChunkWork(JobDirection direction, CipherAlgorithm algorithm, ByteView password, std::size_t chunk,
        std::optional<std::uint64_t> source_size)
        : encrypt_(direction == JobDirection::encrypt)
        , rc4_(selects_rc4(algorithm))
        , chunk_(chunk)
        , source_size_(source_size) {
        if (rc4_)
            rc4_cipher_.emplace(password);
        else
            des_cipher_.emplace(password, encrypt_ ? DesDirection::encipher : DesDirection::decipher);
        if (!rc4_ && encrypt_ && source_size)
            total_ = des_container_size(static_cast<std::size_t>(*source_size)).value_or(0);
        else
            total_ = source_size;
    }

    // The size of the chunks' byte sequence (the container when encrypting DES), when known.
    std::optional<std::uint64_t> total() const { return total_; }

    struct Filled {
        JobOutcome outcome = JobOutcome::success;
        std::size_t length = 0; // bytes of the buffer to cipher
        std::size_t source_bytes = 0;
        bool last = false;
    };

    // Reads chunk `index` into `buffer` (chunk bytes long). Chunks are filled in order.
    Filled fill(std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader) {
        const std::uint64_t start = std::uint64_t { index } * chunk_;
        Filled filled;
        if (!rc4_ && encrypt_) {
            const std::uint64_t plain = *source_size_;
            const std::uint64_t end = std::min<std::uint64_t>(start + chunk_, *total_);
            const std::uint64_t from = std::max<std::uint64_t>(start, des_length_field_size);
            const std::uint64_t to = std::min<std::uint64_t>(end, des_length_field_size + plain);
            const auto offset = static_cast<std::size_t>(from - start);
            const auto wanted = static_cast<std::size_t>(to > from ? to - from : 0);
            const auto piece = reader.read_next(buffer.subspan(offset, wanted));
            if (piece.outcome != JobOutcome::success)
                return { piece.outcome };
            if (index == 0)
                store_des_length_field(buffer.first<des_length_field_size>(), static_cast<std::size_t>(plain));
            filled.length = static_cast<std::size_t>(end - start);
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(offset + wanted),
                buffer.begin() + static_cast<std::ptrdiff_t>(filled.length), std::uint8_t { 0 });
            filled.source_bytes = wanted;
            filled.last = end == *total_;
            return filled;
        }
        const auto piece = reader.read_next(buffer);
        if (piece.outcome != JobOutcome::success)
            return { piece.outcome };
        filled.length = piece.bytes;
        filled.source_bytes = piece.bytes;
        filled.last = total_ ? start + piece.bytes == *total_ : piece.bytes < buffer.size();
        read_ += piece.bytes;
        return filled;
    }

    // Ciphers a filled chunk in place. Chunks are ciphered in order (RC4's keystream goes on).
    void cipher(std::span<std::uint8_t> data) {
        if (rc4_) {
            rc4_cipher_->apply(data);
            return;
        }
        const std::size_t part = std::max(
            smallest_des_part, (data.size() / core_count() + des_pass_bytes - 1) / des_pass_bytes * des_pass_bytes);
        const std::size_t parts = (data.size() + part - 1) / part;
        run_on_all_cores(parts, [&](std::size_t i) {
            const std::size_t from = i * part;
            des_cipher_->apply(data.subspan(from, std::min(part, data.size() - from)));
        });
    }

    struct Output {
        JobOutcome outcome = JobOutcome::success;
        ByteView bytes;
    };

    // The bytes of ciphered chunk `index` that belong to the output. Called in order.
    Output output(std::size_t index, std::span<const std::uint8_t> data) {
        if (rc4_ || encrypt_)
            return { JobOutcome::success, data };
        const std::uint64_t start = std::uint64_t { index } * chunk_;
        if (index == 0) {
            if (data.empty())
                return { JobOutcome::success, {} }; // an empty stream
            if (data.size() < des_block_size)
                return { JobOutcome::not_decryptable, {} };
            const auto first = data.first<des_block_size>();
            const std::uint32_t field = std::uint32_t { first[0] } | std::uint32_t { first[1] } << 8
                | std::uint32_t { first[2] } << 16 | std::uint32_t { first[3] } << 24;
            // A stream's size is not known: the only size the length field allows must be it.
            const std::uint64_t container
                = total_ ? *total_ : round_up_to_block(std::uint64_t { field } + des_length_field_size);
            const auto plain = des_container_plaintext_size(first, static_cast<std::size_t>(container));
            if (!plain)
                return { JobOutcome::not_decryptable, {} };
            plaintext_end_ = des_length_field_size + *plain;
            expected_total_ = container;
        }
        const std::uint64_t from = std::max<std::uint64_t>(start, des_length_field_size);
        const std::uint64_t to = std::min<std::uint64_t>(start + data.size(), plaintext_end_);
        if (to <= from)
            return { JobOutcome::success, {} };
        return { JobOutcome::success,
            data.subspan(static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - from)) };
    }

    // After the last chunk: a DES container read from a stream must have had the size its length
    // field gave.
    JobOutcome finish() const {
        if (!rc4_ && !encrypt_ && !total_ && read_ > 0 && read_ != expected_total_)
            return JobOutcome::not_decryptable;
        return JobOutcome::success;
    }

private:
    bool encrypt_;
    bool rc4_;
    std::size_t chunk_;
    std::optional<std::uint64_t> source_size_;
    std::optional<std::uint64_t> total_;
    std::optional<Rc4Cipher> rc4_cipher_;
    std::optional<DesEcbCipher> des_cipher_;
    std::uint64_t read_ = 0; // written by fill only
    std::uint64_t plaintext_end_ = 0; // written by output only
    std::uint64_t expected_total_ = 0;
};

bool cancelled(const JobProgress* progress) {
    return progress && progress->cancel_requested();
}

void advance(JobProgress* progress, std::uint64_t bytes) {
    if (progress)
        progress->advance(bytes);
}

// Reads the source to its end when it is a regular file and checks it did not change.
JobOutcome finish_reading(JobSourceReader& reader) {
    return reader.check_unchanged();
}

// Every chunk on the calling thread, one after the other, in one buffer: for sources that fit
// one chunk, where threads would cost more than they save.
JobOutcome run_in_order(
    ChunkWork& work, ChunkBuffer& buffer, JobSourceReader& reader, JobOutputFile& output, JobProgress* progress) {
    for (std::size_t index = 0;; ++index) {
        if (cancelled(progress))
            return JobOutcome::cancelled;
        const auto filled = work.fill(index, buffer.span(), reader);
        if (filled.outcome != JobOutcome::success)
            return filled.outcome;
        const auto data = buffer.span().first(filled.length);
        work.cipher(data);
        const auto out = work.output(index, data);
        if (out.outcome != JobOutcome::success)
            return out.outcome;
        if (const auto wrote = output.write(out.bytes); wrote != JobOutcome::success)
            return wrote;
        advance(progress, filled.source_bytes);
        if (filled.last)
            break;
    }
    return finish_reading(reader);
}

// Reading, ciphering and writing on three threads over a ring of buffers: the reader fills
// chunk k + 2 while the cipher works on k + 1 and the writer writes k. Each stage takes the
// chunks in order; the first failure (or a cancel) stops all three.
class ChunkRing {
public:
    ChunkRing(ChunkWork& work, std::vector<ChunkBuffer>& buffers, JobSourceReader& reader, JobOutputFile& output,
        JobProgress* progress)
        : work_(work)
        , buffers_(buffers)
        , filled_(buffers.size())
        , reader_(reader)
        , output_(output)
        , progress_(progress) { }

    JobOutcome run() {
        std::thread reading;
        std::thread writing;
        try {
            reading = std::thread([this] { guarded([this] { read_all(); }); });
            writing = std::thread([this] { guarded([this] { write_all(); }); });
            cipher_all();
        } catch (const std::bad_alloc&) {
            fail(JobOutcome::out_of_memory);
        } catch (const std::system_error&) {
            fail(JobOutcome::out_of_memory); // no thread could be started
        }
        if (reading.joinable())
            reading.join();
        if (writing.joinable())
            writing.join();
        return failure_.value_or(JobOutcome::success);
    }

private:
    // A std::bad_alloc on a worker becomes the job's outcome instead of ending the program.
    template <typename Stage> void guarded(Stage stage) {
        try {
            stage();
        } catch (const std::bad_alloc&) {
            fail(JobOutcome::out_of_memory);
        } catch (...) {
            fail(JobOutcome::write_failed);
        }
    }

    void fail(JobOutcome outcome) {
        std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = outcome;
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
                if (!wait(lock, [&] { return index - written_ < buffers_.size(); }))
                    return;
            }
            if (cancelled(progress_))
                return fail(JobOutcome::cancelled);
            const auto filled = work_.fill(index, buffers_[slot(index)].span(), reader_);
            if (filled.outcome != JobOutcome::success)
                return fail(filled.outcome);
            if (filled.last) {
                if (const auto unchanged = finish_reading(reader_); unchanged != JobOutcome::success)
                    return fail(unchanged);
            }
            std::lock_guard lock(mutex_);
            filled_[slot(index)] = filled;
            read_ = index + 1;
            changed_.notify_all();
            if (filled.last)
                return;
        }
    }

    void cipher_all() {
        for (std::size_t index = 0;; ++index) {
            ChunkWork::Filled filled;
            {
                std::unique_lock lock(mutex_);
                if (!wait(lock, [&] { return read_ > index; }))
                    return;
                filled = filled_[slot(index)];
            }
            work_.cipher(buffers_[slot(index)].span().first(filled.length));
            std::lock_guard lock(mutex_);
            ciphered_ = index + 1;
            changed_.notify_all();
            if (filled.last)
                return;
        }
    }

    void write_all() {
        for (std::size_t index = 0;; ++index) {
            ChunkWork::Filled filled;
            {
                std::unique_lock lock(mutex_);
                if (!wait(lock, [&] { return ciphered_ > index; }))
                    return;
                filled = filled_[slot(index)];
            }
            if (cancelled(progress_))
                return fail(JobOutcome::cancelled);
            const auto out = work_.output(index, buffers_[slot(index)].span().first(filled.length));
            if (out.outcome != JobOutcome::success)
                return fail(out.outcome);
            if (const auto wrote = output_.write(out.bytes); wrote != JobOutcome::success)
                return fail(wrote);
            advance(progress_, filled.source_bytes);
            std::lock_guard lock(mutex_);
            written_ = index + 1;
            changed_.notify_all();
            if (filled.last)
                return;
        }
    }

    ChunkWork& work_;
    std::vector<ChunkBuffer>& buffers_;
    std::vector<ChunkWork::Filled> filled_; // by slot
    JobSourceReader& reader_;
    JobOutputFile& output_;
    JobProgress* progress_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t read_ = 0; // chunks filled
    std::size_t ciphered_ = 0;
    std::size_t written_ = 0;
    std::optional<JobOutcome> failure_;
};

// The checks on the source that need no byte of it.
JobOutcome check_source_size(JobDirection direction, CipherAlgorithm algorithm, std::optional<std::uint64_t> size) {
    if (selects_rc4(algorithm))
        return JobOutcome::success;
    if (direction == JobDirection::encrypt) {
        if (!size)
            return JobOutcome::source_not_a_file;
        return *size > max_des_plaintext ? JobOutcome::des_source_too_large : JobOutcome::success;
    }
    if (!size || *size == 0)
        return JobOutcome::success;
    if (*size > max_des_container_size)
        return JobOutcome::source_too_large;
    return *size % des_block_size != 0 ? JobOutcome::not_decryptable : JobOutcome::success;
}

JobOutcome run_job(const PipelineSettings& settings, JobDirection direction, const JobSource& source,
    const JobOutput& destination, ByteView password, CipherAlgorithm algorithm, JobProgress* progress) {
    ignore_file_size_signal();
    auto opened = std::holds_alternative<std::string_view>(source)
        ? JobSourceReader::open_path(std::get<std::string_view>(source))
        : JobSourceReader::from_descriptor(std::get<SourceDescriptor>(source).fd);
    if (opened.outcome != JobOutcome::success)
        return opened.outcome;
    auto& reader = opened.reader;
    if (const auto sized = check_source_size(direction, algorithm, reader.size()); sized != JobOutcome::success)
        return sized;

    auto prepared = std::holds_alternative<std::string_view>(destination)
        ? JobOutputFile::prepare(
            std::get<std::string_view>(destination), reader.status(), *settings.device, settings.unnamed_output)
        : JobOutputFile::to_descriptor(std::get<OutputDescriptor>(destination).fd, reader.status(), *settings.device);
    if (prepared.outcome != JobOutcome::success)
        return prepared.outcome;
    auto& output = prepared.output;

    const std::size_t chunk = std::max(des_block_size, settings.chunk_size / des_block_size * des_block_size);
    ChunkWork work(direction, algorithm, password, chunk, reader.size());
    if (progress)
        progress->begin(JobStage::transforming, reader.size().value_or(0));

    JobOutcome outcome = JobOutcome::success;
    const auto total = work.total();
    if (total && *total == 0) {
        outcome = finish_reading(reader);
    } else if (total && *total <= chunk) {
        auto buffer = ChunkBuffer::allocate(static_cast<std::size_t>(*total));
        if (!buffer)
            return JobOutcome::out_of_memory;
        outcome = run_in_order(work, *buffer, reader, output, progress);
    } else {
        std::vector<ChunkBuffer> buffers;
        for (std::size_t i = 0; i < std::max<std::size_t>(settings.ring_size, 2); ++i) {
            auto buffer = ChunkBuffer::allocate(chunk);
            if (!buffer)
                return JobOutcome::out_of_memory;
            buffers.push_back(std::move(*buffer));
        }
        outcome = ChunkRing(work, buffers, reader, output, progress).run();
    }
    if (outcome == JobOutcome::success)
        outcome = work.finish();
    if (outcome != JobOutcome::success)
        return outcome;
    if (progress)
        progress->enter(JobStage::syncing);
    return output.commit();
}

} // namespace

JobOutcome transform_stream(const PipelineSettings& settings, JobDirection direction, const JobSource& source,
    const JobOutput& output, ByteView password, CipherAlgorithm algorithm, JobProgress* progress) {
    try {
        return run_job(settings, direction, source, output, password, algorithm, progress);
    } catch (const std::bad_alloc&) {
        return JobOutcome::out_of_memory;
    }
}

JobOutcome transform_stream(JobDirection direction, const JobSource& source, const JobOutput& output, ByteView password,
    CipherAlgorithm algorithm, JobProgress* progress) {
    return transform_stream(PipelineSettings {}, direction, source, output, password, algorithm, progress);
}

JobOutcome transform_file(JobDirection direction, std::string_view source_path, std::string_view output_path,
    ByteView password, CipherAlgorithm algorithm, JobProgress* progress) {
    return transform_stream(
        direction, JobSource { source_path }, JobOutput { output_path }, password, algorithm, progress);
}

} // namespace vaultrix
