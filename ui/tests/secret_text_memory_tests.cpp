// A password box's text on its way to a job (SecretText) never reaches freed memory: not when it
// goes, not when it grows into a larger buffer, not when a move assignment drops what it held.
#include "host_interface/secret_text.h"
#include "test_support/freed_memory_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vaultrix {
namespace {

using test_support::leaves_in_freed_memory;

host::SecretText typed(const char* text) {
    host::SecretText secret;
    for (const char* byte = text; *byte != 0; ++byte) {
        secret.push_back(*byte);
    }
    return secret;
}

TEST(SecretTextMemory, NoWayOfGivingUpItsBufferLeavesACopy) {
    // Static, so that only SecretText's own copies can be found; over sixteen bytes, so it grows.
    static const char password[] = "SECRET-WINDOW-PASSWORD-0123456789";
    const std::string mark = "SECRET-WINDOW-PASSWORD";
    const struct {
        const char* name;
        std::function<void()> work;
    } cases[] = {
        { "grows, then goes", [] { const auto secret = typed(password); } },
        { "a move assignment drops it",
            [] {
                auto secret = typed(password);
                secret = host::SecretText();
            } },
        { "moved, then goes", [] { const host::SecretText moved(typed(password)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(leaves_in_freed_memory(mark, c.work));
    }
}

} // namespace
} // namespace vaultrix
