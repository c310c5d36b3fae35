// Where a job's output goes, and the rules of what it may replace. Named by a path, it is a new
// file nobody sees until it is complete and on the disk (platform/output_file.h says how each
// system makes and places it: on Linux unnamed (O_TMPFILE, mode 0600), then linked in under the
// path, or under a hidden temporary name and renamed over a file already there, and the folder
// synced; a hidden name is removed on failure and on SIGINT, SIGTERM or SIGHUP, and left by a job
// that died it is removed by the next job that writes into that folder). A character device or
// FIFO can be a stream output instead, and given as a descriptor (a pipe, standard output) the
// bytes are written to it as they come: no sync, no rename.
#pragma once

#include "jobs/file_access.h"
#include "jobs/job_progress.h"
#include "platform/file_status.h"
#include "platform/output_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultrix {

// How a path output treats what it finds at its name.
struct OutputRules {
    // A file at the name is replaced; false: it is left as it is and the job is output_appeared,
    // however late the file came (the final step links or renames without replacing).
    bool replace = true;
    // A character device or FIFO at the name (through links) is opened and written into as a
    // stream, as a shell's `>` would; false: it is output_not_regular, as a block device or
    // socket always is.
    bool streams = false;
    // false skips O_TMPFILE and takes the named temporary file at once.
    bool unnamed = true;
};

class JobOutputFile {
public:
    struct Prepared;
    // Everything that can be checked before the work: the folder exists and takes a new file,
    // the name fits its file system, the path is not the source (`source`, compared by device
    // and inode, through any link; an identity the system cannot tell counts as the source), and no folder stands in
    // its place. A symbolic link at the path is followed: the file it points to is replaced and the link stays; as the
    // kernel's protected-symlinks rule has it, a link in a sticky, world-writable folder is followed only when this
    // process's user or the folder's owner owns it (else output_link_refused), whether it stands for the output's name
    // or for a folder on its path; so is a FIFO or device that a stream output would write into (else
    // output_stream_refused). The new file gets the source's permission bits less the umask, and never more than a file
    // it replaces had; it keeps the replaced file's owner and group where the process may set them. A mode or owner the
    // file system cannot hold is no failure.
    static Prepared prepare(
        std::string_view path, const FileStatus& source, OutputDevice& device, OutputRules rules = {});
    // Writes to `fd`, which the caller keeps open. A descriptor that is the source's own file
    // is source_is_output.
    static Prepared to_descriptor(int fd, const FileStatus& source, OutputDevice& device);

    JobOutputFile() = default;
    JobOutputFile(JobOutputFile&& other) noexcept;
    JobOutputFile& operator=(JobOutputFile&& other) noexcept;
    ~JobOutputFile(); // discards a new file that was not committed

    JobOutcome write(ByteView data);
    // Writes over bytes already written, from `offset` of the output (a container's first block
    // once its length is known). Only for a new file or a descriptor of a regular file.
    JobOutcome write_at(std::uint64_t offset, ByteView data);
    // Flushes the new file to the disk, closes it, puts it in place and syncs the folder. Only
    // on success does the path show the new contents; on failure it keeps what it had.
    // A cancel asked of `progress` before the file is put in place (during the sync, say) is
    // honoured: cancelled, the old output kept; once progress->begin_placing() has said yes, it
    // is not. Until it has its name the new file is 0600 and this process's.
    JobOutcome commit(JobProgress* progress = nullptr);

    // A stream: a descriptor the caller gave, or a device or FIFO opened here; no write_at.
    bool is_stream() const { return stream_ || !owned_; }
    int descriptor() const { return fd_; }

private:
    void discard();
    JobOutcome open_stream(OutputPlace& place);
    JobOutcome create_new_file(OutputPlace&& place, const FileStatus& source, bool unnamed);

    OutputDevice* device_ = nullptr;
    NewOutputFile new_file_;
    int fd_ = -1; // what is written: the new file, the stream, or the caller's descriptor
    bool owned_ = false; // fd_ is the new file or the stream, not the caller's descriptor
    bool stream_ = false; // a device or FIFO opened here: written into, closed, nothing placed
    bool replace_ = true;
    NewFileOwnership ownership_;
    std::uint64_t written_ = 0; // bytes written to the new file
};

// What the owner rule of JobOutputFile::prepare refuses at `path`, found without touching
// anything: output_link_refused for another user's link on the path or at its name,
// output_stream_refused for another user's FIFO or device there, output_link_loop for a loop of
// links; else success (every other failure is left to prepare, which meets it again).
JobOutcome owner_rule_refusal(std::string_view path);

struct JobOutputFile::Prepared {
    JobOutcome outcome = JobOutcome::success;
    JobOutputFile output; // usable when outcome is success
};

} // namespace vaultrix
