// A job held back by the system: a name too long, a file-size limit, a full disk and too few
// descriptors are each a failure of their own, with the old output kept.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

// A name of the file system's longest (255 bytes) is taken; one byte more fails before the source
// is read.
TEST_F(FileSafety, AnOutputNameTooLongFailsBeforeAnyByteIsRead) {
    const auto source = root / "source";
    write_bytes(source, sample_data(100000));
    const struct {
        std::size_t length;
        JobOutcome expected;
        JobStage stage;
    } cases[] = {
        { 255, JobOutcome::success, JobStage::syncing },
        { 256, JobOutcome::output_name_too_long, JobStage::preparing },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto output = root / std::string(c.length, 'o');
        JobProgress progress;
        EXPECT_EQ(transform_file(encrypt, source.string(), output.string(), password, des, &progress), c.expected);
        EXPECT_EQ(progress.snapshot().stage, c.stage);
        std::error_code too_long;
        EXPECT_EQ(fs::exists(output, too_long), c.expected == JobOutcome::success);
        fs::remove(output, too_long);
    }
    // 244 bytes fit a name; the prefix adds 12 (4 characters of 3 bytes in UTF-8).
    const auto long_source = root / std::string(244, 'a');
    write_bytes(long_source, sample_data(100000));
    JobProgress progress;
    EXPECT_EQ(transform_file(encrypt, long_source.string(), output_for(long_source).string(), password, des, &progress),
        JobOutcome::output_name_too_long);
    EXPECT_EQ(progress.snapshot().stage, JobStage::preparing);
    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { long_source.filename().string(), "source" }));
}

TEST_F(FileSafety, AFileSizeLimitIsAFailureWithTheOldOutputKept) {
    const auto source = root / "source";
    write_bytes(source, sample_data(3 << 20));
    const auto output = output_for(source);
    for (const CipherAlgorithm algorithm : { des, rc4 }) {
        SCOPED_TRACE(algorithm);
        write_bytes(output, bytes_of("old"));
        const int status = in_child([&] {
            const rlimit limit { 1 << 20, 1 << 20 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return static_cast<int>(transform_file(encrypt, source.string(), output.string(), password, algorithm));
        });
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(static_cast<JobOutcome>(WEXITSTATUS(status)), JobOutcome::output_too_large);
        EXPECT_EQ(read_bytes(output), bytes_of("old"));
        EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "source", output.filename().string() }));
    }
}

TEST_F(FileSafety, AFullDiskIsAFailureWithTheOldOutputKept) {
    const auto source = root / "source";
    write_bytes(source, sample_data(3 << 20));
    fs::create_directory(root / "full");
    const auto output = root / "full" / "output";
    constexpr int no_namespace = 77;
    const int status = in_child([&] {
        if (!mount_small_file_system(root / "full", 1 << 20)) {
            return no_namespace;
        }
        int wrong = 0;
        for (const bool unnamed : { true, false }) {
            for (const CipherAlgorithm algorithm : { des, rc4 }) {
                write_bytes(output, bytes_of("old"));
                PipelineSettings settings;
                settings.unnamed_output = unnamed;
                const auto outcome
                    = transform_stream(settings, encrypt, source.string(), output.string(), password, algorithm);
                const auto left = folder_entries(root / "full");
                const bool kept
                    = read_bytes(output) == bytes_of("old") && left == std::vector<std::string> { "output" };
                if (outcome != JobOutcome::disk_full || !kept) {
                    std::fprintf(stderr, "%s temporary file, algorithm %d: outcome %d, %zu entries, old output %s\n",
                        unnamed ? "unnamed" : "named", algorithm, static_cast<int>(outcome), left.size(),
                        kept ? "kept" : "lost");
                    ++wrong;
                }
            }
        }
        return wrong;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == no_namespace) {
        GTEST_SKIP() << "no mount namespace for a small file system";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases wrong (their lines are above)";
}

// Each descriptor a job needs in turn (the source, the output's folder, the new file) missing
// under RLIMIT_NOFILE is a failure of its own, with the old output kept.
TEST_F(FileSafety, TooFewDescriptorsIsAFailureOfItsOwn) {
    const auto source = root / "source";
    write_bytes(source, sample_data(20000));
    const auto output = root / "out";
    write_bytes(output, bytes_of("old"));
    const int status = in_child([&] {
        const int first_free = ::open("/dev/null", O_RDONLY);
        ::close(first_free);
        rlimit original {};
        ::getrlimit(RLIMIT_NOFILE, &original);
        int wrong = 0;
        for (int spare = 0; spare < 3; ++spare) {
            const rlimit low { static_cast<rlim_t>(first_free + spare), original.rlim_max };
            ::setrlimit(RLIMIT_NOFILE, &low);
            const auto outcome = transform_file(encrypt, source.string(), output.string(), password, rc4);
            ::setrlimit(RLIMIT_NOFILE, &original);
            if (outcome != JobOutcome::too_many_open_files) {
                std::fprintf(stderr, "%d spare descriptors: outcome %d\n", spare, static_cast<int>(outcome));
                ++wrong;
            }
        }
        return wrong;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "cases wrong (their lines are above)";
    EXPECT_EQ(read_bytes(output), bytes_of("old"));
    EXPECT_EQ(folder_entries(root), (std::vector<std::string> { "out", "source" }));
}

} // namespace
} // namespace vaultrix::file_safety_testing
