// The lines vaultrix-cli reports each source's job with, one per source on the error stream.
#pragma once

#include "cli/job_plan.h"
#include "jobs/job_types.h"

#include <string>
#include <string_view>

namespace vaultrix::cli {

// The source as the report and progress lines name it: its path, or "standard input" for "-".
std::string_view shown_source(const PlannedJob& planned);

// Why a job that never started was refused; empty for SourceProblem::none.
std::string source_problem_reason(const PlannedJob& planned);

// "SOURCE: encrypted to OUTPUT" when `failure` is empty, else "SOURCE: not encrypted: FAILURE"
// (decrypted, not decrypted), with a line feed; "-" is named standard input or output.
std::string report_line(JobDirection direction, const PlannedJob& planned, std::string_view failure);

// report_line for a job that ended with `outcome`.
std::string outcome_line(JobDirection direction, const PlannedJob& planned, JobOutcome outcome);

} // namespace vaultrix::cli
