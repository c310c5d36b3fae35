// Each failure the command line reports names its own reason, not a neighbour's: a descriptor
// named by -o that is not open ("writing the output file failed" before), and a loop of links at
// the output ("exists (--force replaces it)", then with -f "cannot be written there"), which is
// found before the password is asked for.
#include "cli_child.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::write_text;

class TrueReasons : public ::testing::Test {
protected:
    void SetUp() override {
        auto pattern = (fs::temp_directory_path() / "vaultrix-reasons-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "work");
        write_text(root / "work" / "plain", "plain text\n");
        write_text(root / "pw", "pw\n");
    }
    void TearDown() override { fs::remove_all(root); }

    cli_test::ChildResult cli(std::vector<std::string> arguments) const {
        cli_test::ChildSetup setup;
        setup.folder = root / "work";
        setup.arguments = std::move(arguments);
        return cli_test::run_cli(std::move(setup));
    }

    fs::path root;
};

TEST_F(TrueReasons, ADescriptorThatIsNotOpenIsSaidToBeSo) {
    const auto result = cli({ "encrypt", "--password-file", (root / "pw").string(), "-o", "/dev/fd/9", "plain" });
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("plain: not encrypted: the output names a descriptor that is not open for writing"),
        std::string::npos)
        << result.err;
}

// Without a password source or a terminal a call that got to the password would say so.
TEST_F(TrueReasons, ALoopOfLinksAtTheOutputIsSaidToBeSoBeforeThePassword) {
    fs::create_symlink("b", root / "work" / "a");
    fs::create_symlink("a", root / "work" / "b");
    for (const bool force : { false, true }) {
        SCOPED_TRACE(force ? "with -f" : "without -f");
        std::vector<std::string> arguments { "encrypt", "-o", "a", "plain" };
        if (force) {
            arguments.insert(arguments.begin() + 1, "-f");
        }
        const auto result = cli(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "plain: not encrypted: the output's path holds a loop of symbolic links\n");
    }
}

} // namespace
} // namespace vaultrix
