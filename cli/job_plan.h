// Before any job of a call starts: where each source's output goes, and whether the call may
// run at all. Outputs that collide with each other or with a source stop the whole call, so a
// later job can never overwrite an earlier one's output or a source not yet read.
#pragma once

#include "cli/command_line.h"
#include "jobs/job_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::cli {

// What keeps one source's job from starting; the others still run.
enum class SourceProblem {
    none,
    source_missing, // no such file (or a path through a non-folder)
    source_not_permitted, // it exists but may not be read
    output_exists, // the output file is there and --force was not given
    output_is_folder, // the output path names a folder, which no job replaces
    output_folder_missing, // the folder the output would go into does not exist
    output_folder_not_folder, // what stands at the output folder's path is a file, not a folder
    output_refused, // the job would refuse the output (another user's link or FIFO in /tmp): `refusal` says why
};

struct PlannedJob {
    std::string source; // as given; "-" is standard input
    std::string output; // the output path; "-" is standard output
    SourceProblem problem = SourceProblem::none;
    JobOutcome refusal = JobOutcome::success; // with SourceProblem::output_refused
    std::uint64_t size = 0; // the source's size when it is a regular file, else 0
    bool stream = false; // read to its end as a stream: standard input, or a FIFO (a shell's <(...))
};

struct JobPlan {
    std::vector<PlannedJob> jobs; // one per source, in the order given
    std::string collision; // when not empty: why nothing runs, one English sentence
};

// The output path of `source` under `job`'s options (-o, --output-folder, or its own folder).
std::string output_path_for(const CliJob& job, const std::string& source);

// The folder `output` goes into: its path up to the last "/", or "." for a bare name.
std::string output_folder_of(std::string_view output);

// Whether `output` stands in the way of a job without --force: anything at the path but a
// descriptor (output_descriptor), or a character device or FIFO (through links), which is
// written into rather than replaced. A block device or socket counts as not in the way: the job
// refuses it with its own reason.
bool output_exists(const std::string& output);

// Plans every source of `job`. Two paths are the same file when their resolved paths are
// equal (symbolic links followed as far as they lead) or, where both exist, they have the same
// device and inode; standard input and output count by what they are open on.
JobPlan plan_jobs(const CliJob& job);

} // namespace vaultrix::cli
