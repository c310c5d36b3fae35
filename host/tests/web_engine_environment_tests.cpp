// What the window program leaves in the environment for the web engine: its accessibility on
// unless the user set it otherwise, and the user's own Chromium flags kept, the quiet log level
// after them.
#include "host/web_engine_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vaultrix {
namespace {

void set_or_unset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

std::string value_of(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(WebEngineEnvironment, TurnsAccessibilityOnAndKeepsTheUsersFlags) {
    const struct {
        std::optional<std::string> accessibility;
        std::optional<std::string> flags;
        std::string expected_accessibility;
        std::string expected_flags;
    } cases[] = {
        { std::nullopt, std::nullopt, "1", "--log-level=3" },
        { "0", "--host-resolver-rules=\"MAP * ~NOTFOUND\"", "0",
            "--host-resolver-rules=\"MAP * ~NOTFOUND\" --log-level=3" },
        { "1", "", "1", "--log-level=3" },
    };
    ::unsetenv("VAULTRIX_WEB_LOG");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << "accessibility " << c.accessibility.value_or("(unset)") << ", flags " << c.flags.value_or("(unset)"));
        set_or_unset("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", c.accessibility);
        set_or_unset("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        host::prepare_web_engine_environment();
        EXPECT_EQ(value_of("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), c.expected_accessibility);
        EXPECT_EQ(value_of("QTWEBENGINE_CHROMIUM_FLAGS"), c.expected_flags);
    }
}

} // namespace
} // namespace vaultrix
