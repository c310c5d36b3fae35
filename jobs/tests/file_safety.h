// What the tests of a job's care for the files around its output share: a folder of their own,
// a device that calls the test back at each write, sync and rename, and jobs run in a child or
// within a deadline.
#pragma once

#include "jobs/file_transform.h"
#include "jobs/job_pipeline.h"
#include "jobs/output_naming.h"
#include "test_support/file_test_names.h"
#include "test_support/test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vaultrix::file_safety_testing {

using namespace test_support::file_test_names;

inline const ByteVector password = bytes_of("safety");
constexpr auto encrypt = JobDirection::encrypt;

constexpr uid_t other_user = 65534; // nobody, standing for another user of the machine

// Calls `on_write` before each write, `on_sync` before each sync (of the new file or of its
// folder); otherwise the real calls.
class HookedDevice final : public OutputDevice {
public:
    std::function<void(int fd, std::size_t written)> on_write = [](int, std::size_t) {};
    std::function<void(int fd)> on_sync = [](int) {};
    std::function<void(int folder, const char* name)> on_rename = [](int, const char*) {};

    int write(int fd, ByteView data) override {
        on_write(fd, written_);
        written_ += data.size();
        return system_output_device().write(fd, data);
    }
    int sync(int fd) override {
        on_sync(fd);
        return system_output_device().sync(fd);
    }
    int close(int fd) override { return system_output_device().close(fd); }
    void before_rename(int folder, const char* name) override { on_rename(folder, name); }

private:
    std::size_t written_ = 0;
};

class FileSafety : public test_support::TestFolder {
protected:
    fs::path output_for(const fs::path& source) const {
        return output_file_path(encrypt, root.string(), source.string());
    }
};

mode_t mode_of(const fs::path& path);

bool is_root();

// The names of the hidden files a job leaves in `folder`.
std::vector<std::string> hidden_files(const fs::path& folder);

// Runs `job` in a child process and gives its wait status.
int in_child(const std::function<int()>& job);

// A folder of its own, in a mount namespace of its own, on a file system of `bytes`: as root,
// or as anyone where user namespaces are allowed. False when neither can be had.
bool mount_small_file_system(const fs::path& folder, std::size_t bytes);

// Runs `job` on a thread of its own and cancels it if it has not ended within a few seconds: a
// job that never sees the end of its source fails its case instead of spinning until the test
// runner gives up.
JobOutcome within_deadline(const std::function<JobOutcome(JobProgress*)>& job);

// Encrypts `source` into the path `output` under the rules of a window's job (`replace`) or a
// command line's (`streams`).
JobOutcome transform_with_rules(const PipelineSettings& settings, const fs::path& source, const fs::path& output,
    bool replace, bool streams, CipherAlgorithm algorithm = rc4);

// Runs a job into `output` in a child that does `at_rename` at the commit's last instant.
int job_in_child_with_last_instant(const fs::path& source, const fs::path& output, bool unnamed,
    const std::function<void()>& at_rename, bool replace = true);

} // namespace vaultrix::file_safety_testing
