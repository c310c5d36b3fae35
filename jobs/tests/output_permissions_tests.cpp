// The permissions and owners of a job's output: the source's permissions, never more than those
// of the file it replaces, and a replaced file's owner and group kept.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

TEST_F(FileSafety, OutputTakesTheSourcesPermissionsNeverMoreThanTheFileItReplaces) {
    const struct {
        mode_t source;
        int existing; // -1: no output yet
        mode_t umask;
        mode_t expected;
    } cases[] = {
        { 0600, -1, 022, 0600 }, // a secret stays a secret
        { 0644, -1, 022, 0644 }, { 0666, -1, 022, 0644 }, { 0755, -1, 077, 0700 }, { 0644, 0600, 022, 0600 },
        { 0600, 0644, 022, 0600 }, { 04755, -1, 0, 0755 }, // no set-user-id bit
    };
    const auto source = root / "source";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << std::oct << "source " << c.source << ", existing " << c.existing << ", umask " << c.umask);
        write_bytes(source, sample_data(5000));
        ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
        const auto output = output_for(source);
        fs::remove(output);
        if (c.existing >= 0) {
            write_bytes(output, bytes_of("old"));
            ASSERT_EQ(::chmod(output.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        // The new file is 0600 while it is written.
        HookedDevice device;
        mode_t while_written = 0;
        device.on_write = [&](int fd, std::size_t) {
            struct stat status { };
            ::fstat(fd, &status);
            while_written = status.st_mode & 07777;
        };
        PipelineSettings settings;
        settings.device = &device;
        const auto previous = ::umask(c.umask);
        const auto outcome = transform_stream(settings, encrypt, source.string(), output.string(), password, des);
        ::umask(previous);
        ASSERT_EQ(outcome, JobOutcome::success);
        EXPECT_EQ(while_written, 0600u);
        EXPECT_EQ(mode_of(output), c.expected);
    }
}

// A source without permission bits of its own (a pipe) gives what any new file gets: 0666 less
// the umask.
TEST_F(FileSafety, AnOutputFromAPipeStartsFrom0666) {
    for (const mode_t umask : { 0, 022, 077 }) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << umask);
        const auto output = root / "out";
        fs::remove(output);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        ASSERT_EQ(::write(pipe_ends[1], "piped", 5), 5);
        ::close(pipe_ends[1]);
        const auto previous = ::umask(umask);
        const auto outcome
            = transform_stream(encrypt, SourceDescriptor { pipe_ends[0] }, output.string(), password, rc4);
        ::umask(previous);
        ::close(pipe_ends[0]);
        ASSERT_EQ(outcome, JobOutcome::success);
        EXPECT_EQ(mode_of(output), 0666u & ~umask);
    }
}

// Root replacing another user's file (through her link, say) leaves it hers, group and all; a
// new output is the creator's.
TEST_F(FileSafety, AReplacedFileKeepsItsOwnerAndGroup) {
    if (!is_root()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const auto source = root / "source";
    const auto data = sample_data(30000);
    write_bytes(source, data);
    ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
    const auto owner_of = [](const fs::path& path) {
        struct stat status { };
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return std::pair { status.st_uid, status.st_gid };
    };
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named temporary file");
        const auto theirs = root / "theirs";
        write_bytes(theirs, bytes_of("old"));
        ASSERT_EQ(::chmod(theirs.c_str(), 0640), 0);
        ASSERT_EQ(::chown(theirs.c_str(), other_user, other_user), 0);
        const auto link = root / "link";
        fs::remove(link);
        fs::create_symlink(theirs, link);
        const auto fresh = root / "fresh";
        fs::remove(fresh);
        PipelineSettings settings;
        settings.unnamed_output = unnamed;
        const auto previous = ::umask(022);
        EXPECT_EQ(transform_with_rules(settings, source, link, true, false), JobOutcome::success);
        EXPECT_EQ(transform_with_rules(settings, source, fresh, true, false), JobOutcome::success);
        ::umask(previous);
        EXPECT_EQ(read_bytes(theirs), encrypt_data(data, password, rc4));
        EXPECT_EQ(owner_of(theirs), (std::pair { other_user, static_cast<gid_t>(other_user) }));
        EXPECT_EQ(mode_of(theirs), 0640u);
        EXPECT_EQ(owner_of(fresh), (std::pair { ::geteuid(), ::getegid() }));
    }
}

} // namespace
} // namespace vaultrix::file_safety_testing
