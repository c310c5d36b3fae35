// When a folder is swept for dead jobs' hidden files: first use, then once a minute has passed,
// and a folder made anew at another path with the inode number of one swept is a new folder.
#include "platform/sweep_schedule.h"

#include <gtest/gtest.h>

namespace vaultrix {
namespace {

using namespace std::chrono_literals;

TEST(SweepSchedule, AFolderIsSweptFirstThenOnceAMinuteHasPassed) {
    const SweptFolder outputs { 1, 42, "/home/a/outputs" };
    const SweptFolder same_inode_elsewhere { 1, 42, "/home/a/other" };
    const SweptFolder other_device { 2, 42, "/home/a/outputs" };
    const struct {
        const SweptFolder& folder;
        std::chrono::seconds at;
        bool due;
    } steps[] = {
        { outputs, 0s, true },
        { outputs, 1s, false }, // the next file of a batch
        { same_inode_elsewhere, 2s, true },
        { other_device, 3s, true },
        { outputs, 59s, false },
        { outputs, 60s, true }, // a window open for long: again
        { outputs, 61s, false },
        { outputs, 3600s, true },
    };
    SweepSchedule schedule;
    const auto start = SweepSchedule::Clock::now();
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message()
            << step.folder.path << " on device " << step.folder.device << " at " << step.at.count() << " s");
        EXPECT_EQ(schedule.due(step.folder, start + step.at), step.due);
    }
}

} // namespace
} // namespace vaultrix
