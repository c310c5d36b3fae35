#include "jobs/chunk_work.h"

#include "jobs/content_check.h"
#include "jobs/worker_pool.h"

#include <algorithm>
#include <cstring>

namespace vaultrix {
namespace {

// A DES chunk is shared among the cores in parts of whole passes of the widest DES path, none
// smaller than this.
constexpr std::size_t smallest_des_part = std::size_t { 64 } << 10;

} // namespace

ChunkWork::ChunkWork(JobDirection direction, CipherAlgorithm algorithm, ByteView password, std::size_t chunk,
    std::optional<std::uint64_t> source_size)
    : encrypt_(direction == JobDirection::encrypt)
    , rc4_(selects_rc4(algorithm))
    , chunk_(chunk)
    , source_size_(source_size) {
    if (rc4_) {
        rc4_cipher_.emplace(password);
    } else {
        des_cipher_.emplace(password, encrypt_ ? DesDirection::encipher : DesDirection::decipher);
    }
    if (!rc4_ && encrypt_ && source_size) {
        total_ = des_container_size(static_cast<std::size_t>(*source_size)).value_or(0);
    } else {
        total_ = source_size;
    }
}

ChunkWork::~ChunkWork() {
    wipe_secret(first_block_);
    wipe_secret(carry_);
}

void ChunkWork::set_content_rules(ContentRules rules, JobFindings* findings) {
    rules_ = rules;
    findings_ = findings;
}

ChunkWork::Filled ChunkWork::fill(std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader) {
    const std::uint64_t start = std::uint64_t { index } * chunk_;
    Filled filled;
    if (!rc4_ && encrypt_ && !source_size_) {
        return fill_container_from_stream(index, buffer, reader);
    }
    if (!rc4_ && !encrypt_ && !source_size_) {
        return fill_container_for_decrypt(index, buffer, reader);
    }
    if (!rc4_ && encrypt_) {
        const std::uint64_t plain = *source_size_;
        const std::uint64_t end = std::min<std::uint64_t>(start + chunk_, *total_);
        const std::uint64_t from = std::max<std::uint64_t>(start, des_length_field_size);
        const std::uint64_t to = std::min<std::uint64_t>(end, des_length_field_size + plain);
        const auto offset = static_cast<std::size_t>(from - start);
        const auto wanted = static_cast<std::size_t>(to > from ? to - from : 0);
        const auto piece = reader.read_next(buffer.subspan(offset, wanted));
        if (piece.outcome != JobOutcome::success) {
            return { piece.outcome };
        }
        if (index == 0) {
            store_des_length_field(buffer.first<des_length_field_size>(), static_cast<std::size_t>(plain));
        }
        filled.length = static_cast<std::size_t>(end - start);
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(offset + wanted),
            buffer.begin() + static_cast<std::ptrdiff_t>(filled.length), std::uint8_t { 0 });
        filled.source_bytes = wanted;
        filled.last = end == *total_;
        return filled;
    }
    const auto piece = reader.read_next(buffer);
    if (piece.outcome != JobOutcome::success) {
        return { piece.outcome };
    }
    filled.length = piece.bytes;
    filled.source_bytes = piece.bytes;
    filled.last = total_ ? start + piece.bytes == *total_ : piece.bytes < buffer.size();
    read_ += piece.bytes;
    return filled;
}

