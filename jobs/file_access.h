// The job's two file operations: reading a whole source file into one buffer laid out for the
// cipher, and replacing an output file whole or not at all. Failures are JobOutcome values.
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>

namespace vaultrix {

// A file's contents in one allocation, with room for a header before them and a tail after.
class FileBuffer {
public:
    // Where whole() starts: a page boundary, so a page-aligned part of it can go to the disk
    // without passing through the page cache (replace_file).
    static constexpr std::size_t alignment = 4096;

    FileBuffer() = default;
    // Room for `total` bytes (left uninitialised) with the contents' place at [front, front + size);
    // nullopt when the memory is not available. Needs front + size <= total.
    static std::optional<FileBuffer> allocate(std::size_t front, std::size_t size, std::size_t total);

    std::span<std::uint8_t> whole() { return { storage_.get(), total_ }; }
    std::span<std::uint8_t> contents() { return whole().subspan(front_, size_); }

private:
    struct AlignedDelete {
        std::align_val_t alignment;
        void operator()(std::uint8_t* block) const { ::operator delete[](block, alignment); }
    };
    std::unique_ptr<std::uint8_t[], AlignedDelete> storage_ { nullptr,
        AlignedDelete { std::align_val_t { alignment } } };
    std::size_t front_ = 0;
    std::size_t size_ = 0;
    std::size_t total_ = 0;
};

// How the source's contents sit in their buffer: alone at its start; at offset 4 of a DES
// container's room (length field in front, fill behind), ready for seal_des_container; or, for
// a DES container to open, 4 bytes before a page boundary, so that the plaintext
// open_des_container leaves at the container's offset 4 starts on a page.
enum class BufferLayout { plain, des_container, des_sealed };

struct SourceFile {
    JobOutcome outcome = JobOutcome::success;
    FileBuffer buffer; // holds the contents when outcome is success
};

// Reads the whole regular file at `path`, at most `max_size` bytes (larger files are
// source_too_large before anything is allocated). Never blocks: a FIFO, device, socket or
// folder is source_not_a_file. Loops until the size fstat gave has arrived; a file that
// shrinks or grows meanwhile is source_changed.
SourceFile read_source_file(
    std::string_view path, BufferLayout layout, std::size_t max_size, const ProgressReport& progress = {});

// Writes `data` to `path` whole or not at all: into a new file beside it (mode 0666 less the
// umask), flushed to the disk, closed and renamed over `path`. On failure the new file is
// removed and a file already at `path` keeps its contents. A large `data` that starts on a
// FileBuffer::alignment boundary goes to the disk directly, bypassing the page cache, where
// the file system allows it.
JobOutcome replace_file(std::string_view path, ByteView data, const ProgressReport& progress = {});

// Writes all of `data` to the open file `fd`, going on after short writes and interruptions.
// Reports JobStage::writing progress.
JobOutcome write_all(int fd, ByteView data, const ProgressReport& progress = {});

} // namespace vaultrix
