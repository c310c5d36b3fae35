// What vaultrix-cli does with a parsed command line: the same file jobs as the window, one
// report line per source on the error stream, in English.
#pragma once

#include "cli/command_line.h"

#include <iosfwd>

namespace vaultrix::cli {

inline constexpr int exit_success = 0; // every job succeeded
inline constexpr int exit_failure = 1; // a job failed, or the password or the outputs were refused
inline constexpr int exit_usage_error = 2; // the command line cannot be run as given

// Which of the standard streams are terminals: the progress line shows only on a terminal, and
// encrypted output is never written to one.
struct Terminals {
    bool standard_output = false;
    bool standard_error = false;
};

// Runs `line`: help and version go to `out`, everything else to `err`; a job's output for "-"
// goes to the standard output's file descriptor. Returns the exit status; on SIGINT, SIGTERM
// or SIGHUP it cancels the jobs and ends the process by that signal.
int run_command_line(const CommandLine& line, std::ostream& out, std::ostream& err, Terminals terminals);

} // namespace vaultrix::cli
