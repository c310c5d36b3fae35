#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vaultrix {
namespace {

// Transparent huge pages fault in and unmap in a few steps instead of hundreds, where the
// system gives them to those who ask (enabled = madvise); they must be aligned to their size.
constexpr std::uintptr_t huge_page = std::uintptr_t { 2 } << 20;

} // namespace

MappedPages::MappedPages(std::size_t size) {
    if (size < huge_page) {
        void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes != MAP_FAILED) {
            bytes_ = static_cast<std::uint8_t*>(bytes);
            size_ = size;
        }
        return;
    }
    // Mapped a huge page longer, then cut to an aligned start; the pages fault in as they are
    // first written, not all at once (that would hold up the caller for every page).
    const std::size_t mapped = size + huge_page;
    void* bytes = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    const auto aligned = (start + huge_page - 1) & ~(huge_page - 1);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto end = (aligned + size + page - 1) & ~(page - 1);
    if (aligned > start) {
        ::munmap(bytes, aligned - start);
    }
    if (const auto tail = start + mapped - end; tail > 0) {
        ::munmap(reinterpret_cast<void*>(end), tail);
    }
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    bytes_ = reinterpret_cast<std::uint8_t*>(aligned);
    size_ = size;
}

MappedPages::~MappedPages() {
    if (bytes_ != nullptr) {
        ::munmap(bytes_, size_);
    }
}

} // namespace vaultrix
