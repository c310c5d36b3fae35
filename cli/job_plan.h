// Before any job of a call starts: where each source's output goes, and whether the call may
// run at all. Outputs that collide with each other or with a source stop the whole call, so a
// later job can never overwrite an earlier one's output or a source not yet read.
#pragma once

#include "cli/command_line.h"
#include "cli/planned_jobs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::cli {

// A line about an entry the walk left out ("a/link.txt: skipped: a link"); `failed` when it
// counts as a failure of the call (a folder that could not be read).
struct WalkLine {
    std::string text;
    bool failed = false;
};

struct JobPlan {
    PlannedJobs jobs; // one per source, in the order given, with the trees of a folder run
    std::string collision; // when not empty: why nothing runs, one English sentence
    std::vector<WalkLine> walk_lines; // in the order the walk met them
};

// The part of a listed source's path that a mirrored tree repeats: without leading "/" and "./",
// where it starts in `path`; nullopt for a path that climbs with "..", which has no place in it.
std::optional<std::size_t> listed_relative_start(std::string_view path);

// The output path of `source` under `job`'s options (-o, --output-folder, or its own folder).
std::string output_path_for(const CliJob& job, const std::string& source);

// The folder `output` goes into: its path up to the last "/", or "." for a bare name.
std::string output_folder_of(std::string_view output);

// Whether `output` stands in the way of a job without --force: anything at the path but a
// descriptor (output_descriptor), or a character device or FIFO (through links), which is
// written into rather than replaced. A block device or socket counts as not in the way: the job
// refuses it with its own reason.
bool output_exists(const std::string& output);

// Plans every source of `job`: those given, or read from --files0-from; with -r a folder
// stands for the files of its tree that the walk takes (folder_run.h). Two paths are the same file when their resolved
// paths are equal (symbolic links followed as far as they lead) or, where both exist, they have the same device and
// inode; standard input and output count by what they are open on.
JobPlan plan_jobs(const CliJob& job);

} // namespace vaultrix::cli
