/*
 * Collects a job's output, in memory pieces at first and in a temporary file once the bound is
 * passed, then copies it out from the start. file_ decides the state: while it is invalid the
 * pieces hold everything, and once valid it stays so and the file does. Pieces fill either through
 * write, which copies, or through piece_room followed by append_in_place, which checks and counts
 * bytes that already lie there. write_at can then replace earlier bytes before copy_to.
 */
#include "jobs/output_spool.h"

#include "cipher/password_cipher.h"
#include "platform/process.h"

#include <algorithm>
#include <cstring>

namespace vaultrix {
namespace {

constexpr std::size_t copy_piece = std::size_t { 1 } << 20;

struct OpenedFile {
    JobOutcome outcome = JobOutcome::success;
    FileDescriptor file;
};

OpenedFile open_spool() {
    int fd = -1;
    const int error = open_spool_file(fd);
    // Owned before the error is looked at, so a descriptor is closed on the failing way out too.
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

// slot_count_ is declared before pieces_, so it is set when the array is sized. A limit of 10 with
// pieces of 4 gives 3 slots: the chunk at 8 starts within the limit and ends at 12, past it.
OutputSpool::OutputSpool(OutputDevice& device, std::size_t memory_limit, Filling filling, std::size_t piece_size)
    : device_(&device)
    , memory_limit_(memory_limit)
    , filling_(filling)
    , piece_size_(piece_size)
    // The chunk that takes the container past the bound starts within it, so it has a slot too.
    , slot_count_(memory_limit / piece_size + 1)
    , pieces_(new std::optional<MappedPages>[slot_count_]) { }

OutputSpool::~OutputSpool() {
    if (filling_ != Filling::in_place || sealed_) {
        return;
    }
    // Whole pieces are wiped, since the spool does not know how far one was filled before its
    // chunk was appended.
    for (std::size_t slot = 0; slot < slot_count_; ++slot) {
        if (pieces_[slot]) {
            wipe_secret({ pieces_[slot]->bytes(), piece_size_ });
        }
    }
}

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
        const auto index = static_cast<std::size_t>(size_ / piece_size_);
        const auto used = static_cast<std::size_t>(size_ % piece_size_);
        // A piece is taken only at its first byte; a nonzero `used` means an earlier round took
        // it. With pieces of 4 and size_ 3, two new bytes go to the end of piece 0 and the start
        // of piece 1.
        if (used == 0 && piece_room(index).empty()) {
            return JobOutcome::out_of_memory;
        }
        const auto taken = std::min(data.size(), piece_size_ - used);
        std::memcpy(pieces_[index]->bytes() + used, data.data(), taken);
        data = data.subspan(taken);
        size_ += taken;
    }
    return JobOutcome::success;
}

std::span<std::uint8_t> OutputSpool::piece_room(std::size_t slot) {
    auto& piece = pieces_[slot];
    if (!piece) {
        MappedPages pages(piece_size_);
        if (pages.bytes() == nullptr) {
            return {};
        }
        piece.emplace(std::move(pages));
    }
    return { piece->bytes(), piece_size_ };
}

JobOutcome OutputSpool::append_in_place(ByteView chunk) {
    const std::size_t slot = chunks_ % slot_count_;
    // With pieces of 4, three whole chunks give size_ 12 = 3 * 4. After a further chunk of 3 it is
    // 15, not 16, and the next chunk is refused.
    const bool whole_pieces_before = size_ == std::uint64_t { chunks_ } * piece_size_;
    if (!pieces_[slot] || chunk.data() != pieces_[slot]->bytes() || chunk.size() > piece_size_
        || !whole_pieces_before) {
        return JobOutcome::unexpected_error; // not the next piece: a fault of the caller's
    }
    // size_ does not count `chunk` yet, so spill leaves it out and the write below adds it once.
    if (!file_.valid() && size_ + chunk.size() > memory_limit_) {
        if (const auto spilled = spill(); spilled != JobOutcome::success) {
            return spilled;
        }
    }
    if (file_.valid()) {
        if (const int error = device_->write(file_.get(), chunk); error != 0) {
            return output_failure(error);
        }
    }
    size_ += chunk.size();
    ++chunks_;
    return JobOutcome::success;
}

// The range must lie within the bytes already appended: size_ is not raised, and no piece is taken
// here.
JobOutcome OutputSpool::write_at(std::uint64_t offset, ByteView data) {
    if (file_.valid()) {
        const int error = device_->write_at(file_.get(), data, offset);
        return error == 0 ? JobOutcome::success : output_failure(error);
    }
    while (!data.empty()) {
        const auto piece = static_cast<std::size_t>(offset / piece_size_);
        const auto at = static_cast<std::size_t>(offset % piece_size_);
        const auto taken = std::min(data.size(), piece_size_ - at);
        std::memcpy(pieces_[piece]->bytes() + at, data.data(), taken);
        data = data.subspan(taken);
        offset += taken;
    }
    return JobOutcome::success;
}

// Used only while the container is in memory, where piece and slot numbers agree because the
// chunks have not wrapped round. With size_ 10 and pieces of 4, piece 2 starts at 8 and has 2
// bytes.
ByteView OutputSpool::piece(std::size_t index) const {
    const std::uint64_t start = std::uint64_t { index } * piece_size_;
    const auto length = size_ > start ? std::min<std::uint64_t>(piece_size_, size_ - start) : 0;
    return { pieces_[index]->bytes(), static_cast<std::size_t>(length) };
}

// Moves what memory holds to a new spool file. Copied pieces are freed; pieces filled in place
// stay, for the chunks still to come.
JobOutcome OutputSpool::spill() {
    // The file stays local until every piece is written, so after a failure it closes and the
    // spool still holds everything in memory.
    auto opened = open_spool();
    if (opened.outcome != JobOutcome::success) {
        return opened.outcome;
    }
    const auto pieces = static_cast<std::size_t>((size_ + piece_size_ - 1) / piece_size_);
    for (std::size_t i = 0; i < pieces; ++i) {
        if (const int error = device_->write(opened.file.get(), piece(i)); error != 0) {
            return output_failure(error);
        }
    }
    if (filling_ == Filling::copied) {
        for (std::size_t slot = 0; slot < slot_count_; ++slot) {
            pieces_[slot].reset();
        }
    }
    file_ = std::move(opened.file);
    return JobOutcome::success;
}

JobOutcome OutputSpool::copy_to(int fd) const {
    if (file_.valid()) {
        return copy_file_to(fd);
    }
    const auto pieces = static_cast<std::size_t>((size_ + piece_size_ - 1) / piece_size_);
    for (std::size_t i = 0; i < pieces; ++i) {
        if (const int error = device_->write_pages(fd, piece(i)); error != 0) {
            return output_failure(error);
        }
    }
    return JobOutcome::success;
}

JobOutcome OutputSpool::copy_file_to(int fd) const {
    std::vector<std::uint8_t> buffer(copy_piece);
    for (std::uint64_t offset = 0;;) {
        // Reading by offset starts the copy at the first byte, wherever the writes left the file's
        // own position.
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
