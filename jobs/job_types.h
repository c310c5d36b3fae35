// Values shared by the job steps: which way a job goes and how it ended.
#pragma once

#include <cstdint>
#include <string>

namespace vaultrix {

enum class JobDirection { encrypt, decrypt };

// How a job on one file ended. Every value but `success` means nothing was written (an output
// the caller gave as an open descriptor may hold what was written before the failure).
enum class JobOutcome {
    success,
    source_unreadable, // missing, no permission, empty path, a path through a non-folder
    source_not_a_file, // a folder, FIFO, device or socket
    source_changed, // its size, modification or change time, or inode changed while it was read
    source_too_large, // beyond what the file format can hold
    out_of_memory, // no memory for the job's buffers or its threads' state
    not_decryptable, // DES: wrong password, or not a file of this tool
    output_folder_missing, // the output folder does not exist or is no folder
    output_not_writable, // no permission, read-only file system, a folder in the output's place
    disk_full, // no space or quota left
    write_failed, // an input/output error, or another the system reports, while writing, syncing or placing the output
    cancelled, // the watcher asked the job to stop before its output was complete
    output_name_too_long, // the output's name is longer than its file system allows
    output_too_large, // the output outgrew what its file system or the process's file-size limit allows
    source_is_output, // the source and the output are the same file (through a link, say)
    des_source_too_large, // DES: more than max_des_plaintext bytes (2^31 - 12) to encrypt
    des_file_for_rc4, // RC4 decryption of a file that opens as a DES container under the password
    no_thread, // the system would not start a thread the job needs
    unexpected_error, // an exception the job did not expect (from an output device, say) stopped it
    path_has_nul, // the source's or the output's path holds a zero byte, which no file name can
    output_not_regular, // a device, FIFO or socket at the output's name, where no stream is wanted
    output_link_refused, // a link at the output that another user made in a sticky, world-writable folder
    too_many_open_files, // the process's (ulimit -n) or the system's limit on open files was reached
    output_appeared, // not replacing: a file appeared at the output's name while the job ran
    output_stream_refused, // a FIFO or device at the output that another user made in a sticky, world-writable folder
    output_link_loop, // the output's path holds a loop of symbolic links (or more than 40 links)
    spool_unusable, // the temporary file in $TMPDIR that holds a DES container for a stream could not be made
    output_descriptor_closed, // the output names a descriptor (/dev/fd/N) that is not open for writing
    content_looks_random, // the result is random data of no type, as a wrong password gives (content check)
    source_incomplete, // DES: the length field asks for more than the source holds, at most twice as much
    rc4_file_for_des, // DES decryption of a file that is no container under the password but RC4 content
};

// What a job found out beside its outcome, for the messages that give figures or a type.
struct JobFindings {
    // source_incomplete: the bytes the source held and the container size its length field gave.
    std::uint64_t bytes_held = 0;
    std::uint64_t bytes_expected = 0;
    // A DES decryption that succeeded: the plaintext's size.
    std::uint64_t plaintext_size = 0;
    // An RC4 decryption's first bytes, as libmagic calls them (when it was asked).
    std::string content_type;
};

// The enum's last value, for the tables that hold one row per outcome.
inline constexpr JobOutcome last_job_outcome = JobOutcome::rc4_file_for_des;

} // namespace vaultrix
