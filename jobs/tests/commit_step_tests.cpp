// The commit, the job's last step: flush, name, rename, mode. A cancel that comes while the new
// file is synced (a signal during a slow sync) still keeps the old output, and one that comes
// once the file is being put in place is too late and says so; the new file stays 0600 until it
// has its name, so what a kill leaves is no wider; and its lock holds through the rename even
// where no descriptor is left to take at that moment.
#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix {
namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::ByteVector;
using test_support::folder_entries;
using test_support::read_bytes;
using test_support::sample_data;
using test_support::write_bytes;

const ByteVector password = bytes_of("commit");
constexpr CipherAlgorithm rc4 = 2;

bool is_folder(int fd) {
    struct stat status { };
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// The real calls, with a hook before the sync of the new file, of its folder, and the rename.
class CommitHooks final : public OutputDevice {
public:
    std::function<void(int fd)> on_file_sync = [](int) {};
    std::function<void(int folder)> on_folder_sync = [](int) {};
    std::function<void(int folder, const char* name)> on_rename = [](int, const char*) {};

    int write(int fd, ByteView data) override { return system_output_device().write(fd, data); }
    int sync(int fd) override {
        if (is_folder(fd)) {
            on_folder_sync(fd);
        } else {
            on_file_sync(fd);
        }
        return system_output_device().sync(fd);
    }
    int close(int fd) override { return system_output_device().close(fd); }
    void before_rename(int folder, const char* name) override { on_rename(folder, name); }
};

// The ways a new file reaches its name: unnamed and linked, unnamed and linked to a hidden name
// for the rename over an old output, or hidden from the start (no O_TMPFILE).
struct Placement {
    const char* name;
    bool unnamed;
    bool old_output;
};
constexpr Placement placements[] = {
    { "unnamed, no old output", true, false },
    { "unnamed, over an old output", true, true },
    { "hidden, no old output", false, false },
    { "hidden, over an old output", false, true },
};

class CommitStep : public test_support::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        write_bytes(source(), data);
        ::chmod(source().c_str(), 0644);
    }

    fs::path source() const { return root / "source"; }
    fs::path output() const { return root / "out"; }

    JobOutcome run(CommitHooks& hooks, const Placement& placement, JobProgress* progress = nullptr) {
        fs::remove(output());
        if (placement.old_output) {
            write_bytes(output(), bytes_of("old"));
        }
        PipelineSettings settings;
        settings.device = &hooks;
        settings.unnamed_output = placement.unnamed;
        return transform_stream(settings, JobDirection::encrypt, source().string(), JobOutput { output().string() },
            password, rc4, progress);
    }

    std::vector<std::string> expected_entries(bool new_output, const Placement& placement) const {
        if (new_output || placement.old_output) {
            return { "out", "source" };
        }
        return { "source" };
    }

    const ByteVector data = sample_data(40000);
};

TEST_F(CommitStep, ACancelDuringTheSyncKeepsTheOldOutput) {
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.name);
        JobProgress progress;
        CommitHooks hooks;
        hooks.on_file_sync = [&](int) { progress.request_cancel(); };
        EXPECT_EQ(run(hooks, placement, &progress), JobOutcome::cancelled);
        EXPECT_FALSE(progress.output_placed());
        if (placement.old_output) {
            EXPECT_EQ(read_bytes(output()), bytes_of("old"));
        }
        EXPECT_EQ(folder_entries(root), expected_entries(false, placement));
    }
}

TEST_F(CommitStep, ACancelOnceTheOutputIsPlacedComesTooLateAndSaysSo) {
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.name);
        JobProgress progress;
        CommitHooks hooks;
        hooks.on_folder_sync = [&](int) { progress.request_cancel(); };
        EXPECT_EQ(run(hooks, placement, &progress), JobOutcome::success);
        EXPECT_TRUE(progress.output_placed());
        EXPECT_FALSE(progress.cancel_requested());
        EXPECT_EQ(read_bytes(output()), encrypt_data(data, password, rc4));
    }
}

mode_t mode_of(int fd) {
    struct stat status { };
    EXPECT_EQ(::fstat(fd, &status), 0);
    return status.st_mode & 07777;
}

// A kill between the sync and the rename leaves the hidden file: a complete output, a plaintext
// after a decrypt. Until the file has its name it is 0600, whatever mode it then gets.
TEST_F(CommitStep, TheNewFileIs0600UntilItHasItsName) {
    const mode_t mask = ::umask(022);
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.name);
        std::vector<mode_t> seen;
        CommitHooks hooks;
        hooks.on_file_sync = [&](int fd) { seen.push_back(mode_of(fd)); };
        hooks.on_rename = [&](int folder, const char* name) {
            struct stat status { };
            ASSERT_EQ(::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW), 0);
            seen.push_back(status.st_mode & 07777);
        };
        ASSERT_EQ(run(hooks, placement), JobOutcome::success);
        for (const mode_t mode : seen) {
            EXPECT_EQ(mode, 0600) << std::oct << mode;
        }
        EXPECT_EQ(fs::status(output()).permissions(), static_cast<fs::perms>(0644));
    }
    ::umask(mask);
}

// Runs `job` in a child process (its descriptor limit stays there); the child's exit code.
int in_child(const std::function<int()>& job) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(job());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// The lock that keeps a hidden file from another job's sweep must not depend on a descriptor
// taken at the commit: there, at the descriptor limit, none may be left. Another process then
// finds the hidden file still locked at the instant before the rename.
TEST_F(CommitStep, TheLockHoldsThroughTheRenameWithNoDescriptorLeft) {
    for (const auto& placement : placements) {
        if (!placement.old_output && placement.unnamed) {
            continue; // linked straight to its name: no hidden file
        }
        SCOPED_TRACE(placement.name);
        enum Result { locked = 1, unlocked, no_rename, failed };
        const int result = in_child([&] {
            const rlimit limit { 64, 64 };
            ::setrlimit(RLIMIT_NOFILE, &limit);
            std::vector<int> filler;
            int verdict = no_rename;
            CommitHooks hooks;
            hooks.on_file_sync = [&](int) {
                for (int fd = 0; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
                    filler.push_back(fd);
                }
            };
            hooks.on_rename = [&](int folder, const char* name) {
                for (const int fd : filler) {
                    ::close(fd);
                }
                filler.clear();
                const int other = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
                verdict = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 ? locked : unlocked;
            };
            return run(hooks, placement) == JobOutcome::success ? verdict : failed;
        });
        EXPECT_EQ(result, locked);
    }
}

} // namespace
} // namespace vaultrix
