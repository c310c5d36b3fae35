// A text that holds a secret: a password box's contents on their way to a job.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace vaultrix::host {

// Zeros `size` bytes at `bytes` so that the compiler cannot drop the stores as dead: the barrier
// tells it the memory is read afterwards (what explicit_bzero does, on every system).
inline void wipe_bytes(char* bytes, std::size_t size) noexcept {
    std::memset(bytes, 0, size);
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

// UTF-8 bytes in one heap buffer, wiped when the text goes and whenever it grows, so no copy is
// left in freed memory or, as a short std::string would leave one, on the stack. Moves hand the
// buffer over; there are no copies.
class SecretText {
public:
    SecretText() = default;
    ~SecretText() { release(); }
    SecretText(SecretText&& other) noexcept
        : bytes_(std::move(other.bytes_))
        , size_(std::exchange(other.size_, 0))
        , capacity_(std::exchange(other.capacity_, 0)) { }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            release();
            bytes_ = std::move(other.bytes_);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string_view view() const { return { bytes_.get(), size_ }; }

    // Room for `capacity` bytes; what was held moves to the new buffer and the old one is wiped.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) {
            return;
        }
        auto grown = std::make_unique<char[]>(capacity);
        if (size_ != 0) {
            std::memcpy(grown.get(), bytes_.get(), size_);
        }
        release_buffer();
        bytes_ = std::move(grown);
        capacity_ = capacity;
    }
    void push_back(char byte) {
        if (size_ == capacity_) {
            reserve(capacity_ < 16 ? 16 : 2 * capacity_);
        }
        bytes_[size_++] = byte;
    }
    // Zeros every byte, keeping the buffer.
    void wipe() {
        if (capacity_ != 0) {
            wipe_bytes(bytes_.get(), capacity_);
        }
        size_ = 0;
    }

private:
    void release_buffer() {
        if (capacity_ != 0) {
            wipe_bytes(bytes_.get(), capacity_);
        }
        bytes_.reset();
    }
    void release() {
        release_buffer();
        size_ = 0;
        capacity_ = 0;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace vaultrix::host
