// The replaced allocation functions behind freed_memory_watch.h. Not part of the test_support
// library: only a program that lists this file gets them.
#include "test_support/freed_memory_watch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

namespace {

// The bytes being watched for, and whether a freed block held them.
std::atomic<const char*> watched { nullptr };
std::atomic<std::size_t> watched_size { 0 };
std::atomic<bool> seen_in_freed_memory { false };

void look_at_freed(void* block) {
    const char* mark = watched.load();
    if (block == nullptr || mark == nullptr) {
        return;
    }
    const std::size_t size = ::malloc_usable_size(block);
    const std::size_t length = watched_size.load();
    const auto* bytes = static_cast<const char*>(block);
    for (std::size_t i = 0; i + length <= size; ++i) {
        if (std::memcmp(bytes + i, mark, length) == 0) {
            seen_in_freed_memory = true;
            return;
        }
    }
}

} // namespace

void operator delete(void* block) noexcept {
    look_at_freed(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    look_at_freed(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    look_at_freed(block);
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    look_at_freed(block);
    std::free(block);
}
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}

namespace test_support {

bool leaves_in_freed_memory(const std::string& mark, const std::function<void()>& work) {
    seen_in_freed_memory = false;
    watched_size = mark.size();
    watched = mark.c_str();
    work();
    watched = nullptr;
    return seen_in_freed_memory.load();
}

} // namespace test_support
