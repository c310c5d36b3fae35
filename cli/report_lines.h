// The lines vaultrix-cli reports each source's job with, one per source on the error stream.
#pragma once

#include "cli/job_plan.h"
#include "jobs/job_types.h"

#include <string>
#include <string_view>

namespace vaultrix::cli {

// `path` as a report line shows it: as it is, or, when it holds a control character (ESC, CR,
// LF, ...) that could move a terminal's cursor or disguise a line, quoted as ls quotes it
// ('a'$'\033''[2Kb.txt'). quoted_path puts single quotes around a path that needs none.
std::string shown_path(std::string_view path);
std::string quoted_path(std::string_view path);

// The source as the report and progress lines name it: its path (shown_path), or "standard
// input" for "-".
std::string shown_source(const PlannedJob& planned);

// Why a job that never started was refused; empty for SourceProblem::none.
std::string source_problem_reason(const PlannedJob& planned);

// "SOURCE: encrypted to OUTPUT" when `failure` is empty, else "SOURCE: not encrypted: FAILURE"
// (decrypted, not decrypted), with a line feed; "-" is named standard input or output.
std::string report_line(JobDirection direction, const PlannedJob& planned, std::string_view failure);

// report_line for a job that ended with `outcome`, with the figures of `findings` where the
// outcome has them.
std::string outcome_line(
    JobDirection direction, const PlannedJob& planned, JobOutcome outcome, const JobFindings& findings = {});

// What `vaultrix-cli test` says of a source whose decryption ended with `outcome`:
// "opens with this password (DES, N bytes)", "wrong password", "incomplete (M of N bytes)",
// "RC4: decrypts to PDF document, version 1.4", "RC4: decrypts to random-looking data: the
// password is probably wrong", or the failure's reason; without a line feed.
std::string test_finding(bool rc4, JobOutcome outcome, const JobFindings& findings);

} // namespace vaultrix::cli
