// The window's reasons for a failed job: each row says it in Simplified Chinese, Traditional
// Chinese and English, in that order, and a failure of the output's file (a full disk, a failed
// write) names that file.
#include "jobs/job_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace vaultrix {
namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Two Chinese rows alike, or a Chinese text in the English place, is a row in the wrong language.
TEST(JobMessageRows, EveryReasonIsSaidInEachLanguage) {
    for (int value = 1; value <= static_cast<int>(last_job_outcome); ++value) {
        const auto outcome = static_cast<JobOutcome>(value);
        SCOPED_TRACE(value);
        const auto simplified = window_failure_reason(outcome, 0);
        const auto traditional = window_failure_reason(outcome, 1);
        const auto english = window_failure_reason(outcome, 2);
        EXPECT_FALSE(is_ascii(simplified)) << simplified;
        EXPECT_FALSE(is_ascii(traditional)) << traditional;
        EXPECT_NE(simplified, traditional);
        EXPECT_TRUE(is_ascii(english)) << english;
    }
}

TEST(JobMessageRows, AFailureOfAFileNamesThatFile) {
    const struct {
        JobOutcome outcome;
        FailedPath path;
    } cases[] = {
        { JobOutcome::disk_full, FailedPath::output },
        { JobOutcome::write_failed, FailedPath::output },
        { JobOutcome::output_too_large, FailedPath::output },
        { JobOutcome::output_not_writable, FailedPath::output },
        { JobOutcome::source_unreadable, FailedPath::source },
        { JobOutcome::source_changed, FailedPath::source },
        { JobOutcome::out_of_memory, FailedPath::none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        EXPECT_EQ(failed_path(c.outcome), c.path);
    }
}

} // namespace
} // namespace vaultrix
