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
#include <memory>
#include <optional>
#include <span>

namespace vaultrix {

class OutputSpool {
public:
    static constexpr std::size_t default_piece_size = std::size_t { 4 } << 20;

    // How the bytes come in: copied by write, or made right in the spool's pieces (piece_room,
    // append_in_place) by a ring that reads and ciphers its chunks there, one chunk a piece.
    enum class Filling { copied, in_place };

    // Up to `memory_limit` bytes stay in memory, in pieces of `piece_size` bytes. Writes to the
    // spool's file, and the copy to the stream, go through `device`.
    OutputSpool(OutputDevice& device, std::size_t memory_limit, Filling filling = Filling::copied,
        std::size_t piece_size = default_piece_size);
    // Pieces filled in place are wiped first unless sealed: they may hold plaintext that was
    // read but never ciphered.
    ~OutputSpool();
    OutputSpool(const OutputSpool&) = delete;
    OutputSpool& operator=(const OutputSpool&) = delete;

    // Appends `data`; past the memory bound everything so far moves to the file. Failures are
    // the output's (too many open files, a full disk); a $TMPDIR that is missing or takes no file
    // is write_failed.
    JobOutcome write(ByteView data);
    // Writes over bytes already appended, from `offset` (the container's first block).
    JobOutcome write_at(std::uint64_t offset, ByteView data);
    // Copies the whole spool, from its start, to `fd`.
    JobOutcome copy_to(int fd) const;

    // Filled in place: chunk k of the container lies in piece k % piece_slots(). Slots below
    // piece_slots() are free at the start; a slot is free again once its chunk was appended and
    // the spool has spilled (in memory the spool keeps it). That many slots always reach the
    // memory bound, so a container that stays in memory never waits for one.
    std::size_t piece_slots() const { return slot_count_; }
    // The piece of `slot`, piece_size bytes, taken from the system the first time; empty when
    // memory ran out. Asked from one thread at a time.
    std::span<std::uint8_t> piece_room(std::size_t slot);
    // Appends the next chunk, `chunk`: the start of its own piece, and a whole piece unless it is
    // the last. May be called from another thread than piece_room, for chunks of slots handed
    // out before.
    JobOutcome append_in_place(ByteView chunk);
    // Every byte in the pieces is ciphertext now: they need no wiping.
    void seal() { sealed_ = true; }

    // Whether the spool has gone to its file.
    bool spilled() const { return file_.valid(); }

private:
    JobOutcome spill();
    ByteView piece(std::size_t index) const; // the appended bytes of piece `index`
    JobOutcome copy_file_to(int fd) const;

    OutputDevice* device_;
    std::size_t memory_limit_;
    Filling filling_;
    std::size_t piece_size_;
    std::size_t slot_count_;
    // Pieces by slot, taken as they are first needed; a fixed array, so that a piece taken on one
    // thread never moves another that a second thread is using.
    std::unique_ptr<std::optional<MappedPages>[]> pieces_;
    std::uint64_t size_ = 0; // bytes appended
    std::size_t chunks_ = 0; // chunks appended in place
    bool sealed_ = false;
    FileDescriptor file_;
};

} // namespace vaultrix
