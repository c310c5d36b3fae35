// What vaultrix-cli does with a parsed command line: the same file jobs as the window, one
// report line per source on the error stream, in English.
#pragma once

#include "cli/command_line.h"

#include <iosfwd>
#include <string_view>

namespace vaultrix::cli {

inline constexpr int exit_success = 0; // every file succeeded
inline constexpr int exit_failure = 1; // some file (or the password) failed
inline constexpr int exit_usage_error = 2; // the command line was wrong

// Why a job failed, in a few English words; empty for success.
std::string_view outcome_reason(JobOutcome outcome);

// Runs `line`: help and version go to `out`, everything else to `err`. Returns the exit status.
// Shows progress on `err` for large files when show_progress is set (stderr is a terminal).
int run_command_line(const CommandLine& line, std::ostream& out, std::ostream& err, bool show_progress);

} // namespace vaultrix::cli
