#include "jobs/output_spool.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

constexpr std::size_t copy_piece = std::size_t { 1 } << 20;

std::string spool_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

} // namespace

OutputSpool::Opened OutputSpool::open() {
    const auto folder = spool_folder();
    Opened opened;
    opened.spool.file_ = FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (opened.spool.file_.valid())
        return opened;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = folder + "/.vaultrix-spool-XXXXXX";
    opened.spool.file_ = FileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!opened.spool.file_.valid()) {
        // The output is a stream, not a file in a folder: a missing or closed $TMPDIR is a failed
        // write, not the output folder's fault.
        const auto failure = output_failure(errno);
        const bool folder_fault
            = failure == JobOutcome::output_folder_missing || failure == JobOutcome::output_not_writable;
        return { folder_fault ? JobOutcome::write_failed : failure, {} };
    }
    ::unlink(pattern.c_str());
    return opened;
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
