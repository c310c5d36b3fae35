// Storage for key material that wipes itself: every buffer its allocator gives back is zeroed
// first, when it goes, when it grows into a larger one, when a move assignment drops the old
// one, so no return path, early or late, can leave a copy in freed memory (KeePassXC scrubs its
// allocations the same way, in its Alloc.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace vaultrix {

// Zeros `size` bytes at `data` by volatile stores, which the compiler keeps.
inline void zero_secret_memory(void* data, std::size_t size) noexcept {
    auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

// std::allocator's storage, zeroed before it is freed.
template <typename T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept { }

    T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
    void deallocate(T* pointer, std::size_t count) noexcept {
        zero_secret_memory(pointer, count * sizeof(T));
        ::operator delete(pointer);
    }
    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// Bytes of key material (a password in the cipher's code page, the key it becomes).
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::span<const std::uint8_t> bytes)
        : bytes_(bytes.begin(), bytes.end()) { }

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    operator std::span<const std::uint8_t>() const { return { bytes_.data(), bytes_.size() }; }
    operator std::span<std::uint8_t>() { return { bytes_.data(), bytes_.size() }; }

    void append(std::span<const std::uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    // Room for `count` more bytes at the end, which the caller fills through data(); then
    // shrink_to the bytes filled.
    std::uint8_t* extend(std::size_t count) {
        bytes_.resize(bytes_.size() + count);
        return bytes_.data() + bytes_.size() - count;
    }
    void shrink_to(std::size_t size) { bytes_.resize(size); }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b) {
        return std::span<const std::uint8_t>(a).size() == b.size()
            && std::equal(a.bytes_.begin(), a.bytes_.end(), b.bytes_.begin());
    }
    friend bool operator==(const SecretBytes& a, const std::vector<std::uint8_t>& b) {
        return a.size() == b.size() && std::equal(a.bytes_.begin(), a.bytes_.end(), b.begin());
    }

private:
    std::vector<std::uint8_t, WipingAllocator<std::uint8_t>> bytes_;
};

} // namespace vaultrix
