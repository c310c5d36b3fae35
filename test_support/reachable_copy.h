// A copy of a program (or a library to preload) in a folder of its own that every user may
// enter, for a test that runs it as another user: the build folder may sit where only its owner
// can reach it (a clone in /root, mode 0700), and such a run must not fail on where the clone
// lives. The folder goes when the copy does.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vaultrix::test_support {

class ReachableCopy {
public:
    explicit ReachableCopy(const std::filesystem::path& file) {
        namespace fs = std::filesystem;
        constexpr auto anyone_runs = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec;
        auto pattern = (fs::temp_directory_path() / "vaultrix-reachable-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            path_ = file; // no copy: the run shows why the original cannot be reached
            return;
        }
        folder_ = pattern;
        path_ = folder_ / file.filename();
        std::error_code error;
        fs::permissions(folder_, anyone_runs, error);
        fs::copy_file(file, path_, error);
        fs::permissions(path_, anyone_runs, error);
    }
    ~ReachableCopy() {
        if (!folder_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(folder_, error);
        }
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

} // namespace vaultrix::test_support
