// Memory of whole pages mapped for one owner alone and given back to the system when it goes,
// never to the allocator: another process (a pipe's reader) may still hold such pages, handed to
// it uncopied, after their owner is done with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vaultrix {

class MappedPages {
public:
    // `size` bytes, zero, each page taken from the system when first written; empty (bytes()
    // null) when memory ran out.
    explicit MappedPages(std::size_t size);
    MappedPages(MappedPages&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr))
        , size_(std::exchange(other.size_, 0)) { }
    MappedPages& operator=(MappedPages&&) = delete;
    MappedPages(const MappedPages&) = delete;
    MappedPages& operator=(const MappedPages&) = delete;
    ~MappedPages();

    std::uint8_t* bytes() const { return bytes_; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vaultrix
