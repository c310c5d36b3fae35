#include "jobs/job_source.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <cerrno>

namespace vaultrix {
namespace {

JobOutcome open_failure(int error) {
    if (error == EISDIR) {
        return JobOutcome::source_not_a_file;
    }
    return error_kind(error) == ErrorKind::too_many_open_files ? JobOutcome::too_many_open_files
                                                               : JobOutcome::source_unreadable;
}

} // namespace

JobSourceReader::Opened JobSourceReader::open_path(std::string_view path) {
    Opened opened;
    const auto name = system_path(path);
    if (!name) {
        return { JobOutcome::path_has_nul, {} };
    }
    if (name->empty()) {
        return { JobOutcome::source_unreadable, {} };
    }
    // The open never waits on a FIFO without a writer.
    FileDescriptor file;
    if (const int error = open_for_reading(*name, file); error != 0) {
        return { open_failure(error), {} };
    }
    auto& reader = opened.reader;
    const auto status = status_of_descriptor(file.get());
    if (!status) {
        return { JobOutcome::source_unreadable, {} };
    }
    reader.status_ = *status;
    if (status->kind != FileKind::regular) {
        return { JobOutcome::source_not_a_file, {} };
    }
    reader.size_ = status->size;
    expect_sequential_reads(file.get());
    reader.fd_ = file.get();
    reader.owned_ = std::move(file);
    return opened;
}

JobSourceReader::Opened JobSourceReader::from_descriptor(int fd) {
    Opened opened;
    auto& reader = opened.reader;
    const auto status = fd >= 0 ? status_of_descriptor(fd) : std::nullopt;
    if (!status) {
        return { JobOutcome::source_unreadable, {} };
    }
    reader.status_ = *status;
    if (status->kind == FileKind::folder || status->kind == FileKind::block_device) {
        return { JobOutcome::source_not_a_file, {} };
    }
    if (status->kind == FileKind::regular) {
        reader.size_ = status->size;
    }
    if (status->kind == FileKind::fifo) {
        widen_pipe(fd); // its writer then hands over more at a time
    }
    reader.fd_ = fd;
    return opened;
}

JobSourceReader::Piece JobSourceReader::read_next(std::span<std::uint8_t> buffer) {
    if (size_) {
        buffer = buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), *size_ - offset_)));
    }
    const auto got = read_up_to(fd_, buffer, size_ ? std::optional(offset_) : std::nullopt);
    if (got < 0) {
        return { JobOutcome::source_unreadable, 0 };
    }
    const auto bytes = static_cast<std::size_t>(got);
    offset_ += bytes;
    if (size_ && bytes < buffer.size()) {
        return { JobOutcome::source_changed, bytes };
    }
    return { JobOutcome::success, bytes };
}

bool JobSourceReader::peek(std::span<std::uint8_t> buffer) const {
    return size_ && read_up_to(fd_, buffer, std::uint64_t { 0 }) == static_cast<std::int64_t>(buffer.size());
}

JobOutcome JobSourceReader::check_unchanged() {
    if (!size_) {
        return JobOutcome::success;
    }
    // One more byte would mean the file grew.
    std::uint8_t probe = 0;
    const auto extra = read_up_to(fd_, { &probe, 1 }, offset_);
    if (extra != 0) {
        return extra > 0 ? JobOutcome::source_changed : JobOutcome::source_unreadable;
    }
    const auto now = status_of_descriptor(fd_);
    if (!now) {
        return JobOutcome::source_unreadable;
    }
    // The change time too: a file rewritten in place can be given its old modification time
    // back (touch -d), but not its old change time.
    if (now->size != status_.size || now->modified_ns != status_.modified_ns || now->changed_ns != status_.changed_ns
        || now->identity != status_.identity) {
        return JobOutcome::source_changed;
    }
    return JobOutcome::success;
}

} // namespace vaultrix
