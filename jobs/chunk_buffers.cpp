#include "jobs/chunk_buffers.h"

#include "cipher/password_cipher.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace vaultrix {
namespace {

constexpr std::size_t buffer_alignment = 4096;

// Capacities are powers of two, from a page up, so that the buffer one file gave back fits the
// next file of about its size.
std::size_t capacity_for(std::size_t size) {
    return std::bit_ceil(std::max(size, buffer_alignment));
}

} // namespace

void ChunkBuffer::AlignedDelete::operator()(std::uint8_t* block) const {
    ::operator delete[](block, std::align_val_t { buffer_alignment });
}

std::optional<ChunkBuffer> ChunkBuffer::allocate(std::size_t capacity) {
    ChunkBuffer buffer;
    buffer.storage_.reset(static_cast<std::uint8_t*>(
        ::operator new[](std::max<std::size_t>(capacity, 1), std::align_val_t { buffer_alignment }, std::nothrow)));
    if (!buffer.storage_) {
        return std::nullopt;
    }
    buffer.capacity_ = capacity;
    return buffer;
}

ChunkBuffer& ChunkBuffer::operator=(ChunkBuffer&& other) noexcept {
    if (this != &other) {
        if (dirty_) {
            wipe();
        }
        storage_ = std::move(other.storage_);
        capacity_ = std::exchange(other.capacity_, 0);
        touched_ = std::exchange(other.touched_, 0);
        touched_before_ = std::exchange(other.touched_before_, 0);
        dirty_ = std::exchange(other.dirty_, false);
    }
    return *this;
}

ChunkBuffer::~ChunkBuffer() {
    if (dirty_) {
        wipe();
    }
}

std::span<std::uint8_t> ChunkBuffer::span(std::size_t size) {
    dirty_ = true;
    touched_before_ = touched_;
    touched_ = std::max(touched_, std::min(size, capacity_));
    return { storage_.get(), std::min(size, capacity_) };
}

void ChunkBuffer::written_up_to(std::size_t bytes) {
    touched_ = std::max(touched_before_, std::min(bytes, touched_));
}

void ChunkBuffer::wipe() {
    if (storage_) {
        wipe_secret({ storage_.get(), touched_ });
    }
    dirty_ = false;
}

std::optional<ChunkBuffer> ChunkBufferPool::take(std::size_t size) {
    const std::size_t capacity = capacity_for(size);
    {
        const std::lock_guard lock(mutex_);
        const auto fits = std::find_if(
            kept_.begin(), kept_.end(), [&](const ChunkBuffer& kept) { return kept.capacity() == capacity; });
        if (fits != kept_.end()) {
            ChunkBuffer buffer = std::move(*fits);
            kept_.erase(fits);
            kept_bytes_ -= capacity;
            return buffer;
        }
        ++allocations_;
    }
    return ChunkBuffer::allocate(capacity);
}

void ChunkBufferPool::give_back(ChunkBuffer buffer) {
    buffer.wipe();
    const std::lock_guard lock(mutex_);
    if (kept_bytes_ + buffer.capacity() > kept_limit_) {
        return; // freed, already wiped
    }
    try {
        kept_.push_back(std::move(buffer));
        kept_bytes_ += kept_.back().capacity();
    } catch (const std::bad_alloc&) {
        // No room to keep it: freed, already wiped.
    }
}

std::size_t ChunkBufferPool::allocations() const {
    const std::lock_guard lock(mutex_);
    return allocations_;
}

} // namespace vaultrix
