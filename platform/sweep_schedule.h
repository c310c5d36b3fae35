// When a job's folder is swept for the hidden files of jobs that died there: the first time a
// process writes into it, and again once a minute has passed since (a window stays open for
// days; a batch of thousands of files into one folder reads it once). A folder is known by its
// path as well as its device and inode, since a folder removed and made anew may get the inode
// number back.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace vaultrix {

struct SweptFolder {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string path;
    auto operator<=>(const SweptFolder&) const = default;
};

class SweepSchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto sweep_again_after = std::chrono::minutes(1);

    // Whether `folder` is due for a sweep at `now`; if so, it counts as swept at `now`.
    bool due(const SweptFolder& folder, Clock::time_point now) {
        const auto [at, added] = swept_.try_emplace(folder, now);
        if (!added && now - at->second < sweep_again_after) {
            return false;
        }
        at->second = now;
        return true;
    }

private:
    std::map<SweptFolder, Clock::time_point> swept_;
};

} // namespace vaultrix
