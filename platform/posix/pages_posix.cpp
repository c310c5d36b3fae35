#include "platform/pages.h"

#include <sys/mman.h>

namespace vaultrix {

MappedPages::MappedPages(std::size_t size) {
    void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (bytes != MAP_FAILED) {
        bytes_ = static_cast<std::uint8_t*>(bytes);
        size_ = size;
    }
}

MappedPages::~MappedPages() {
    if (bytes_ != nullptr) {
        ::munmap(bytes_, size_);
    }
}

} // namespace vaultrix
