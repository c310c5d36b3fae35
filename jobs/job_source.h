// The source of a job, read piece by piece: a regular file of a size known before the first
// byte (read from its start, whatever the descriptor's offset), or a pipe read to its end.
#pragma once

#include "jobs/file_access.h"
#include "platform/file_status.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vaultrix {

class JobSourceReader {
public:
    struct Opened;
    // The regular file at `path`. Never blocks: a FIFO, device, socket or folder is
    // source_not_a_file.
    static Opened open_path(std::string_view path);
    // A descriptor the caller opened and keeps (it is not closed here): a regular file, or a
    // pipe, socket or terminal read as a stream of unknown size.
    static Opened from_descriptor(int fd);

    // The size of a regular file as it was at the start; nullopt for a stream.
    std::optional<std::uint64_t> size() const { return size_; }
    const FileStatus& status() const { return status_; }

    struct Piece {
        JobOutcome outcome = JobOutcome::success;
        std::size_t bytes = 0; // fewer than asked only at the end of the source
    };
    // The next bytes, as many as `buffer` holds or as are left. A regular file that ends before
    // its size is source_changed.
    Piece read_next(std::span<std::uint8_t> buffer);
    // The first `buffer.size()` bytes of a regular file, without moving on; false when they
    // cannot all be read.
    bool peek(std::span<std::uint8_t> buffer) const;
    // After the last piece: a regular file must still end at its size, with the same size,
    // modification time, change time and inode, or it changed while it was read.
    JobOutcome check_unchanged();

private:
    FileDescriptor owned_;
    int fd_ = -1;
    FileStatus status_;
    std::optional<std::uint64_t> size_;
    std::uint64_t offset_ = 0;
};

struct JobSourceReader::Opened {
    JobOutcome outcome = JobOutcome::success;
    JobSourceReader reader; // usable when outcome is success
};

} // namespace vaultrix