// The container's bytes [index * chunk, (index + 1) * chunk) while the plaintext's length is
// not known: a short read ends the stream, and the chunk it ends is rounded up to whole blocks
// with zero fill. The plaintext is read to the chunk's start, where it lies in step with the
// pipe's own pages, which the system copies out of at full speed only into memory so placed;
// cipher moves it into place behind the 4 bytes that come before it (the length field, or the
// end of the chunk before), and carries what no longer fits into the next chunk.
ChunkWork::Filled ChunkWork::fill_container_from_stream(
    std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader) {
    const std::size_t before = index == 0 ? des_length_field_size : carried_;
    Filled filled;
    if (!stream_ended_) {
        const auto piece = reader.read_next(buffer);
        if (piece.outcome != JobOutcome::success) {
            return { piece.outcome };
        }
        read_ += piece.bytes;
        if (read_ > max_des_plaintext) {
            return { JobOutcome::des_source_too_large };
        }
        filled.source_bytes = piece.bytes;
        filled.plaintext = piece.bytes;
        stream_ended_ = piece.bytes < buffer.size();
        if (stream_ended_ && read_ == 0) {
            filled.last = true;
            return filled; // an empty stream gives an empty output
        }
    }
    const std::size_t bytes = before + filled.plaintext;
    if (!stream_ended_ || bytes > buffer.size()) {
        filled.length = buffer.size();
        carried_ = bytes - buffer.size();
        return filled;
    }
    filled.length = (bytes + des_block_size - 1) / des_block_size * des_block_size;
    filled.last = true;
    return filled;
}

// Puts a chunk filled from a stream in its place in the container (fill_container_from_stream):
// the bytes carried from the chunk before (for the first, the length field as far as it is
// known), the plaintext read behind them, the zero fill after it in the last chunk.
void ChunkWork::place_stream_chunk(std::span<std::uint8_t> data, const Filled& filled) {
    if (data.empty()) {
        return;
    }
    std::array<std::uint8_t, des_length_field_size> before {};
    std::size_t before_size = carry_size_;
    if (!placed_first_) {
        store_des_length_field(std::span(before), static_cast<std::size_t>(filled.plaintext));
        before_size = des_length_field_size;
    } else {
        before = carry_;
    }
    const std::size_t fits = std::min(filled.plaintext, data.size() - before_size);
    carry_size_ = filled.plaintext - fits;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(fits), carry_size_, carry_.begin());
    std::memmove(data.data() + before_size, data.data(), fits);
    std::copy_n(before.begin(), before_size, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(before_size + fits), data.end(), std::uint8_t { 0 });
    wipe_secret(before);
    if (!placed_first_ && !filled.last) {
        std::copy_n(data.begin(), des_block_size, first_block_.begin());
        first_block_late_ = true;
    }
    placed_first_ = true;
}

// A DES container read from a stream is held to the size its first block gives, as a file is:
// the stream may end neither before it (source_incomplete when it holds at least half, else
// not_decryptable) nor after it (not_decryptable at the first byte past the end, which is all
// that is read of what follows).
ChunkWork::Filled ChunkWork::fill_container_for_decrypt(
    std::size_t index, std::span<std::uint8_t> buffer, JobSourceReader& reader) {
    std::size_t at = 0;
    if (index == 0) {
        const auto piece = reader.read_next(buffer.first(des_block_size));
        if (piece.outcome != JobOutcome::success) {
            return { piece.outcome };
        }
        read_ = piece.bytes;
        if (piece.bytes == 0) {
            return { JobOutcome::success, 0, 0, true }; // an empty stream gives an empty output
        }
        if (piece.bytes < des_block_size) {
            return { JobOutcome::not_decryptable };
        }
        std::array<std::uint8_t, des_block_size> first {};
        std::copy_n(buffer.begin(), des_block_size, first.begin());
        des_cipher_->apply(first);
        const auto size = des_container_size_from_first_block(first);
        wipe_secret(first);
        if (!size) {
            return { JobOutcome::not_decryptable };
        }
        expected_total_ = *size;
        at = des_block_size;
    }
    // One byte more than the container has left shows a stream that goes on past its end.
    const std::uint64_t left = expected_total_ - read_;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - at, left + 1));
    const auto piece = reader.read_next(buffer.subspan(at, want));
    if (piece.outcome != JobOutcome::success) {
        return { piece.outcome };
    }
    read_ += piece.bytes;
    if (read_ > expected_total_) {
        return { JobOutcome::not_decryptable };
    }
    Filled filled;
    filled.length = at + piece.bytes;
    filled.source_bytes = filled.length;
    filled.last = piece.bytes < want;
    if (filled.last && read_ < expected_total_) {
        if (expected_total_ > 2 * read_) {
            return { JobOutcome::not_decryptable };
        }
        if (findings_ != nullptr) {
            findings_->bytes_held = read_;
            findings_->bytes_expected = expected_total_;
        }
        return { JobOutcome::source_incomplete };
    }
    return filled;
}

