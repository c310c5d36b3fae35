/*
 * Holds a block of zero-filled pages taken straight from VirtualAlloc until destruction; a failed
 * allocation throws nothing and sets neither member.
 */
#include "platform/pages.h"

#include <windows.h>

namespace vaultrix {

MappedPages::MappedPages(std::size_t size) {
    if (void* bytes = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        bytes_ = static_cast<std::uint8_t*>(bytes);
        size_ = size;
    }
}

MappedPages::~MappedPages() {
    if (bytes_ != nullptr) {
        ::VirtualFree(bytes_, 0, MEM_RELEASE);
    }
}

} // namespace vaultrix
