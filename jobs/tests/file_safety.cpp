// The helpers shared by the tests of a job's care for the files around its output.
#include "file_safety.h"

#include <chrono>
#include <fstream>
#include <future>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaultrix::file_safety_testing {

mode_t mode_of(const fs::path& path) {
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644 gives
    // 0644. After a failed stat the zeroed status gives 0.
    return status.st_mode & 07777;
}

bool is_root() {
    return ::geteuid() == 0;
}

std::vector<std::string> hidden_files(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& name : folder_entries(folder)) {
        if (name.starts_with(".vaultrix-")) {
            hidden.push_back(name);
        }
    }
    return hidden;
}

int in_child(const std::function<int()>& job) {
    const pid_t child = ::fork();
    // The child leaves by _exit, so it neither returns into the test runner nor flushes stdio
    // buffers copied from it. Only the low 8 bits of the result reach the parent.
    if (child == 0) {
        ::_exit(job());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

bool mount_small_file_system(const fs::path& folder, std::size_t bytes) {
    // The calling process changes namespace for good, so this belongs in a child such as in_child
    // makes.
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before unshare: in a new user namespace without a map both calls give the overflow
        // id.
        const auto uid = ::getuid();
        const auto gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        // An unprivileged process may write gid_map only once setgroups is denied. Each temporary
        // stream closes at its statement's end, which keeps the writes in order.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Private, so that the new mount stays out of the test runner's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const auto size = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

JobOutcome within_deadline(const std::function<JobOutcome(JobProgress*)>& job) {
    JobProgress progress;
    auto running = std::async(std::launch::async, [&] { return job(&progress); });
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the job had not ended after 5 s; it is cancelled";
        // Cancelling is only a request: get() below still waits for the job to return, which also
        // keeps progress alive while the job uses it.
        progress.request_cancel();
    }
    return running.get();
}

JobOutcome transform_with_rules(const PipelineSettings& settings, const fs::path& source, const fs::path& output,
    bool replace, bool streams, CipherAlgorithm algorithm) {
    const auto path = output.string();
    return transform_stream(
        settings, encrypt, source.string(), JobOutput { OutputPath { path, replace, streams } }, password, algorithm);
}

int job_in_child_with_last_instant(const fs::path& source, const fs::path& output, bool unnamed,
    const std::function<void()>& at_rename, bool replace) {
    return in_child([&] {
        HookedDevice device;
        // The hook runs in the child, so variables it changes stay unchanged in the parent, which
        // sees only files and the wait status.
        device.on_rename = [&](int, const char*) { at_rename(); };
        PipelineSettings settings;
        settings.device = &device;
        settings.unnamed_output = unnamed;
        return static_cast<int>(transform_with_rules(settings, source, output, replace, false));
    });
}

} // namespace vaultrix::file_safety_testing
