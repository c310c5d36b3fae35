// The hidden file of a job's last instant: a kill there leaves it for the next job to remove, a
// signal there removes it, and the next job leaves a live job's hidden file alone.
#include "file_safety.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {
namespace {

// A job killed between the link of its hidden name and the rename leaves that hidden file, the
// whole new output; the next job that writes into the folder removes it, whatever its output.
TEST_F(FileSafety, AKillAtTheLastInstantLeavesAHiddenFileThatTheNextJobRemoves) {
    const auto source = root / "source";
    const auto data = sample_data(200000);
    write_bytes(source, data);
    const auto complete = encrypt_data(data, password, rc4);
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named temporary file");
        const auto folder = root / (unnamed ? "unnamed" : "named");
        fs::create_directory(folder);
        const auto output = folder / "out";
        write_bytes(output, bytes_of("old"));
        const int status = job_in_child_with_last_instant(source, output, unnamed, [] { ::raise(SIGKILL); });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_EQ(read_bytes(output), bytes_of("old"));
        const auto left = hidden_files(folder);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(read_bytes(folder / left.front()), complete);

        EXPECT_EQ(
            transform_file(encrypt, source.string(), (folder / "other").string(), password, rc4), JobOutcome::success);
        EXPECT_EQ(folder_entries(folder), (std::vector<std::string> { "other", "out" }));
    }
}

// A signal at the last instant ends the program by the signal, and the hidden name goes first.
TEST_F(FileSafety, ASignalAtTheLastInstantRemovesTheHiddenName) {
    const auto source = root / "source";
    write_bytes(source, sample_data(100000));
    for (const bool unnamed : { true, false }) {
        for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
            SCOPED_TRACE(::testing::Message() << (unnamed ? "unnamed" : "named") << ", signal " << signal);
            const auto folder = root / ("f" + std::to_string(unnamed) + "-" + std::to_string(signal));
            fs::create_directory(folder);
            const auto output = folder / "out";
            write_bytes(output, bytes_of("old"));
            const int status = job_in_child_with_last_instant(source, output, unnamed, [&] { ::raise(signal); });
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(read_bytes(output), bytes_of("old"));
            EXPECT_EQ(folder_entries(folder), std::vector<std::string> { "out" });
        }
    }
}

// The next job's sweep takes only what no live job holds: a job stopped at its last instant
// keeps its hidden file while another job writes into the folder, and then completes.
TEST_F(FileSafety, TheNextJobLeavesALiveJobsHiddenFileAlone) {
    const auto source = root / "source";
    const auto data = sample_data(100000);
    write_bytes(source, data);
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed ? "unnamed new file" : "named temporary file");
        const auto folder = root / (unnamed ? "unnamed" : "named");
        fs::create_directory(folder);
        const auto output = folder / "out";
        write_bytes(output, bytes_of("old"));
        int at_instant[2];
        int go_on[2];
        ASSERT_EQ(::pipe(at_instant), 0);
        ASSERT_EQ(::pipe(go_on), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            HookedDevice device;
            device.on_rename = [&](int, const char*) {
                char byte = 1;
                [[maybe_unused]] const auto wrote = ::write(at_instant[1], &byte, 1);
                [[maybe_unused]] const auto got = ::read(go_on[0], &byte, 1);
            };
            PipelineSettings settings;
            settings.device = &device;
            settings.unnamed_output = unnamed;
            ::_exit(static_cast<int>(transform_with_rules(settings, source, output, true, false)));
        }
        ::close(at_instant[1]);
        ::close(go_on[0]);
        char byte = 0;
        ASSERT_EQ(::read(at_instant[0], &byte, 1), 1) << "the child never reached the last instant";
        const auto held = hidden_files(folder);
        EXPECT_EQ(held.size(), 1u);
        EXPECT_EQ(
            transform_file(encrypt, source.string(), (folder / "other").string(), password, rc4), JobOutcome::success);
        EXPECT_EQ(hidden_files(folder), held);
        EXPECT_EQ(::write(go_on[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(at_instant[0]);
        ::close(go_on[1]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(static_cast<JobOutcome>(WEXITSTATUS(status)), JobOutcome::success);
        EXPECT_EQ(read_bytes(output), encrypt_data(data, password, rc4));
        EXPECT_EQ(folder_entries(folder), (std::vector<std::string> { "other", "out" }));
    }
}

// A folder is swept once for a batch: a hidden file that turns up after the first job stays
// for the next one. The same folder under a new name (a rename, or a folder made anew that got
// the inode number back) is another folder, swept at its first job.
TEST_F(FileSafety, AFolderIsKnownByItsPathAsWellAsItsInode) {
    const auto source = root / "source";
    write_bytes(source, sample_data(5000));
    const auto leave_dead_jobs_file = [](const fs::path& folder) {
        const auto file = folder / ".vaultrix-00000000000000aa.tmp";
        write_bytes(file, bytes_of("a dead job's output"));
        ::chmod(file.c_str(), 0600);
        const timespec an_hour_ago[2] = { { ::time(nullptr) - 3600, 0 }, { ::time(nullptr) - 3600, 0 } };
        ::utimensat(AT_FDCWD, file.c_str(), an_hour_ago, 0);
    };
    const auto job_into = [&](const fs::path& output) {
        return transform_file(encrypt, source.string(), output.string(), password, rc4);
    };
    const auto first = root / "first";
    fs::create_directory(first);
    ASSERT_EQ(job_into(first / "a"), JobOutcome::success);
    leave_dead_jobs_file(first);
    ASSERT_EQ(job_into(first / "b"), JobOutcome::success);
    EXPECT_EQ(hidden_files(first).size(), 1u) << "swept twice within a minute";

    const auto renamed = root / "renamed";
    fs::rename(first, renamed);
    ASSERT_EQ(job_into(renamed / "c"), JobOutcome::success);
    EXPECT_EQ(folder_entries(renamed), (std::vector<std::string> { "a", "b", "c" }));
}

} // namespace
} // namespace vaultrix::file_safety_testing
