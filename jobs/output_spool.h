// Where a job's output waits when it must reach a stream in another order than it is made: a
// DES container encrypted from a pipe has its first block (the plaintext's length) only at the
// end, and a pipe or terminal cannot be written out of order. The ciphered container is kept in
// memory up to a bound, so a small stream never touches the disk; beyond it the container goes
// on in an unnamed file in $TMPDIR (or /tmp), mode 0600. Once complete it is copied to the
// stream. The plaintext never touches the disk. Internal header.
#pragma once

#include "jobs/file_access.h"
#include "platform/pages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vaultrix {

class OutputSpool {
public:
    // Up to `memory_limit` bytes stay in memory. Writes to the spool's file, and the copy to
    // the stream, go through `device`.
    OutputSpool(OutputDevice& device, std::size_t memory_limit);

    // Appends `data`; past the memory bound everything so far moves to the file. Failures are
    // the output's (too many open files, a full disk); a $TMPDIR that is missing or takes no file
    // is write_failed.
    JobOutcome write(ByteView data);
    // Writes over bytes already appended, from `offset` (the container's first block).
    JobOutcome write_at(std::uint64_t offset, ByteView data);
    // Copies the whole spool, from its start, to `fd`.
    JobOutcome copy_to(int fd) const;

    // Whether the spool has gone to its file, for the tests.
    bool spilled() const { return file_.valid(); }

private:
    JobOutcome spill();
    ByteView piece(std::size_t index) const; // the bytes of memory piece `index`
    JobOutcome copy_file_to(int fd) const;

    OutputDevice* device_;
    std::size_t memory_limit_;
    std::vector<MappedPages> pieces_; // of piece_size bytes, the last filled in part
    std::uint64_t size_ = 0; // bytes appended
    FileDescriptor file_;
};

} // namespace vaultrix
