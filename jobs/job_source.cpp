#include "jobs/job_source.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace vaultrix {
namespace {

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

JobOutcome open_failure(int error) {
    switch (error) {
    case EISDIR:
        return JobOutcome::source_not_a_file;
    case EMFILE:
    case ENFILE:
        return JobOutcome::too_many_open_files;
    default:
        return JobOutcome::source_unreadable;
    }
}

} // namespace

JobSourceReader::Opened JobSourceReader::open_path(std::string_view path) {
    Opened opened;
    const auto name = system_path(path);
    if (!name)
        return { JobOutcome::path_has_nul, {} };
    if (name->empty())
        return { JobOutcome::source_unreadable, {} };
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer; reads of a
    // regular file ignore it.
    FileDescriptor file(::open(name->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.valid())
        return { open_failure(errno), {} };
    auto& reader = opened.reader;
    if (::fstat(file.get(), &reader.status_) != 0)
        return { JobOutcome::source_unreadable, {} };
    if (!S_ISREG(reader.status_.st_mode))
        return { JobOutcome::source_not_a_file, {} };
    reader.size_ = static_cast<std::uint64_t>(reader.status_.st_size);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL); // a larger read-ahead
    reader.fd_ = file.get();
    reader.owned_ = std::move(file);
    return opened;
}

JobSourceReader::Opened JobSourceReader::from_descriptor(int fd) {
    Opened opened;
    auto& reader = opened.reader;
    if (fd < 0 || ::fstat(fd, &reader.status_) != 0)
        return { JobOutcome::source_unreadable, {} };
    if (S_ISDIR(reader.status_.st_mode) || S_ISBLK(reader.status_.st_mode))
        return { JobOutcome::source_not_a_file, {} };
    if (S_ISREG(reader.status_.st_mode))
        reader.size_ = static_cast<std::uint64_t>(reader.status_.st_size);
    reader.fd_ = fd;
    return opened;
}

JobSourceReader::Piece JobSourceReader::read_next(std::span<std::uint8_t> buffer) {
    if (size_)
        buffer = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *size_ - offset_)));
    const auto got = read_up_to(fd_, buffer, size_ ? std::optional(offset_) : std::nullopt);
    if (got < 0)
        return { JobOutcome::source_unreadable, 0 };
    const auto bytes = static_cast<std::size_t>(got);
    offset_ += bytes;
    if (size_ && bytes < buffer.size())
        return { JobOutcome::source_changed, bytes };
    return { JobOutcome::success, bytes };
}

bool JobSourceReader::peek(std::span<std::uint8_t> buffer) const {
    return size_ && read_up_to(fd_, buffer, std::uint64_t { 0 }) == static_cast<std::int64_t>(buffer.size());
}

JobOutcome JobSourceReader::check_unchanged() {
    if (!size_)
        return JobOutcome::success;
    // One more byte would mean the file grew.
    std::uint8_t probe = 0;
    const auto extra = read_up_to(fd_, { &probe, 1 }, offset_);
    if (extra != 0)
        return extra > 0 ? JobOutcome::source_changed : JobOutcome::source_unreadable;
    struct stat now { };
    if (::fstat(fd_, &now) != 0)
        return JobOutcome::source_unreadable;
    // The change time too: a file rewritten in place can be given its old modification time
    // back (touch -d), but not its old change time.
    if (now.st_size != status_.st_size || !same_time(now.st_mtim, status_.st_mtim)
        || !same_time(now.st_ctim, status_.st_ctim) || now.st_ino != status_.st_ino || now.st_dev != status_.st_dev)
        return JobOutcome::source_changed;
    return JobOutcome::success;
}

} // namespace vaultrix
