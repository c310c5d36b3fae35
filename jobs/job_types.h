// Values shared by the job steps: which way a job goes, how it ended, and how it reports
// progress to a caller that wants to show it.
#pragma once

#include <cstdint>
#include <functional>

namespace vaultrix {

enum class JobDirection { encrypt, decrypt };

// How a job on one file ended. Every value but `success` means nothing was written.
enum class JobOutcome {
    success,
    source_unreadable, // missing, no permission, empty path, a path through a non-folder
    source_not_a_file, // a folder, FIFO, device or socket
    source_changed, // its size changed while it was read
    source_too_large, // beyond what the file format can hold
    out_of_memory, // no buffer for the whole file
    not_decryptable, // DES: wrong password, or not a file of this tool
    output_folder_missing, // the output folder does not exist or is no folder
    output_not_writable, // no permission, read-only file system, a folder in the output's place
    disk_full, // no space or quota left
    write_failed, // any other failure while writing or replacing the output
};

enum class JobStage { reading, ciphering, writing };

// Called with the bytes done so far out of `total` for the stage; may be empty.
using ProgressReport = std::function<void(JobStage stage, std::uint64_t done, std::uint64_t total)>;

} // namespace vaultrix
