// Key material never reaches freed memory: every block the program gives back is looked at as
// it goes (this program replaces operator delete), and none may hold a password's bytes, on the
// paths that end early too: a password code page 936 cannot hold, whose first part was already
// converted, and a password line dropped by a move assignment.
#include "cli/password_input.h"
#include "jobs/password_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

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
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

namespace vaultrix {
namespace {

// Watches for `mark` in freed memory while `work` runs.
bool leaves_in_freed_memory(const std::string& mark, const std::function<void()>& work) {
    seen_in_freed_memory = false;
    watched_size = mark.size();
    watched = mark.c_str();
    work();
    watched = nullptr;
    return seen_in_freed_memory.load();
}

TEST(SecretMemory, ACodePage936KeyLeavesNoCopyInFreedMemory) {
    const std::string mark = "SECRET-PASSWORD-MARK-0123456789";
    EXPECT_FALSE(leaves_in_freed_memory(mark, [&] {
        auto key = password_bytes(mark);
        ASSERT_TRUE(key.has_value());
    }));
}

// The early return: the part before the emoji is converted, then the whole is refused. The
// inputs are static, so that only the program's own copies can be found.
TEST(SecretMemory, APasswordCodePage936CannotHoldLeavesNoConvertedPart) {
    static const char password[] = "SECRET-PASSWORD-MARK-0123456789\xF0\x9F\x98\x80";
    const std::string mark = "SECRET-PASSWORD-MARK-0123456789";
    EXPECT_FALSE(leaves_in_freed_memory(mark, [&] { EXPECT_EQ(password_bytes(password), std::nullopt); }));
}

TEST(SecretMemory, APasswordLineDroppedByAMoveLeavesNoCopy) {
    static const char input[] = "SECRET-LINE-MARK-0123456789\n";
    const std::string mark = "SECRET-LINE-MARK-0123456789";
    EXPECT_FALSE(leaves_in_freed_memory(mark, [&] {
        std::size_t next = 0;
        auto line = cli::read_password_line([&](char& byte) {
            if (input[next] == 0) {
                return 0;
            }
            byte = input[next++];
            return 1;
        });
        ASSERT_TRUE(std::holds_alternative<cli::SecretLine>(line));
        auto& held = std::get<cli::SecretLine>(line);
        held = cli::SecretLine(); // the filled buffer goes
        line = cli::LineProblem::no_input; // and so does the empty one
    }));
}

} // namespace
} // namespace vaultrix