std::optional<std::array<std::uint8_t, des_block_size>> ChunkWork::late_first_block() {
    if (!first_block_late_) {
        return std::nullopt;
    }
    first_block_late_ = false;
    auto block = first_block_;
    wipe_secret(first_block_);
    store_des_length_field(std::span(block).first<des_length_field_size>(), static_cast<std::size_t>(read_));
    des_cipher_->apply(block);
    return block;
}

void ChunkWork::cipher(std::span<std::uint8_t> data, const Filled& filled) {
    if (!rc4_ && encrypt_ && !source_size_) {
        place_stream_chunk(data, filled);
    }
    if (rc4_) {
        rc4_cipher_->apply(data);
        return;
    }
    const std::size_t share = data.size() / core_count();
    const std::size_t part = std::max(
        smallest_des_part, (share + des_widest_pass_bytes - 1) / des_widest_pass_bytes * des_widest_pass_bytes);
    const std::size_t parts = (data.size() + part - 1) / part;
    run_on_all_cores(parts, [&](std::size_t i) {
        const std::size_t from = i * part;
        des_cipher_->apply(data.subspan(from, std::min(part, data.size() - from)));
    });
}

ChunkWork::Output ChunkWork::judge_first_chunk(std::span<const std::uint8_t> result) {
    const auto verdict = judge_content(result, rules_.describe);
    if (findings_ != nullptr) {
        findings_->content_type = verdict.description;
    }
    if (rules_.refuse_random && verdict.looks_random) {
        return { JobOutcome::content_looks_random, {} };
    }
    return { JobOutcome::success, result };
}

ChunkWork::Output ChunkWork::output(std::size_t index, std::span<const std::uint8_t> data) {
    if (rc4_ && !encrypt_ && index == 0 && (rules_.refuse_random || rules_.describe)) {
        return judge_first_chunk(data);
    }
    if (rc4_ || encrypt_) {
        return { JobOutcome::success, data };
    }
    const std::uint64_t start = std::uint64_t { index } * chunk_;
    if (index == 0) {
        if (data.empty()) {
            return { JobOutcome::success, {} }; // an empty stream
        }
        if (data.size() < des_block_size) {
            return { JobOutcome::not_decryptable, {} };
        }
        const auto first = data.first<des_block_size>();
        // A stream's size is not known: the only size the length field allows must be it.
        const auto container
            = total_ ? std::optional(static_cast<std::size_t>(*total_)) : des_container_size_from_first_block(first);
        const auto plain = container ? des_container_plaintext_size(first, *container) : std::nullopt;
        if (!plain) {
            return { JobOutcome::not_decryptable, {} };
        }
        plaintext_end_ = des_length_field_size + *plain;
        if (findings_ != nullptr) {
            findings_->plaintext_size = *plain;
        }
        if (rules_.hold_random) {
            const auto first_plaintext = data.subspan(des_length_field_size)
                                             .first(std::min<std::size_t>(*plain, data.size() - des_length_field_size));
            holding_ = judge_content(first_plaintext).looks_random;
        }
    }
    const std::uint64_t from = std::max<std::uint64_t>(start, des_length_field_size);
    const std::uint64_t to = std::min<std::uint64_t>(start + data.size(), plaintext_end_);
    if (to <= from) {
        return { JobOutcome::success, {} };
    }
    return { JobOutcome::success,
        data.subspan(static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - from)) };
}

JobOutcome ChunkWork::finish() const {
    if (!rc4_ && !encrypt_ && !total_ && read_ > 0 && read_ != expected_total_) {
        return JobOutcome::not_decryptable;
    }
    return JobOutcome::success;
}

} // namespace vaultrix
