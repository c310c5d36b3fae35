// Where a job's output waits when it must reach a stream in another order than it is made: a
// DES container encrypted from a pipe has its first block (the plaintext's length) only at the
// end, and a pipe or terminal cannot be written out of order. The ciphered container goes to an
// unnamed file in $TMPDIR (or /tmp), mode 0600, and is copied to the stream once complete; the
// plaintext never touches the disk. Internal header.
#pragma once

#include "jobs/file_access.h"

namespace vaultrix {

class OutputSpool {
public:
    struct Opened;
    // Failures are the output's (too many open files, a full disk); a folder that is missing or
    // takes no file is write_failed.
    static Opened open();

    int fd() const { return file_.get(); }
    // Copies the whole spool, from its start, to `fd` through `device`.
    JobOutcome copy_to(int fd, OutputDevice& device) const;

private:
    FileDescriptor file_;
};

struct OutputSpool::Opened {
    JobOutcome outcome = JobOutcome::success;
    OutputSpool spool; // usable when outcome is success
};

} // namespace vaultrix
