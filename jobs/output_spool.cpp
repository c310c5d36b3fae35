#include "jobs/output_spool.h"

#include "platform/process.h"

#include <algorithm>
#include <cstring>

namespace vaultrix {
namespace {

constexpr std::size_t piece_size = std::size_t { 4 } << 20;
constexpr std::size_t copy_piece = std::size_t { 1 } << 20;

struct OpenedFile {
    JobOutcome outcome = JobOutcome::success;
    FileDescriptor file;
};

OpenedFile open_spool() {
    int fd = -1;
    const int error = open_spool_file(fd);
    FileDescriptor file(fd);
    if (error == 0) {
        return { JobOutcome::success, std::move(file) };
    }
    // The output is a stream, not a file in a folder: a missing or closed $TMPDIR is the
    // spool's fault, not the output folder's.
    const auto failure = output_failure(error);
    const bool folder_fault = failure == JobOutcome::output_folder_missing || failure == JobOutcome::output_not_writable
        || failure == JobOutcome::output_link_loop;
    return { folder_fault ? JobOutcome::spool_unusable : failure, {} };
}

} // namespace

OutputSpool::OutputSpool(OutputDevice& device, std::size_t memory_limit)
    : device_(&device)
    , memory_limit_(memory_limit) { }

JobOutcome OutputSpool::write(ByteView data) {
    if (!file_.valid() && size_ + data.size() > memory_limit_) {
        if (const auto spilled = spill(); spilled != JobOutcome::success) {
            return spilled;
        }
    }
    if (file_.valid()) {
        const int error = device_->write(file_.get(), data);
        if (error != 0) {
            return output_failure(error);
        }
        size_ += data.size();
        return JobOutcome::success;
    }
    while (!data.empty()) {
        const auto used = static_cast<std::size_t>(size_ % piece_size);
        if (used == 0 && size_ / piece_size == pieces_.size()) {
            MappedPages piece(piece_size);
            if (piece.bytes() == nullptr) {
                return JobOutcome::out_of_memory;
            }
            pieces_.push_back(std::move(piece));
        }
        const auto taken = std::min(data.size(), piece_size - used);
        std::memcpy(pieces_.back().bytes() + used, data.data(), taken);
        data = data.subspan(taken);
        size_ += taken;
    }
    return JobOutcome::success;
}

JobOutcome OutputSpool::write_at(std::uint64_t offset, ByteView data) {
    if (file_.valid()) {
        const int error = device_->write_at(file_.get(), data, offset);
        return error == 0 ? JobOutcome::success : output_failure(error);
    }
    while (!data.empty()) {
        const auto piece = static_cast<std::size_t>(offset / piece_size);
        const auto at = static_cast<std::size_t>(offset % piece_size);
        const auto taken = std::min(data.size(), piece_size - at);
        std::memcpy(pieces_[piece].bytes() + at, data.data(), taken);
        data = data.subspan(taken);
        offset += taken;
    }
    return JobOutcome::success;
}

ByteView OutputSpool::piece(std::size_t index) const {
    const auto length = std::min<std::uint64_t>(piece_size, size_ - index * std::uint64_t { piece_size });
    return { pieces_[index].bytes(), static_cast<std::size_t>(length) };
}

// Moves what memory holds to a new spool file and frees it.
JobOutcome OutputSpool::spill() {
    auto opened = open_spool();
    if (opened.outcome != JobOutcome::success) {
        return opened.outcome;
    }
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (const int error = device_->write(opened.file.get(), piece(i)); error != 0) {
            return output_failure(error);
        }
    }
    pieces_.clear();
    file_ = std::move(opened.file);
    return JobOutcome::success;
}

JobOutcome OutputSpool::copy_to(int fd) const {
    if (file_.valid()) {
        return copy_file_to(fd);
    }
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (const int error = device_->write_pages(fd, piece(i)); error != 0) {
            return output_failure(error);
        }
    }
    return JobOutcome::success;
}

JobOutcome OutputSpool::copy_file_to(int fd) const {
    std::vector<std::uint8_t> buffer(copy_piece);
    for (std::uint64_t offset = 0;;) {
        const auto got = read_up_to(file_.get(), buffer, offset);
        if (got < 0) {
            return JobOutcome::write_failed;
        }
        if (got == 0) {
            return JobOutcome::success;
        }
        if (const int error = device_->write(fd, ByteView(buffer).first(static_cast<std::size_t>(got))); error != 0) {
            return output_failure(error);
        }
        offset += static_cast<std::uint64_t>(got);
    }
}

} // namespace vaultrix
