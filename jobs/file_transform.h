// One file through the cipher: the core both the window's jobs and the command line run.
//
// A job streams: the source is read in chunks into a small ring of buffers, each chunk is
// ciphered (a DES chunk's blocks over every core, RC4 on one thread) while the next is read and
// the one before is written, so memory does not grow with the file. The output is exactly what
// encrypt_data or decrypt_data give for the whole source. Jobs may run on several threads at
// once; a source smaller than a chunk runs on the calling thread alone.
#pragma once

#include "cipher/password_cipher.h"
#include "jobs/job_progress.h"
#include "jobs/job_types.h"

#include <string_view>
#include <variant>

namespace vaultrix {

// A descriptor the caller opened and keeps open (the job never closes it).
struct SourceDescriptor {
    int fd;
};
struct OutputDescriptor {
    int fd;
};

// Where a job reads: the regular file at a path (anything else is source_not_a_file), or a
// descriptor: a regular file (read whole from its start, whatever its offset) or a pipe of
// unknown size read to its end. Every job streams from a pipe; DES encryption writes the
// container's first block, which holds the length, once the pipe has ended: over its place in a
// path's new file, or, for a descriptor output, after the rest has waited in a spool in $TMPDIR.
using JobSource = std::variant<std::string_view, SourceDescriptor>;

// A path output with the command line's rules: without `replace` a file at the path, even one
// that appears while the job runs, is left as it is (output_appeared); with `streams` a
// character device or FIFO at the path (through links) is written into as a stream.
struct OutputPath {
    std::string_view path;
    bool replace = true;
    bool streams = false;
};

// Where a job writes: a path, replaced whole or not at all (see transform_file; a device, FIFO
// or socket there is output_not_regular), the same with the rules above, or a descriptor written
// as the job goes (a pipe, standard output). A descriptor, or a device or FIFO taken as a stream,
// gets no sync and no rename, and after a failure or a cancel may hold a part of the output.
using JobOutput = std::variant<std::string_view, OutputDescriptor, OutputPath>;

// Enciphers (DES container or RC4 stream) or deciphers `source` into `output`. `password` is
// the cipher's key material (password_bytes). An empty source gives an empty output.
//
// `progress`, when given, is kept up to date: JobStage::transforming counts the source bytes
// done out of its size (0 for a pipe), JobStage::syncing covers the final flush and placing of
// the output. A cancel request is honoured between chunks until syncing begins, and ends the job
// with JobOutcome::cancelled.
//
// A path output: any outcome but success leaves the file system as it was; on success the path
// (or the file a symbolic link there points to) holds the complete output, on the disk.
//
// The first job calls ignore_file_size_signal (platform/process.h): a write beyond the
// file-size limit (ulimit -f) then fails as output_too_large instead of ending the program.
JobOutcome transform_stream(JobDirection direction, const JobSource& source, const JobOutput& output, ByteView password,
    CipherAlgorithm algorithm, JobProgress* progress = nullptr);

// Keeps what the jobs hold (the password, its key, plaintext) out of core dumps and away from
// other processes of the same user for the rest of the process (keep_secrets_out_of_dumps,
// platform/process.h). A program calls it before the first secret comes in.
void keep_job_secrets_private();

// transform_stream from the file at `source_path` to the path `output_path`.
JobOutcome transform_file(JobDirection direction, std::string_view source_path, std::string_view output_path,
    ByteView password, CipherAlgorithm algorithm, JobProgress* progress = nullptr);

} // namespace vaultrix
