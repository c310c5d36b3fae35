// Links at a job's output: a link at the output's place stays and its target gets the output, a
// source that is its own output through a link is refused, and in a sticky shared folder a link
// is followed only as the kernel's protected-symlinks rule would.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

TEST_F(FileSafety, ALinkAtTheOutputStaysAndItsTargetGetsTheOutput) {
    fs::create_directories(root / "elsewhere" / "deeper");
    const auto source = root / "source";
    const auto data = sample_data(3000);
    write_bytes(source, data);
    const auto output = output_for(source);
    const struct {
        const char* name;
        std::function<fs::path()> make_link; // gives the file the link leads to
    } cases[] = {
        { "absolute link",
            [&] {
                write_bytes(root / "elsewhere" / "real", bytes_of("old"));
                fs::create_symlink(root / "elsewhere" / "real", output);
                return root / "elsewhere" / "real";
            } },
        { "relative link through another link",
            [&] {
                write_bytes(root / "elsewhere" / "deeper" / "real", bytes_of("old"));
                fs::create_symlink("deeper/real", root / "elsewhere" / "hop");
                fs::create_symlink("elsewhere/hop", output);
                return root / "elsewhere" / "deeper" / "real";
            } },
        { "dangling link",
            [&] {
                fs::create_symlink("elsewhere/new", output);
                return root / "elsewhere" / "new";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "elsewhere");
        fs::create_directories(root / "elsewhere" / "deeper");
        fs::remove(output);
        const auto target = c.make_link();
        ASSERT_EQ(transform_file(encrypt, source.string(), output.string(), password, rc4), JobOutcome::success);
        EXPECT_TRUE(fs::is_symlink(output));
        EXPECT_EQ(read_bytes(target), encrypt_data(data, password, rc4));
    }
    fs::remove(output);
    fs::create_symlink("loop", root / "loop");
    fs::create_symlink("loop", output);
    EXPECT_EQ(transform_file(encrypt, source.string(), output.string(), password, rc4), JobOutcome::output_link_loop);
}

TEST_F(FileSafety, ASourceThatIsItsOwnOutputIsRefused) {
    const auto kept = sample_data(3000);
    const struct {
        const char* name;
        std::function<fs::path()> make_source; // the output is output_for(source)
    } cases[] = {
        { "symbolic link to the output",
            [&] {
                fs::create_symlink("加密过的a", root / "a");
                return root / "a";
            } },
        { "hard link to the output",
            [&] {
                fs::create_hard_link(root / "加密过的a", root / "a");
                return root / "a";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / "a");
        write_bytes(root / "加密过的a", kept);
        const auto source = c.make_source();
        for (const CipherAlgorithm algorithm : { des, rc4 }) {
            EXPECT_EQ(transform_file(encrypt, source.string(), output_for(source).string(), password, algorithm),
                JobOutcome::source_is_output);
        }
        EXPECT_EQ(read_bytes(root / "加密过的a"), kept);
    }
    // Also as an output descriptor.
    const int fd = ::open((root / "加密过的a").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(
        transform_stream(encrypt, std::string_view((root / "a").native()), OutputDescriptor { fd }, password, rc4),
        JobOutcome::source_is_output);
    ::close(fd);
    EXPECT_EQ(read_bytes(root / "加密过的a"), kept);
}

// The kernel's protected-symlinks rule, applied by the job itself as it follows links: in a
// sticky, world-writable folder (/tmp) only this process's user's links, or the folder owner's,
// are followed. The links are given another user's ownership with lchown, so root is needed.
TEST_F(FileSafety, ALinkInAStickySharedFolderIsFollowedOnlyAsTheKernelWould) {
    if (!is_root()) {
        GTEST_SKIP() << "a link of another user needs root";
    }
    const auto source = root / "source";
    const auto data = sample_data(20000);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    const auto victim = root / "victim";
    const struct {
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    } cases[] = {
        { 01777, 0, other_user, false }, // /tmp: a link another user planted
        { 01777, 0, 0, true }, // our own link
        { 01777, other_user, other_user, true }, // the folder owner's link
        { 00777, 0, other_user, true }, // not sticky
        { 01775, 0, other_user, true }, // sticky, but only its owner and group write there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "folder " << std::oct << c.folder_mode << std::dec << " of "
                                          << c.folder_owner << ", link of " << c.link_owner);
        const auto shared = root / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        write_bytes(victim, bytes_of("victim"));
        const auto output = shared / "out";
        fs::create_symlink(victim, output);
        ASSERT_EQ(::lchown(output.c_str(), c.link_owner, c.link_owner), 0);
        const auto outcome = transform_file(encrypt, source.string(), output.string(), password, rc4);
        EXPECT_EQ(outcome, c.followed ? JobOutcome::success : JobOutcome::output_link_refused);
        EXPECT_EQ(read_bytes(victim), c.followed ? complete : bytes_of("victim"));
        EXPECT_TRUE(fs::is_symlink(output));
        EXPECT_EQ(folder_entries(shared), std::vector<std::string> { "out" });
    }
}

} // namespace
} // namespace vaultrix::file_safety_testing
