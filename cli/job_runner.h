// Runs the planned jobs of one call: a few at a time, so that the reads, ciphers and syncs of
// small files overlap, with each job's report line printed in the order of the sources, a
// progress line on a terminal, and SIGINT, SIGTERM and SIGHUP turned into a clean cancel.
#pragma once

#include "cli/command_line.h"
#include "cli/job_plan.h"

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace vaultrix::cli {

struct RunSummary {
    bool all_succeeded = true;
    int signal = 0; // the signal that cancelled the call, 0 for none
    bool cancelled_any = false; // a job was cancelled before its output was placed, or never started
    // The jobs that ran to success, that a folder run skipped as their output exists, and that
    // failed or were refused.
    std::size_t succeeded = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
};

// Runs every job of `plan` under `key` and writes their report lines to `err`. The ending
// signals or console events are taken by a CancelWatch (platform/cancel_watch.h) while the jobs
// run: the first cancels the running jobs (their outputs are not
// written) and starts no further one; a job that does not stop within a few seconds (blocked on
// a pipe, say) or a second signal ends the wait. The caller then ends the process by that signal.
RunSummary run_batch(const CliJob& job, const JobPlan& plan, ByteView key, std::ostream& err, bool show_progress);

} // namespace vaultrix::cli
