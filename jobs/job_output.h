// Where a job's output goes. Named by a path, it is a new file nobody sees until it is complete
// and on the disk: created unnamed in the output's folder (O_TMPFILE, mode 0600), then linked in
// under the path, or under a temporary name and renamed over a file already there, and the folder
// synced. Where the file system has no unnamed files, a hidden temporary file takes its place
// and is removed on failure and on SIGINT, SIGTERM or SIGHUP. Given as a descriptor (a pipe,
// standard output), the bytes are written to it as they come, with no sync and no rename.
#pragma once

#include "jobs/file_access.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace vaultrix {

class JobOutputFile {
public:
    struct Prepared;
    // Everything that can be checked before the work: the folder exists and takes a new file,
    // the name fits its file system, the path is not the source (`source`, compared by device
    // and inode, through any link), and no folder stands in its place. A symbolic link at the
    // path is followed: the file it points to is replaced and the link stays. The new file gets
    // the source's permission bits less the umask, and never more than a file it replaces had.
    // `unnamed` false skips O_TMPFILE and takes the named temporary file at once.
    static Prepared prepare(
        std::string_view path, const struct stat& source, OutputDevice& device, bool unnamed = true);
    // Writes to `fd`, which the caller keeps open. A descriptor that is the source's own file
    // is source_is_output.
    static Prepared to_descriptor(int fd, const struct stat& source, OutputDevice& device);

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
    JobOutcome commit();

private:
    void discard();
    void write_behind();

    OutputDevice* device_ = nullptr;
    FileDescriptor folder_;
    int fd_ = -1;
    bool owned_ = false; // fd_ is the new file (closed here), not the caller's descriptor
    bool unnamed_ = false; // O_TMPFILE: no name until commit links one
    std::string name_; // the final name in folder_
    std::string temporary_name_; // the named temporary file's name, when not unnamed
    bool target_exists_ = false;
    mode_t mode_ = 0600;
    int pending_slot_ = -1; // the named temporary file's slot for removal on a signal
    std::uint64_t written_ = 0; // bytes written to the new file
    std::uint64_t handed_to_disk_ = 0; // bytes whose writeback was started
};

struct JobOutputFile::Prepared {
    JobOutcome outcome = JobOutcome::success;
    JobOutputFile output; // usable when outcome is success
};

} // namespace vaultrix
