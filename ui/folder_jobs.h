// The window's folder run: a folder in the source box makes the action button run one job per
// file of its tree, with the walk and the rules of vaultrix-cli -r (jobs/folder_run.h), under
// one progress window, and end with one message that counts what happened.
#pragma once

#include "cipher/password_cipher.h"
#include "host_interface/host.h"
#include "jobs/job_types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vaultrix {

// What a folder run did: outputs written, files skipped as their output exists, files that
// failed (and folders that could not be read), and files a cancel left undone.
struct FolderRunCounts {
    std::size_t done = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::size_t not_done = 0;
};

// The counts in the interface `language` (0 Simplified Chinese, 1 Traditional Chinese, 2
// English): "12 encrypted, 3 skipped (output exists), 1 failed", and when a cancel left files
// undone, how many.
std::string folder_run_counts_text(JobDirection direction, const FolderRunCounts& counts, int language);

// What the window says when the folder holds no file the run takes, in the old tool's Chinese
// and below it in the interface `language`.
std::string folder_run_empty_text(JobDirection direction, int language);

// Runs the folder run of `folder` into `output_folder` (empty: each output beside its source;
// else a mirrored tree there). `key` is the password's cipher bytes, checked already. A folder
// with no file to take says so and starts nothing; otherwise the start message, the jobs one
// after another under one progress window (its Cancel stops the running job, which leaves
// nothing behind, and starts no further one; finished outputs stay), and one message: the
// single job's success or failure line, the counts, and the first few failures with the path
// each concerns. An output that exists is skipped, so the same run again finishes the rest.
void run_folder_job(host::Host& host, JobDirection direction, std::string_view folder, std::string_view output_folder,
    ByteView key, CipherAlgorithm algorithm, const host::ProgressTexts& progress_texts, int language);

} // namespace vaultrix
