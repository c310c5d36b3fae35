// vaultrix-cli and another user's traps in a sticky, world-writable folder (/tmp): a FIFO at the
// -o name, which would receive the plaintext of a decrypt, and a link standing for a folder of
// the output's path. Both are refused, and found before the password is asked for. The other
// user is uid 65534 (nobody), whose files root makes with chown.
#include "cli_child.h"
#include "test_support/fifo_reader.h"
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using cli_test::run_cli;
using test_support::read_text;
using test_support::write_text;

constexpr uid_t other_user = 65534;

class SharedFolderOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another user's files need root";
        }
        auto pattern = (fs::temp_directory_path() / "vaultrix-shared-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "work");
        fs::create_directory(shared());
        ASSERT_EQ(::chmod(shared().c_str(), 01777), 0);
        write_text(root / "work" / "secret", "TOP SECRET PAYROLL\n");
        write_text(root / "pw", "pw\n");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path shared() const { return root / "shared"; }

    cli_test::ChildResult cli(std::vector<std::string> arguments) {
        cli_test::ChildSetup setup;
        setup.folder = root / "work";
        setup.arguments = std::move(arguments);
        return run_cli(std::move(setup));
    }

    fs::path root;
};

// No password source and no terminal: a call that got as far as the password would say so
// (exit 2). The refusal comes first, and the FIFO is never opened, so no reader is needed.
TEST_F(SharedFolderOutput, AnotherUsersFifoGetsNothingAndIsRefusedBeforeThePassword) {
    const auto fifo = shared() / "report.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0622), 0);
    ASSERT_EQ(::chown(fifo.c_str(), other_user, other_user), 0);
    const auto refused = cli({ "encrypt", "--algorithm", "rc4", "-o", fifo.string(), "secret" });
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("secret: not encrypted: the output is a FIFO or device that another user made in a "
                               "shared folder (such as /tmp); nothing is written into it"),
        std::string::npos)
        << refused.err;

    // With the password given the job itself refuses it all the same, with a reader waiting.
    test_support::FifoReader reader(fifo);
    const auto with_password = cli({ "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-f",
        "-o", fifo.string(), "secret" });
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_EQ(reader.take(), "");
    EXPECT_EQ(with_password.status, 1);
}

TEST_F(SharedFolderOutput, OurOwnFifoThereIsWrittenInto) {
    const auto fifo = shared() / "mine";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test_support::FifoReader reader(fifo);
    const auto written = cli(
        { "encrypt", "--algorithm", "rc4", "--password-file", (root / "pw").string(), "-o", fifo.string(), "secret" });
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(reader.take().size(), std::string("TOP SECRET PAYROLL\n").size());
}

TEST_F(SharedFolderOutput, AnotherUsersLinkForAFolderIsNotFollowed) {
    const auto victim = root / "private";
    fs::create_directory(victim);
    write_text(victim / "victim", "victim data\n");
    const auto link = shared() / "dl";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), other_user, other_user), 0);
    for (const auto& options : { std::vector<std::string> { "-o", (link / "victim").string() },
             std::vector<std::string> { "--output-folder", link.string() } }) {
        auto arguments = std::vector<std::string> { "encrypt", "-f" };
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("secret");
        const auto refused = cli(arguments);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find("the output is a link that another user made in a shared folder"), std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(read_text(victim / "victim"), "victim data\n");
}

} // namespace
} // namespace vaultrix
