// The settings behind transform_stream: a smaller chunk puts chunk boundaries where a test
// wants them, a failing OutputDevice proves what a failed write, sync or close leaves behind,
// and a pool shared by the jobs of a batch keeps their buffers from one job to the next.
#pragma once

#include "jobs/chunk_buffers.h"
#include "jobs/file_access.h"
#include "jobs/file_transform.h"

#include <cstddef>
#include <functional>

namespace vaultrix {

struct PipelineSettings {
    // Bytes of the source (of the container, for DES) per chunk: a multiple of 8 (rounded down),
    // at least 8. Large enough that system calls cost nothing beside the copying and the work
    // spreads over the cores, small enough that the ring stays a few MiB.
    std::size_t chunk_size = std::size_t { 4 } << 20;
    // Chunks in flight: one being read, one ciphered, one written, one spare.
    std::size_t ring_size = 4;
    OutputDevice* device = &system_output_device();
    // An unnamed new file where the file system has them; false takes the named temporary file
    // that a file system without O_TMPFILE gets, so its path can be tried anywhere.
    bool unnamed_output = true;
    // Bytes of a DES container encrypted from a pipe into a stream that wait in memory for its
    // first block; a longer container waits in an unnamed file in $TMPDIR. Enough for the
    // streams people mostly pipe through, small enough that such a call holds a few jobs' worth.
    std::size_t spool_memory = std::size_t { 48 } << 20;
    // Where the job's buffers come from and go back to, wiped; none: buffers of the job's own,
    // wiped and freed at its end.
    ChunkBufferPool* buffers = nullptr;
    // Called once the job has given its buffers back, before it syncs and places its output (not
    // after a failure): a caller that bounds the memory its jobs hold may start the next one.
    std::function<void()> buffers_released;
    // The content check (content_check.h): RC4 decryption whose result looks like random data is
    // refused (content_looks_random) before a byte is written; DES decryption from a stream into
    // a stream holds such a result back until the stream has ended at the size its length field
    // gives. Off, every result is written as it comes, exactly what decrypt_data gives: the
    // command line and the window turn it on.
    bool content_check = false;
    // RC4 decryption: libmagic's description of the result's first bytes goes into `findings`
    // whatever they look like.
    bool describe_content = false;
    // What the job found out beside its outcome (the figures of source_incomplete, a DES
    // plaintext's size, the RC4 result's type); none: not kept.
    JobFindings* findings = nullptr;
};

JobOutcome transform_stream(const PipelineSettings& settings, JobDirection direction, const JobSource& source,
    const JobOutput& output, ByteView password, CipherAlgorithm algorithm, JobProgress* progress = nullptr);

} // namespace vaultrix
