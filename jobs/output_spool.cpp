#include "jobs/output_spool.h"

#include "platform/process.h"

#include <vector>

namespace vaultrix {
namespace {

constexpr std::size_t copy_piece = std::size_t { 1 } << 20;

} // namespace

OutputSpool::Opened OutputSpool::open() {
    Opened opened;
    int fd = -1;
    const int error = open_spool_file(fd);
    opened.spool.file_ = FileDescriptor(fd);
    if (error == 0)
        return opened;
    // The output is a stream, not a file in a folder: a missing or closed $TMPDIR is a failed
    // write, not the output folder's fault.
    const auto failure = output_failure(error);
    const bool folder_fault = failure == JobOutcome::output_folder_missing || failure == JobOutcome::output_not_writable;
    return { folder_fault ? JobOutcome::write_failed : failure, {} };
}

JobOutcome OutputSpool::copy_to(int fd, OutputDevice& device) const {
    std::vector<std::uint8_t> piece(copy_piece);
    for (std::uint64_t offset = 0;;) {
        const auto got = read_up_to(file_.get(), piece, offset);
        if (got < 0)
            return JobOutcome::write_failed;
        if (got == 0)
            return JobOutcome::success;
        if (const int error = device.write(fd, ByteView(piece).first(static_cast<std::size_t>(got))); error != 0)
            return output_failure(error);
        offset += static_cast<std::uint64_t>(got);
    }
}

} // namespace vaultrix
