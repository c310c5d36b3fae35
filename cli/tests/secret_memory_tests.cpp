// Key material never reaches freed memory: every block the program gives back is looked at as
// it goes (test_support/freed_memory_watch.h), and none may hold a password's bytes, on the
// paths that end early too: a password code page 936 cannot hold, whose first part was already
// converted, and a password line dropped by a move assignment; nor the RC4 key state.
#include "cipher/rc4_stream.h"
#include "cli/password_input.h"
#include "jobs/password_bytes.h"
#include "test_support/freed_memory_watch.h"

#include <gtest/gtest.h>

#include <string>

namespace vaultrix {
namespace {

using test_support::leaves_in_freed_memory;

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

// The RC4 key state (the permutation the password schedules) is wiped before its memory goes.
TEST(SecretMemory, AnRc4KeyStateLeavesNoCopyInFreedMemory) {
    static const char password[] = "SECRET-RC4-PASSWORD";
    const ByteView key(reinterpret_cast<const std::uint8_t*>(password), sizeof password - 1);
    const Rc4State scheduled = rc4_schedule(key);
    const std::string mark(reinterpret_cast<const char*>(scheduled.s.data()), 64);
    EXPECT_FALSE(leaves_in_freed_memory(mark, [&] { const Rc4Cipher cipher(key); }));
}

} // namespace
} // namespace vaultrix
